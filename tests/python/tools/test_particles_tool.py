"""`kavtool particles` and the particle dump: fields land where the engine reads them, user
mistakes get one line and exit code 2 with no file left behind."""
import gzip
import os
import struct
import subprocess

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
KAVTOOL = os.path.join(ROOT, "tools", "kavtool")


def kavtool(*args):
    return subprocess.run([KAVTOOL] + [str(a) for a in args], capture_output=True, text=True)


def test_writer_places_fields_and_dump_names_them(tmp_path):
    ini = tmp_path / "p.ini"
    ini.write_text("[system]\nkind = explosion\nmaxSprite = 77\nremainder = 0.25\n[speed]\nx = 2.5\ntheta = 15\n"
                   "[boundingbox]\nsizeX = 2\nsizeY = 3\nsizeZ = 4\n[box]\nmaxz = 9\n")
    out = tmp_path / "p.psb"
    r = kavtool("particles", ini, out, "--gzip")
    assert r.returncode == 0, r.stderr
    data = gzip.decompress(out.read_bytes())
    assert data[:13] == b"EXPPSYS_START" and data.endswith(b"PSYS_END")
    assert len(data) == 3 + 10 + 120 + 148 + 114 + 4 + 8
    system, emitter, spray = 13, 133, 281
    assert struct.unpack_from("<I", data, system)[0] == 77
    assert struct.unpack_from("<f", data, system + 16)[0] == 0.75          # fix_size_value default
    assert struct.unpack_from("<3f", data, system + 20 + 6 * 12)[0:3] == (1.0, 3.0, 2.0)  # corner 6
    assert struct.unpack_from("<f", data, emitter + 72)[0] == 2.5           # speed x
    assert struct.unpack_from("<f", data, spray + 86)[0] == 15              # theta
    assert struct.unpack_from("<f", data, spray)[0] == 0.25                 # the saved remainder
    assert struct.unpack_from("<f", data, spray + 110)[0] == 9              # box maxz
    dump = kavtool("dump", out)
    assert dump.returncode == 0, dump.stderr
    assert "particle file: explosion (EXP)" in dump.stdout
    for line in ("system/maxSprite             77", "speed/x                      2.5",
                 "speed/theta                  15", "box/maxz                     9", "textures: 0",
                 "system/remainder             0.25"):
        assert line in dump.stdout


def test_snow_has_no_spray_block_and_embeds_textures(tmp_path):
    from PIL import Image
    Image.new("RGBA", (4, 4), (255, 255, 255, 128)).save(tmp_path / "flake.png")
    ini = tmp_path / "s.ini"
    ini.write_text("[system]\nkind = snow\n[wind]\ny = -1\n[textures]\nfiles = flake.png flake.png\n")
    r = kavtool("particles", ini, tmp_path / "s.psb")
    assert r.returncode == 0, r.stderr
    data = (tmp_path / "s.psb").read_bytes()
    assert struct.unpack_from("<I", data, 13 + 120 + 148)[0] == 2
    assert data[13 + 120 + 148 + 4:][:3] == b"TEX"
    dump = kavtool("dump", tmp_path / "s.psb").stdout
    assert "wind/y" in dump and "PNG 4x4" in dump and "speed/" not in dump


@pytest.mark.parametrize("text, message", [
    ("[system]\nkind = rain\n", "kind: 'rain' is not spray, explosion or snow"),
    ("[system]\nmaxsprite = 3\n", "[system] maxsprite: unknown parameter"),
    ("[life]\nmax = long\n", "[life] max: 'long' is not a number"),
    ("[system]\nloop = 300\n", "[system] loop: 300 is out of range 0..255"),
    ("[system]\nmaxSprite = 99999999\n", "maxSprite: 99999999 is more than 262144"),
    ("[system]\nremainder = 1.5\n", "[system] remainder: 1.5 is not a fraction of a particle"),
    ("[textures]\nfiles = nowhere.png\n", "nowhere.png: no such texture"),
    ("[textures]\nfiles = bad.ini\n", "bad.ini is not a picture"),
    ("no section\n", "File contains no section headers"),
])
def test_mistakes_get_one_line_and_no_file(tmp_path, text, message):
    ini = tmp_path / "bad.ini"
    ini.write_text(text)
    out = tmp_path / "bad.psb"
    r = kavtool("particles", ini, out)
    assert r.returncode == 2
    assert len(r.stderr.strip().splitlines()) == 1 and message in r.stderr, r.stderr
    assert r.stderr.startswith("kavtool particles: ")
    assert not out.exists()
    assert [p.name for p in tmp_path.iterdir()] == ["bad.ini"]
