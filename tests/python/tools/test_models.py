"""MSH and CHR files (`kavtool msh`, `kavtool chr`) and the procedural models (`kavtool
humanoid`, `kavtool prop`): the writers read back through the dumps' readers, the generated
humanoid has the skeleton, skin and animation timeline the engine expects, the same arguments
give the same bytes, and a user's mistakes are one line with exit code 2 and no file. The
engine's own readers check the same files in tests/cpp/models."""
import gzip
import os
import struct
import subprocess
import sys
import wave

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools"))

from kavtools import cli  # noqa: E402
from kavtools.binio import BinReader, FormatError  # noqa: E402
from kavtools.formats import character, mesh, soundbank, view, xfile  # noqa: E402
from kavtools.models import cast, geometry, humanoid, props  # noqa: E402

KAVTOOL = os.path.join(ROOT, "tools", "kavtool")
NAMES = ["walk", "run", "stand", "idle", "talk", "turn_left", "turn_right", "turn"]


def kavtool(*args, cwd):
    return subprocess.run([KAVTOOL] + [str(a) for a in args], capture_output=True, text=True,
                          cwd=str(cwd), timeout=300)


def make_wav(path, frames=400):
    with wave.open(str(path), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(22050)
        w.writeframes(b"\x00\x10" * frames)


@pytest.fixture(scope="module")
def model():
    return humanoid.build(humanoid.Options())


@pytest.fixture(scope="module")
def detail():
    return humanoid.build(humanoid.Options(detail=True))


def x_objects(data):
    return xfile.read_x(data)[1]


def find(objects, type, name=None):
    """Every object of a type (and name) in the tree, depth first."""
    out = []
    for o in objects:
        if isinstance(o, xfile.Reference):
            continue
        if o.type == type and (name is None or o.name == name):
            out.append(o)
        out += find(o.children, type, name)
    return out


# --- MSH -----------------------------------------------------------------------------------

ANIMS = [view.Animation("walk", 24, True, [(0, [0]), (1, []), (2, [255])], [1]),
         view.Animation("pose", 0, False, [(7, [])])]


@pytest.mark.parametrize("with_sounds", [True, False])
def test_an_animated_mesh_reads_back_with_its_animations(with_sounds):
    x_data = xfile.write_x({"frames": [{"name": "A"}]}, "binary")
    data = mesh.make_msh(x_data, ANIMS, True, with_sounds)
    assert data[:7] == b"MSH\x01\x00\x00\x00" and data[7:11] == struct.pack("<I", len(x_data))
    r = BinReader(data)
    m = mesh.read_msh(r)
    assert r.remaining() == 0 and m.animated and m.x_data == x_data
    assert m.with_sounds == with_sounds
    got = [(a.name, a.fps, a.loop, a.frames, a.sounds) for a in m.animations]
    if with_sounds:
        assert got == [(a.name, a.fps, a.loop, a.frames, a.sounds) for a in ANIMS]
    else:   # the plain form keeps the keys only
        assert got == [("walk", 24, True, [(0, []), (1, []), (2, [])], []),
                       ("pose", 0, False, [(7, [])], [])]
    text = mesh.dump(data)
    assert "MSH mesh, animated (flags 1)" in text and "Frame A" in text
    assert "walk: 24 fps, loop, 3 frame(s), keys 0..2 (ticks 0..300)" in text


def test_a_static_mesh_is_its_x_data_alone():
    x_data = xfile.write_x({"frames": [{"name": "A"}]}, "text")
    data = mesh.make_msh(x_data)
    assert data == b"MSH" + struct.pack("<II", 0, len(x_data)) + x_data
    assert mesh.read_msh(BinReader(data)).animations is None
    assert mesh.dump(data).startswith("MSH mesh, static (flags 0)")
    with pytest.raises(ValueError):
        mesh.make_msh(x_data, ANIMS, False)
    # Animated without animations: an empty ANM block.
    assert mesh.make_msh(x_data, None, True).endswith(b"ANM\x00\x00")


def test_a_cut_short_mesh_is_a_format_error():
    data = mesh.make_msh(xfile.write_x({"frames": [{"name": "A"}]}), ANIMS, True)
    for cut in (2, 9, 40, len(data) - 1):
        with pytest.raises(FormatError):
            mesh.read_msh(BinReader(data[:cut]))


def test_an_animation_description_reads_back_from_its_own_text():
    text = ("# walking\nanimation walk 24 loop sounds 1\nframes 0 3\nframe 4 sounds 0 2\n"
            "animation back 12.5\nframes 9 7\nanimation still 0\nframe 5\n")
    anims = mesh.parse_animations(text)
    assert [(a.name, a.fps, a.loop, a.frames, a.sounds) for a in anims] == [
        ("walk", 24, True, [(0, []), (1, []), (2, []), (3, []), (4, [0, 2])], [1]),
        ("back", 12.5, False, [(9, []), (8, []), (7, [])], []),
        ("still", 0, False, [(5, [])], [])]
    again = mesh.parse_animations(mesh.describe_animations(anims))
    assert [(a.name, a.fps, a.loop, a.frames, a.sounds) for a in again] == \
        [(a.name, a.fps, a.loop, a.frames, a.sounds) for a in anims]


# --- CHR -----------------------------------------------------------------------------------

def _parts():
    png = humanoid.make_texture(False)
    msh = mesh.make_msh(xfile.write_x({"frames": [{"name": "A"}]}), ANIMS[:1], True)
    sounds = [soundbank.Entry("s%d.wav" % i, b"RIFF\x00\x00\x00\x00WAVE" + bytes([i]))
              for i in range(2)]
    return png, msh, sounds


@pytest.mark.parametrize("version, compress, blend", [(3, False, 0.125), (4, True, 0.5),
                                                      (5, False, None), (5, True, 2.0)])
def test_every_character_version_reads_back(version, compress, blend):
    png, msh, sounds = _parts()
    if version == 3:
        msh = mesh.make_msh(xfile.write_x({"frames": [{"name": "A"}]}), [ANIMS[1]], True)
        sounds = []
    c = character.Character(version, [png], sounds, msh, (1.5, 4.0), (40, 180, 30),
                            (1, 2, 3) if version == 5 else (0, 0, 0), blend)
    data = character.make_chr(c, compress)
    assert data[:2] == b"\x1f\x8b" if compress else data[:5] == b"CHR" + struct.pack("<H", version)
    got, m, compressed, trailing = character.read_chr(data)
    assert (got.version, compressed, trailing) == (version, compress, 0)
    assert got.textures == [png] and got.msh == msh and m.animated
    assert [(s.name, s.data) for s in got.sounds] == [(s.name, s.data) for s in sounds]
    assert got.speed == (1.5, 4.0) and got.size == (40, 180, 30) and got.blend == blend
    assert got.offset == ((1, 2, 3) if version == 5 else (0, 0, 0))
    text = character.dump(data)
    for part in ("CHR character, version %d" % version, "texture bank: 1 texture(s)",
                 "PNG 256x256", "MSH mesh, animated", "SPD: speed parameters 1.5, 4",
                 "SIZE: box 40 x 180 x 30"):
        assert part in text, text
    assert ("sound bank: 2 sound(s)" if version > 3 else "sound bank: none (version 3)") in text
    assert ("box offset: 1, 2, 3" in text) == (version == 5)
    assert ("not stored (0.125 s)" in text) == (blend is None)


def test_a_character_refuses_what_its_file_cannot_hold():
    png, msh, sounds = _parts()
    for c, message in [
            (character.Character(3, [png], sounds, msh), "version 3 CHR has no sound bank"),
            (character.Character(6, [png], [], msh), "CHR version 6 is not written"),
            (character.Character(5, [png], sounds[:1], msh), "name sound 1, the sound bank has 1"),
            (character.Character(5, [png], sounds, b"XYZ"), "not an MSH stream")]:
        with pytest.raises(ValueError, match=message):
            character.make_chr(c)


def test_a_damaged_character_is_a_format_error_never_a_crash():
    png, msh, sounds = _parts()
    data = character.make_chr(character.Character(5, [png], sounds, msh))
    for cut in (1, 4, 12, 300, len(data) - 20):
        with pytest.raises(FormatError):
            character.read_chr(data[:cut])
    with pytest.raises(FormatError, match="CHR version 6"):
        character.read_chr(data[:3] + struct.pack("<H", 6) + data[5:])
    with pytest.raises(FormatError, match="gzip"):
        character.read_chr(gzip.compress(data)[:-30])


# --- the humanoid ---------------------------------------------------------------------------

def test_the_skeleton_has_the_named_frames_and_enough_bones(model, detail):
    assert "NECK" in model.frames and "loc_position" in model.frames
    assert len(model.bones) >= 15 and "NECK" in model.bones
    assert "loc_position" not in model.bones and humanoid.ROOT not in model.bones
    assert 28 <= len(detail.bones) <= 34
    root = model.scene["frames"][0]
    loc = [c for c in root["children"] if c["name"] == "loc_position"][0]
    # At the feet (the model's origin), third row = forward (+z).
    assert loc["matrix"] == geometry.translation_matrix((0, 0, 0))


@pytest.mark.parametrize("which", ["model", "detail"])
def test_every_vertex_is_weighted_and_its_weights_sum_to_one(which, request):
    m = request.getfixturevalue(which)
    root = m.scene["frames"][0]
    for entry in root["meshes"]:
        weights = [0.0] * len(entry["positions"])
        counts = [0] * len(entry["positions"])
        for w in entry["skin"]:
            for v, value in zip(w["vertices"], w["weights"]):
                assert value > 0
                weights[v] += value
                counts[v] += 1
        assert all(w == 1.0 for w in weights)      # multiples of 1/64: exact
        assert entry["skin_header"] == [max(counts), entry["skin_header"][1], len(entry["skin"])]
        if entry["name"] == "Body":
            assert max(counts) == 3 and min(counts) == 1
            three = counts.count(3)
            assert 0 < three < len(counts) // 4, three     # mostly one or two bones
            assert entry["skin_header"][1] >= 3


def test_materials_name_one_texture_and_the_bank_holds_it(model):
    mats = model.scene["materials"]
    textured = [m for m in mats if m.get("texture")]
    assert len(mats) >= 2 and len(textured) == 2
    assert {m["texture"] for m in textured} == {"humanoid.png"}
    assert len(model.textures) == 1 and model.textures[0][:8] == b"\x89PNG\r\n\x1a\n"


def test_the_animations_name_key_ranges_of_one_timeline(model):
    assert [a.name for a in model.animations] == NAMES
    assert all(a.fps == 24 for a in model.animations)
    loops = {a.name: a.loop for a in model.animations}
    assert loops["walk"] and loops["run"] and loops["idle"] and not loops["turn"]
    keys = [k for a in model.animations[:-1] for k, _ in a.frames]
    assert keys == list(range(len(keys)))          # one after another, no gap, no overlap
    turn = {a.name: a.frames for a in model.animations}
    assert turn["turn"] == turn["turn_left"]
    tracks = model.scene["animation_sets"][0]["animations"]
    # NECK alone has no tracks: a turn given to it from outside stays until reset.
    assert {t["frame"] for t in tracks} == set(model.bones) - {"NECK"}
    for t in tracks:
        kinds = {k["type"]: k["keys"] for k in t["keys"]}
        assert sorted(kinds) == [0, 2]             # rotation and position keys
        for keyset in kinds.values():
            assert [time for time, _ in keyset] == [150 * k for k in range(len(keys))]


def test_the_detail_model_has_about_3000_triangles(detail, model):
    assert 2700 <= detail.triangles <= 3500
    assert model.triangles < detail.triangles


def test_the_light_version_for_shadows_keeps_the_skeleton_and_the_timeline(tmp_path, model):
    make_wav(tmp_path / "step.wav")
    assert cli.main(["humanoid", str(tmp_path / "h.chr.lod"), "--step-sound",
                     str(tmp_path / "step.wav"), "--gzip", "--quiet"]) == 0
    c, m, compressed, _ = character.read_chr((tmp_path / "h.chr.lod").read_bytes())
    assert compressed and c.version == 5 and c.textures == [] and c.sounds == []
    assert [(a.name, a.frames) for a in m.animations] == \
        [(a.name, [(k, []) for k, _ in a.frames]) for a in model.animations]
    objects = x_objects(m.x_data)
    assert {f.name for f in find(objects, "Frame")} == set(model.frames)
    assert find(objects, "TextureFilename") == []
    faces = sum(o.values[2] for o in find(objects, "Mesh"))
    assert faces < model.triangles * 0.75
    assert "CHR character, version 5, gzip-compressed" in kavtool("dump", "h.chr.lod",
                                                                   cwd=tmp_path).stdout


def test_the_same_arguments_give_the_same_bytes(tmp_path):
    for run in ("a", "b"):
        assert cli.main(["humanoid", str(tmp_path / (run + ".chr")), str(tmp_path / (run + ".x")),
                         "--form", "bzip", "--gzip", "--quiet"]) == 0
    assert (tmp_path / "a.chr").read_bytes() == (tmp_path / "b.chr").read_bytes()
    assert (tmp_path / "a.x").read_bytes() == (tmp_path / "b.x").read_bytes()


def test_the_outputs_agree_with_the_msh_and_chr_commands(tmp_path):
    """The humanoid's X data and animation description, put together by `kavtool msh` and
    `kavtool chr`, give the humanoid's own MSH and CHR byte for byte."""
    make_wav(tmp_path / "step.wav")
    r = kavtool("humanoid", "h.x", "h.anims", "h.msh", "h.chr", "h.png", "h.frm",
                "--step-sound", "step.wav", "--form", "binary", cwd=tmp_path)
    assert r.returncode == 0, r.stderr
    assert "kavtool humanoid: body:" in r.stderr and "writing h.chr" in r.stderr
    assert kavtool("msh", "m.msh", "h.x", "--animations", "h.anims", cwd=tmp_path).returncode == 0
    assert (tmp_path / "m.msh").read_bytes() == (tmp_path / "h.msh").read_bytes()
    c, m, _, _ = character.read_chr((tmp_path / "h.chr").read_bytes())
    r = kavtool("chr", "c.chr", "m.msh", "--frm", "h.frm", "--sound", "step.wav",
                "--speed", *c.speed, "--size", *c.size, cwd=tmp_path)
    assert r.returncode == 0, r.stderr
    assert (tmp_path / "c.chr").read_bytes() == (tmp_path / "h.chr").read_bytes()
    walk = [a for a in m.animations if a.name == "walk"][0]
    assert [k for k, s in walk.frames if s] == [6, 18]
    text = kavtool("dump", "h.chr", cwd=tmp_path).stdout
    for part in ("CHR character, version 5", "sound bank: 1 sound(s)", "[0] step.wav",
                 "Frame NECK", "Frame loc_position", "SkinWeights: bone Head",
                 "AnimationKey: rotation, 148 keys ticks 0..22050",
                 "walk: 24 fps, loop, 24 frame(s), keys 0..23 (ticks 0..3450)",
                 "frame key 6, sounds 0", "turn: 24 fps, 12 frame(s), keys 124..135"):
        assert part in text, part


@pytest.mark.parametrize("kind", props.KINDS)
def test_props_are_static_meshes_of_one_mesh(tmp_path, kind):
    assert cli.main(["prop", kind, str(tmp_path / "p.msh"), str(tmp_path / "p.chr"),
                     "--chr-version", "3", "--quiet"]) == 0
    m = mesh.read_msh(BinReader((tmp_path / "p.msh").read_bytes()))
    assert not m.animated and m.animations is None
    assert len(find(x_objects(m.x_data), "Mesh")) == 1   # a static mesh keeps only its last
    assert find(x_objects(m.x_data), "SkinWeights") == []
    c, _, _, _ = character.read_chr((tmp_path / "p.chr").read_bytes())
    assert c.version == 3 and c.msh == (tmp_path / "p.msh").read_bytes()
    textures = {o.values[0] for o in find(x_objects(m.x_data), "TextureFilename")}
    assert len(c.textures) == len(textures)


# --- the cast ------------------------------------------------------------------------------

CAST = ["clockmaker", "apprentice", "fisherwoman", "harbourmaster", "child"]
STORY = ["pick_up", "use", "sit_down", "sit", "stand_up", "point", "shrug", "talk_happy",
         "talk_angry", "talk_sad"]


def description(name):
    return os.path.join(ROOT, "game", "characters", name + ".json")


@pytest.fixture(scope="module")
def cast_models():
    out = {}
    for name in CAST:
        look = cast.load(description(name))
        out[name] = humanoid.build(humanoid.Options(height=look.height, look=look, story=True))
    return out


def _rest_joints(m):
    """{frame: rest position} from the scene's frame matrices."""
    out = {}

    def walk(f, at):
        p = geometry.add(at, tuple(f["matrix"][12:15]))
        out[f["name"]] = p
        for c in f.get("children", []):
            walk(c, p)
    walk(m.scene["frames"][0], (0.0, 0.0, 0.0))
    return out


def test_the_five_descriptions_are_five_different_people(cast_models):
    looks = {n: cast.load(description(n)) for n in CAST}
    # The top of each head is at the description's height (the crown is the body's highest
    # vertex without a hat).
    for name, m in cast_models.items():
        body = m.scene["frames"][0]["meshes"][0]
        assert max(p[1] for p in body["positions"]) == pytest.approx(looks[name].height, abs=0.6)
        assert [a.name for a in m.animations] == NAMES + STORY
    heights = [m.size[1] for m in cast_models.values()]
    assert len(set(heights)) == 5
    assert cast_models["child"].size[1] == min(heights)
    # Proportions: the child's head is a bigger share of its height, the harbour master the
    # broadest, the apprentice's legs the longest.
    joints = {n: _rest_joints(m) for n, m in cast_models.items()}

    def share(name, bone):
        return joints[name][bone][1] / looks[name].height
    head = {n: 1 - share(n, "Head") for n in CAST}
    assert head["child"] == max(head.values()) and head["child"] > 1.2 * head["apprentice"]
    assert max(CAST, key=lambda n: cast_models[n].size[0]) == "harbourmaster"
    assert max(CAST, key=lambda n: share(n, "Hips")) == "apprentice"
    # Colours: no two share a texture, or their shirt and skin colours.
    assert len({m.textures[0] for m in cast_models.values()}) == 5
    tops = {tuple(looks[n].top_colour) for n in CAST}
    assert len(tops) == 5
    # What is modelled: the clockmaker's beard and apron, the fisherwoman's sou'wester and
    # ponytail, the child's dress, the harbour master's cap and moustache.
    def materials(name):
        used = set()
        for mesh_ in cast_models[name].scene["frames"][0]["meshes"]:
            used |= {mesh_["materials"][i] for i in set(mesh_["face_materials"])}
        return used
    assert {"Beard", "Apron"} <= materials("clockmaker") and "Hat" not in materials("clockmaker")
    assert {"Hat", "Hair", "Cloth"} <= materials("fisherwoman")
    assert "Cloth" in materials("child") and "Beard" not in materials("child")
    assert {"Hat", "Beard", "Cloth"} <= materials("harbourmaster")
    assert materials("apprentice") == {"Skin", "Shirt", "Trousers", "Shoes", "Hat"}


def test_a_description_gives_the_same_bytes_and_its_light_version_the_same_timeline(tmp_path):
    for run in ("a", "b"):
        assert cli.main(["humanoid", str(tmp_path / (run + ".chr")), str(tmp_path / (run + ".lod")),
                         "--character", description("fisherwoman"), "--quiet"]) == 0
    assert (tmp_path / "a.chr").read_bytes() == (tmp_path / "b.chr").read_bytes()
    assert (tmp_path / "a.lod").read_bytes() == (tmp_path / "b.lod").read_bytes()
    c, m, _, _ = character.read_chr((tmp_path / "a.chr").read_bytes())
    light, lm, _, _ = character.read_chr((tmp_path / "a.lod").read_bytes())
    assert [(a.name, a.frames) for a in lm.animations] == [(a.name, a.frames) for a in m.animations]
    assert light.textures == [] and len(c.textures) == 1
    assert 160 < c.size[1] < 190          # 166 tall, and the sou'wester on top
    # --height wins over the description's; the plain humanoid takes the story animations
    # on request, keeping its basic ones where they were.
    assert cli.main(["humanoid", str(tmp_path / "tall.chr"), "--character",
                     description("fisherwoman"), "--height", "200", "--quiet"]) == 0
    tall, _, _, _ = character.read_chr((tmp_path / "tall.chr").read_bytes())
    assert tall.size[1] == pytest.approx(c.size[1] * 200 / 166, rel=1e-3)
    plain = humanoid.build(humanoid.Options(story=True))
    basic = humanoid.build(humanoid.Options())
    assert [a.name for a in plain.animations] == NAMES + STORY
    assert [(a.name, a.frames) for a in plain.animations[:8]] == \
        [(a.name, a.frames) for a in basic.animations]


def test_the_build_recipe_makes_characters_from_descriptions(tmp_path):
    src, data = tmp_path / "src", tmp_path / "data"
    (src / "characters").mkdir(parents=True)
    (src / "characters" / "child.json").write_bytes(open(description("child"), "rb").read())
    (src / "assets.ini").write_text("[character Characters/Child.chr]\n"
                                    "description = characters/child.json\n")
    r = kavtool("build", src, data, cwd=tmp_path)
    assert r.returncode == 0, r.stderr
    c, m, _, _ = character.read_chr((data / "Characters" / "Child.chr").read_bytes())
    assert [a.name for a in m.animations] == NAMES + STORY
    assert kavtool("humanoid", "c.png", "--character", description("child"), "--quiet",
                   cwd=tmp_path).returncode == 0
    assert c.textures == [(tmp_path / "c.png").read_bytes()]
    # A changed description is made again; an unchanged build makes nothing.
    assert "0 asset(s) made" in kavtool("build", src, data, cwd=tmp_path).stdout
    (src / "characters" / "child.json").write_text('{"height": 100}')
    assert "1 asset(s) made" in kavtool("build", src, data, cwd=tmp_path).stdout
    for recipe, message in [
            ("description = characters/child.json\nheight = 90\n",
             "give the height in the description, not in the recipe"),
            ("description = characters/nobody.json\n", "nobody.json not found")]:
        (src / "assets.ini").write_text("[character Characters/Child.chr]\n" + recipe)
        r = kavtool("build", src, data, cwd=tmp_path)
        assert r.returncode == 2 and r.stderr.count("\n") == 1, r.stderr
        assert "[character Characters/Child.chr]" in r.stderr and message in r.stderr, r.stderr


# A description's mistakes: (JSON text, what the one line says).
BAD_DESCRIPTIONS = [
    ('{"height": 170,}', "bad.json:1: not a JSON object (Expecting property name"),
    ("[1, 2]", "bad.json: not a JSON object {...}"),
    ('{"hiar": {}}', "bad.json: unknown key 'hiar' (known: body, clothes, face, hair, hat, "),
    ('{"hair": {"stlye": "bun"}}', "bad.json: unknown key 'hair.stlye' (known: colour, style)"),
    ('{"hat": {"style": "crown"}}', "bad.json: hat.style must be one of none, bowler, cap, "
     "top_hat, bonnet, sou'wester, not \"crown\""),
    ('{"skin": "pink"}', 'bad.json: skin must be a colour "#rrggbb", not "pink"'),
    ('{"hair": {"colour": "#12345g"}}', 'hair.colour must be a colour "#rrggbb", not "#12345g"'),
    ('{"body": {"legs": 3}}', "bad.json: body.legs must be a number from 0.6 to 1.4, not 3"),
    ('{"body": {"head": true}}', "body.head must be a number from 0.7 to 1.5, not true"),
    ('{"body": 2}', "bad.json: body must be an object {...}, not 2"),
    ('{"height": -5}', "bad.json: height must be a number from 20 to 1000, not -5"),
    ('{"face": {"glasses": "yes"}}', 'face.glasses must be true or false, not "yes"'),
    ('{"clothes": {"legs": "kilt"}}', "clothes.legs must be one of trousers, skirt, shorts"),
    ('{"name": 7}', "bad.json: name must be a text, not 7"),
]


@pytest.mark.parametrize("text, message", BAD_DESCRIPTIONS, ids=[t for t, _ in BAD_DESCRIPTIONS])
def test_a_description_mistake_is_one_line_and_no_file(tmp_path, text, message):
    (tmp_path / "bad.json").write_text(text)
    result = kavtool("humanoid", "out.chr", "--character", "bad.json", cwd=tmp_path)
    assert result.returncode == 2, result.stderr
    assert result.stderr.startswith("kavtool") and result.stderr.count("\n") == 1, result.stderr
    assert message in result.stderr, result.stderr
    assert sorted(os.listdir(str(tmp_path))) == ["bad.json"]


# --- a user's mistakes ------------------------------------------------------------------------

@pytest.fixture
def inputs(tmp_path):
    (tmp_path / "notes.txt").write_text("Remember the milk.\n")
    (tmp_path / "a.x").write_bytes(xfile.write_x({"frames": [{"name": "A"}]}))
    (tmp_path / "bad.anims").write_text("animation walk 24\nframes 0\n")
    (tmp_path / "zero.anims").write_text("animation walk 0\nframes 0 3\n")
    (tmp_path / "snd.anims").write_text("animation walk 24\nframe 0 sounds 3\n")
    (tmp_path / "s.msh").write_bytes(mesh.make_msh((tmp_path / "a.x").read_bytes(),
                                                   mesh.parse_animations("animation w 2\n"
                                                                         "frame 1 sounds 0\n"),
                                                   True))
    make_wav(tmp_path / "a.wav")
    return tmp_path


MISTAKES = [
    (["msh", "out.msh", "notes.txt"], "notes.txt is not a readable X file", "out.msh"),
    (["msh", "out.msh", "missing.x"], "missing.x: no such X file", "out.msh"),
    (["msh", "out.msh", "a.x", "--animations", "bad.anims"],
     "bad.anims:2: frames needs FIRST LAST", "out.msh"),
    (["msh", "out.msh", "a.x", "--animations", "zero.anims"],
     "animation walk has 4 frames but fps 0", "out.msh"),
    (["chr", "out.chr", "notes.txt"], "notes.txt is not an MSH mesh", "out.chr"),
    (["chr", "out.chr", "s.msh"], "name sound 0, the sound bank has 0", "out.chr"),
    (["chr", "out.chr", "s.msh", "--sound", "a.wav", "--version", "3"],
     "a version 3 CHR has no sound bank", "out.chr"),
    (["chr", "out.chr", "s.msh", "--sound", "a.wav", "--version", "4", "--offset", "1", "2", "3"],
     "--offset needs version 5", "out.chr"),
    (["chr", "out.chr", "s.msh", "--sound", "a.wav", "--blend", "soon"],
     "--blend takes seconds or 'none'", "out.chr"),
    (["chr", "out.chr", "s.msh", "--snd", "notes.txt"], "notes.txt is not an SND sound bank",
     "out.chr"),
    (["chr", "out.chr", "s.msh", "--texture", "notes.txt"], "notes.txt is not a picture",
     "out.chr"),
    (["humanoid", "out.obj"], "out.obj: cannot tell what to write there", "out.obj"),
    (["humanoid", "out.chr", "--height", "0"], "--height must be a positive number", "out.chr"),
    (["humanoid", "out.chr", "--step-sound", "notes.txt"], "notes.txt: not a sound file",
     "out.chr"),
    (["humanoid", "out.chr", "--step-sound", "a.wav", "--chr-version", "3"],
     "--step-sound needs a CHR version 4 or 5", "out.chr"),
    (["humanoid", "out.chr", "./out.chr"], "out.chr is named twice", "out.chr"),
    (["humanoid", "out.x", "no/such/folder/out.chr"], "does not exist", "out.x"),
    (["humanoid", "out.chr", "--character", "nobody.json"],
     "nobody.json: no such character description", "out.chr"),
    (["humanoid", "out.chr", "--character", "a.wav"], "a.wav: not UTF-8 text", "out.chr"),
    (["prop", "sofa", "out.msh"], "invalid choice: 'sofa'", "out.msh"),
    (["prop", "lamp", "out.png"], "out.png: the lamp has no texture", "out.png"),
    (["dump", "s.chr"], "s.chr: no such file", None),
]


@pytest.mark.parametrize("args, message, output", MISTAKES,
                         ids=[" ".join(m[0]) for m in MISTAKES])
def test_a_mistake_is_one_line_exit_code_2_and_no_file(inputs, args, message, output):
    before = sorted(os.listdir(str(inputs)))
    result = kavtool(*args, cwd=inputs)
    assert result.returncode == 2, result.stderr
    assert result.stderr.startswith("kavtool") and result.stderr.count("\n") == 1, result.stderr
    assert message in result.stderr
    assert "Traceback" not in result.stderr and result.stdout == ""
    if output is not None:
        assert not os.path.exists(os.path.join(str(inputs), output))
    assert sorted(os.listdir(str(inputs))) == before     # no temporary file either


def test_dumping_a_cut_short_character_says_it_is_damaged(inputs):
    assert kavtool("chr", "c.chr", "s.msh", "--sound", "a.wav", cwd=inputs).returncode == 0
    data = (inputs / "c.chr").read_bytes()
    (inputs / "cut.chr").write_bytes(data[:len(data) - 30])
    result = kavtool("dump", "cut.chr", cwd=inputs)
    assert result.returncode == 2 and result.stderr.count("\n") == 1
    assert "cut.chr is damaged" in result.stderr

