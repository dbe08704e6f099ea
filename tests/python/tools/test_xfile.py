"""The X-file writer of the toolchain (`kavtool x`) and its dump: every form reads back to the
values written, and a user's mistakes are one line with exit code 2 and no file."""
import json
import os
import struct
import subprocess
import sys
import zlib

import pytest

TOOLS = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", "..", "tools"))
sys.path.insert(0, TOOLS)

from kavtools.formats import xfile  # noqa: E402

IDENTITY = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]
SCENE = {
    "ticks_per_second": 30,
    "materials": [{"name": "Red", "color": [1, 0, 0, 1], "power": 8, "texture": "r.png"}],
    "frames": [{"name": "Root", "matrix": IDENTITY, "children": [{"name": "Arm"}],
                "meshes": [{"name": "Box", "positions": [[0, 0, 0], [1, 0, 0], [1, 1, 0.5]],
                            "faces": [[0, 1, 2]], "uvs": [[0, 0], [1, 0], [1, 0.25]],
                            "materials": ["Red"],
                            "skin": [{"bone": "Arm", "vertices": [2], "weights": [0.75]}]}]}],
    "animation_sets": [{"name": "Lift", "animations": [{"name": "a", "frame": "Arm", "keys": [
        {"type": 0, "keys": [[0, [1, 0, 0, 0]], [30, [0.5, 0.5, 0.5, 0.5]]]},
        {"type": 4, "keys": [[15, IDENTITY]]}]}]}],
}


def kavtool(*args, cwd):
    return subprocess.run([os.path.join(TOOLS, "kavtool")] + [str(a) for a in args],
                          capture_output=True, text=True, cwd=str(cwd), timeout=120)


def _numbers_as_floats(v):
    if isinstance(v, list):
        return [_numbers_as_floats(e) for e in v]
    return float(v) if isinstance(v, (int, float)) else v


def _plain(objects):
    out = []
    for o in objects:
        if isinstance(o, xfile.Reference):
            out.append(("ref", o.name))
        else:
            out.append((o.type, o.name, _numbers_as_floats(o.values), _plain(o.children)))
    return out


@pytest.mark.parametrize("form", ["text", "binary", "tzip", "bzip"])
@pytest.mark.parametrize("bits", [32, 64])
def test_every_form_reads_back_to_the_objects_written(form, bits):
    data = xfile.write_x(SCENE, form, bits)
    assert data[:16] == b"xof 0303" + xfile.FORMS[form] + b"%04d" % bits
    header, objects = xfile.read_x(data)
    # Every number of the scene is exact in 32 bits and in 6 decimals.
    assert header == data[:16].decode()
    assert _plain(objects) == _plain(xfile.scene_objects(SCENE))


def test_compressed_blocks_are_at_most_32768_bytes_and_stand_alone():
    body = bytes(range(256)) * 300
    payload = xfile.mszip(body)
    assert struct.unpack_from("<I", payload)[0] == len(body) + 16
    p, sizes = 4, []
    while p < len(payload):
        raw, packed = struct.unpack_from("<HH", payload, p)
        assert payload[p + 4:p + 6] == b"CK"
        assert len(zlib.decompressobj(-15).decompress(payload[p + 6:p + 4 + packed])) == raw
        sizes.append(raw)
        p += 4 + packed
    assert sizes == [32768, 32768, 11264]
    assert xfile.inflate_mszip(payload) == body
    assert xfile.inflate_mszip(xfile.mszip(body, dictionary=True)) == body


def test_kavtool_writes_and_dumps(tmp_path):
    (tmp_path / "scene.json").write_text(json.dumps(SCENE))
    result = kavtool("x", "scene.json", "out.x", "--form", "bzip", "--float", "64", cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    dump = kavtool("dump", "out.x", cwd=tmp_path)
    assert dump.returncode == 0, dump.stderr
    lines = dump.stdout.splitlines()
    assert lines[0] == "X file: xof 0303bzip0064"
    assert "    Mesh Box: 3 vertices, 1 faces" in lines
    assert "      AnimationKey: rotation, 2 keys ticks 0..30" in lines
    assert "      AnimationKey: matrix, 1 keys ticks 15..15" in lines
    assert "        { Red }" in lines


@pytest.mark.parametrize("args, message", [
    (["x", "missing.json", "out.x"], "missing.json: no such scene description"),
    (["x", "notes.txt", "out.x"], "notes.txt is not a JSON scene"),
    (["x", "list.json", "out.x"], "list.json is not a JSON scene: it holds no object"),
    (["x", "bad.json", "out.x"], "bad.json: bad scene"),
    (["x", "badkey.json", "out.x"], "a key of type 0 takes 4 values, not 3"),
    (["x", "list.json", "out.x", "--form", "zip"], "invalid choice: 'zip'"),
    (["dump", "cut.x"], "cut.x is damaged: "),
])
def test_a_mistake_is_one_line_exit_code_2_and_no_file(tmp_path, args, message):
    (tmp_path / "notes.txt").write_text("Remember the milk.\n")
    (tmp_path / "list.json").write_text("[1, 2]")
    (tmp_path / "bad.json").write_text(json.dumps({"frames": [{"meshes": [{"positions": 3}]}]}))
    (tmp_path / "badkey.json").write_text(json.dumps({"frames": [{"name": "F"}], "animation_sets": [
        {"animations": [{"frame": "F", "keys": [{"type": 0, "keys": [[0, [1, 0, 0]]]}]}]}]}))
    (tmp_path / "cut.x").write_bytes(xfile.write_x(SCENE, "binary")[:200])
    before = sorted(os.listdir(str(tmp_path)))
    result = kavtool(*args, cwd=tmp_path)
    assert result.returncode == 2, result.stderr
    assert result.stderr.count("\n") == 1 and message in result.stderr, result.stderr
    assert "Traceback" not in result.stderr
    assert sorted(os.listdir(str(tmp_path))) == before
