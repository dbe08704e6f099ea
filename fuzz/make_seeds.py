"""Writes the seed corpora of the fuzz targets with the project's toolchain: make_seeds.py OUT.

OUT/<target>/ gets a few small valid files of the format each target parses (plus a damaged
one or two), made by kavtool, PIL, zipfile, gzip, sox, oggenc and speexenc. Small inputs keep
the fuzzers fast; the fuzzers grow the corpora from there.
"""
import gzip
import io
import json
import os
import struct
import subprocess
import sys
import tempfile
import zipfile

from PIL import Image

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
KAVTOOL = os.path.join(REPO, "tools", "kavtool")
out = sys.argv[1]
work = tempfile.mkdtemp(prefix="kavseeds")


def run(*args):
    subprocess.run([str(a) for a in args], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def tmp(name):
    return os.path.join(work, name)


def seed(target, name, data):
    os.makedirs(os.path.join(out, target), exist_ok=True)
    with open(os.path.join(out, target, name), "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


# Pictures: one with alpha, one without, in every container stb reads.
rgba = Image.new("RGBA", (8, 4))
rgba.putdata([(x * 30, y * 60, (x + y) * 15, (x * 37 + y * 11) % 256)
              for y in range(4) for x in range(8)])
rgb = rgba.convert("RGB")
pictures = {}
for name, image, fmt in (("rgba.png", rgba, "PNG"), ("rgb.png", rgb, "PNG"),
                         ("rgb.jpg", rgb, "JPEG"), ("rgb.bmp", rgb, "BMP"),
                         ("rgba.tga", rgba, "TGA")):
    buf = io.BytesIO()
    image.save(buf, fmt)
    pictures[name] = buf.getvalue()
    with open(tmp(name), "wb") as f:
        f.write(buf.getvalue())
    seed("fuzz_image", name, buf.getvalue())
buf = io.BytesIO()
rgb.save(buf, "JPEG", progressive=True)
seed("fuzz_image", "progressive.jpg", buf.getvalue())

# TEX records: the picture as it is, and DDS conversions (whose payload seeds the DDS reader).
tex_formats = ["PNG", "DXT1", "DXT3", "DXT5", "A8R8G8B8", "R5G6B5", "A4L4", "L8"]
for fmt in tex_formats:
    run(KAVTOOL, "tex", tmp("rgba.png"), tmp(fmt + ".tex"), "--format", fmt)
    record = read(tmp(fmt + ".tex"))
    seed("fuzz_tex", fmt + ".tex", record)
    if fmt != "PNG":
        payload = record[7:]
        seed("fuzz_dds", fmt + ".dds", payload)
        seed("fuzz_image", fmt + ".dds", payload)
run(KAVTOOL, "tex", tmp("rgb.jpg"), tmp("jpg.tex"))
seed("fuzz_tex", "jpg.tex", read(tmp("jpg.tex")))

# FRM banks.
run(KAVTOOL, "frm", tmp("bank.frm"), tmp("rgba.png"), tmp("DXT5.tex"), tmp("rgb.bmp"))
seed("fuzz_frm", "bank.frm", read(tmp("bank.frm")))
run(KAVTOOL, "frm", tmp("empty.frm"))
seed("fuzz_frm", "empty.frm", read(tmp("empty.frm")))

# FNT fonts: a few glyphs on small pages, embedded and converted.
run(KAVTOOL, "fnt", "LiberationSans-Regular", 8, tmp("a.fnt"), "--chars", "AB\u00e8",
    "--page-size", 16)
seed("fuzz_fnt", "png.fnt", read(tmp("a.fnt")))
run(KAVTOOL, "fnt", "LiberationSans-Regular", 8, tmp("b.fnt"), "--chars", "xy",
    "--page-size", 16, "--format", "A4L4")
seed("fuzz_fnt", "a4l4.fnt", read(tmp("b.fnt")))

# Particle files of each kind, and one with a texture.
for kind in ("spray", "explosion", "snow"):
    with open(tmp(kind + ".ini"), "w") as f:
        f.write("[system]\nkind = %s\nmaxSprite = 4\n[life]\nmax = 1\n" % kind)
    run(KAVTOOL, "particles", tmp(kind + ".ini"), tmp(kind + ".psb"))
    seed("fuzz_particles", kind + ".psb", read(tmp(kind + ".psb")))
with open(tmp("textured.ini"), "w") as f:
    f.write("[system]\nkind = spray\nmaxSprite = 2\n[textures]\nfiles = rgba.png\n")
run(KAVTOOL, "particles", tmp("textured.ini"), tmp("textured.psb"))
seed("fuzz_particles", "textured.psb", read(tmp("textured.psb")))

# Fade resource archives.
mask = Image.new("L", (256, 256), 0)
mask.paste(255, (96, 96, 160, 160))
mask.save(tmp("square.png"))
run(KAVTOOL, "fade", tmp("masks.gfx"), tmp("square.png"), "corner=" + tmp("square.png"))
seed("fuzz_fade", "masks.gfx", read(tmp("masks.gfx")))
buf = io.BytesIO()
with zipfile.ZipFile(buf, "w") as z:
    z.writestr("short", b"\xff" * 100)
seed("fuzz_fade", "short.gfx", buf.getvalue())

# Zip archives: stored and deflated entries, folders, mixed separators.
buf = io.BytesIO()
with zipfile.ZipFile(buf, "w") as z:
    z.writestr("Data/Readme.TXT", b"hello archive\n" * 4)
    z.writestr(zipfile.ZipInfo("data/"), b"")
    z.writestr("data/packed.bin", bytes(range(256)) * 4, compress_type=zipfile.ZIP_DEFLATED)
    z.writestr("empty", b"")
seed("fuzz_zip", "mixed.zip", buf.getvalue())
seed("fuzz_zip", "masks.zip", read(tmp("masks.gfx")))

# Gzip files: one member, two members, and a file that is not compressed.
text = b"The quick brown fox jumps over the lazy dog.\n" * 8
seed("fuzz_gzip", "one.gz", gzip.compress(text))
seed("fuzz_gzip", "two.gz", gzip.compress(text[:50]) + gzip.compress(text[50:]))
seed("fuzz_gzip", "plain.txt", text[:64])
run(KAVTOOL, "fnt", "LiberationSans-Regular", 8, tmp("c.fnt.gz"), "--chars", "A", "--gzip",
    "--page-size", 16)
seed("fuzz_gzip", "font.fnt.gz", read(tmp("c.fnt.gz")))

# Sounds: a short tone in every WAV coding the decoder knows, Ogg Vorbis and Ogg Speex.
run("sox", "-n", "-r", "8000", "-c", "1", "-b", "16", tmp("tone.wav"), "synth", "0.05", "sine",
    "440")
wav_codings = {
    "pcm16": ["-b", "16", "-e", "signed-integer"],
    "pcm8": ["-b", "8", "-e", "unsigned-integer", "-c", "2"],
    "alaw": ["-e", "a-law"],
    "mulaw": ["-e", "u-law"],
    "msadpcm": ["-e", "ms-adpcm"],
    "imaadpcm": ["-e", "ima-adpcm"],
}
for name, args in wav_codings.items():
    run("sox", tmp("tone.wav"), *args, tmp(name + ".wav"))
    seed("fuzz_wav", name + ".wav", read(tmp(name + ".wav")))
run("oggenc", "-Q", "-q", "0", "-o", tmp("tone.ogg"), tmp("tone.wav"))
seed("fuzz_vorbis", "tone.ogg", read(tmp("tone.ogg")))
run("speexenc", tmp("tone.wav"), tmp("tone.spx"))
seed("fuzz_speex", "tone.spx", read(tmp("tone.spx")))

# Sound banks; the fuzz target's first byte picks SND (even) or S3D (odd).
run(KAVTOOL, "snd", tmp("bank.snd"), tmp("pcm16.wav"), tmp("tone.ogg"))
seed("fuzz_snd_bank", "bank.snd", b"\x00" + read(tmp("bank.snd")))
run(KAVTOOL, "s3d", tmp("bank.s3d"), tmp("msadpcm.wav") + ":1,2,3,10,100,1",
    tmp("tone.spx") + ":0,0,0,1,2,0")
seed("fuzz_snd_bank", "bank.s3d", b"\x01" + read(tmp("bank.s3d")))

# 2D objects (OBJ + ANM with sounds) and backgrounds (BKG), small.
tiny = Image.new("RGBA", (4, 2), (200, 10, 10, 255))
tiny.save(tmp("a.png"))
with open(tmp("obj.txt"), "w") as f:
    f.write("position 1 2 3\npicture a a.png\nimage two 0 0 8 2\npatch a 0 0 4 2 0 0\n"
            "patch 0 0 0 4 2 4 0\nanimation walk 10 loop sounds 1\nframe a sounds 0 255\n"
            "frame two\nanimation still 0\nframe 1\n")
run(KAVTOOL, "obj", tmp("view.obj"), tmp("obj.txt"))
seed("fuzz_obj", "view.obj", read(tmp("view.obj")))
run(KAVTOOL, "bkg", tmp("view.bkg"), tmp("a.png"), "--tile", "3x1")
seed("fuzz_bkg", "view.bkg", read(tmp("view.bkg")))

# Location maps; the fuzz target's first byte picks COL (0), CLR (1) or CVM (2).
mask = Image.new("L", (12, 9))
mask.putdata([255 if (x * 3 + y * 5) % 7 < 4 or x > 8 else 0 for y in range(9) for x in range(12)])
mask.save(tmp("mask.png"))
run(KAVTOOL, "col", tmp("mask.col"), tmp("mask.png"))
seed("fuzz_location_maps", "mask.col", b"\x00" + read(tmp("mask.col")))
run(KAVTOOL, "clr", tmp("mask.clr"), tmp("mask.png"))
seed("fuzz_location_maps", "mask.clr", b"\x01" + read(tmp("mask.clr")))
run(KAVTOOL, "cvm", tmp("mask.cvm"), tmp("mask.png"), *("view%d" % i for i in range(256)))
seed("fuzz_location_maps", "mask.cvm", b"\x02" + read(tmp("mask.cvm")))

# Floors and cameras; the fuzz target's first byte picks FLO (even) or CAM (odd).
with open(tmp("floor.obj"), "w") as f:
    f.write("v 0 0 0\nv 10 1 0\nv 10 1 10\nv 0 0 10\nv 0 3 0\nv 5 3 0\nv 5 3 5\n"
            "f 1 2 3 4\nf 5 6 7\n")
run(KAVTOOL, "flo", tmp("floor.flo"), tmp("floor.obj"))
seed("fuzz_floor", "floor.flo", b"\x00" + read(tmp("floor.flo")))
run(KAVTOOL, "cam", tmp("view.cam"), "--eye", 5, 10, 20, "--target", 5, 0, 5, "--fov", 45)
seed("fuzz_floor", "view.cam", b"\x01" + read(tmp("view.cam")))

# X files: a small skinned, animated scene in every form, and other exporters' small samples
# (Debian's assimp-testmodels) when they are installed.
scene = {
    "ticks_per_second": 4800,
    "materials": [{"name": "Red", "color": [1, 0, 0, 1], "power": 20, "texture": "red.png"}],
    "frames": [{"name": "Root", "matrix": [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1],
                "children": [{"name": "Upper"}],
                "meshes": [{"name": "Body",
                            "positions": [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]],
                            "faces": [[0, 1, 2, 3]], "normals": [[0, 0, -1]],
                            "normal_faces": [[0, 0, 0, 0]],
                            "uvs": [[0, 0], [1, 0], [1, 1], [0, 1]],
                            "colors": [[1, [1, 1, 1, 1]]], "materials": ["Red"],
                            "skin_header": [1, 1, 1],
                            "skin": [{"bone": "Upper", "vertices": [2, 3], "weights": [1, 1]}]}]}],
    "animation_sets": [{"name": "Wave", "animations": [{"name": "A", "frame": "Upper", "keys": [
        {"type": 0, "keys": [[0, [1, 0, 0, 0]], [10, [0, 1, 0, 0]]]},
        {"type": 1, "keys": [[0, [1, 1, 1]]]}, {"type": 2, "keys": [[0, [0, 1, 0]]]},
        {"type": 4, "keys": [[0, [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]]]}]}]}],
}
with open(tmp("scene.json"), "w") as f:
    json.dump(scene, f)
for form in ("text", "binary", "tzip", "bzip"):
    for bits in (32, 64) if form in ("binary", "bzip") else (32,):
        run(KAVTOOL, "x", tmp("scene.json"), tmp("scene.x"), "--form", form, "--float", bits)
        seed("fuzz_xfile", "%s%d.x" % (form, bits), read(tmp("scene.x")))
# MSH streams: the scene with a two-animation chunk (plain form), and a static prop.
with open(tmp("scene.anims"), "w") as f:
    f.write("animation wave 24 loop\nframes 0 3\nanimation still 0\nframe 0\n")
run(KAVTOOL, "x", tmp("scene.json"), tmp("scene.x"), "--form", "text")
run(KAVTOOL, "msh", tmp("scene.msh"), tmp("scene.x"), "--animations", tmp("scene.anims"), "--plain-animations")
seed("fuzz_msh", "animated.msh", read(tmp("scene.msh")))
run(KAVTOOL, "x", tmp("scene.json"), tmp("scene.x"), "--form", "bzip")
run(KAVTOOL, "msh", tmp("scene.msh"), tmp("scene.x"))
seed("fuzz_msh", "static.msh", read(tmp("scene.msh")))
for name in ("test_cube_binary.x", "test_cube_compressed.x", "test_cube_text.x"):
    path = os.path.join("/usr/share/assimp/models/X", name)
    if os.path.exists(path):
        seed("fuzz_xfile", name, read(path))

# A location's own entries; the fuzz target's first byte picks viewnames (0), objects (1),
# parameters (2) or activeareas (3).
def lstr(text):
    return struct.pack("<H", len(text)) + text.encode("latin-1")


seed("fuzz_location_entries", "viewnames", b"\x00" + struct.pack("<i", 2) + lstr("hall") +
     struct.pack("<H", 1) + lstr("door") + struct.pack("<H", 0))
seed("fuzz_location_entries", "objects", b"\x01" + struct.pack("<i", 1) + b"ITM" + lstr("door") +
     struct.pack("<4f", 0.25, 0.5, 1, 0))
seed("fuzz_location_entries", "parameters", b"\x02" + struct.pack("<Hi", 2, 1) + b"L2D" + lstr("exit") +
     struct.pack("<4f", 0.1, 0.2, 0.3, 0.4) + struct.pack("<ii", 1, 1) + b"LIG" + struct.pack("<H", 1) +
     lstr("sun") + struct.pack("<7fHBH", 0, -1, 0, 1, 1, 1, 0, 0, 0, 0) + struct.pack("<3f", 0.2, 0.2, 0.2))
seed("fuzz_location_entries", "activeareas", b"\x03" + b"ACT" + struct.pack("<H", 1) + lstr("pond") +
     b"COL" + struct.pack("<HH", 2, 2) + struct.pack("<HHH", 2, 1, 1) + struct.pack("<HH", 1, 2))

# A whole location without its views (stored, not deflated, so mutations reach the entries).
sys.path.insert(0, os.path.join(REPO, "tests", "python", "location"))
import fixture  # noqa: E402

os.makedirs(tmp("location"), exist_ok=True)
with zipfile.ZipFile(fixture.make_location(tmp("location"))) as z:
    kept = [(i.filename, z.read(i)) for i in z.infolist() if not i.filename.startswith("view0")]
buffer = io.BytesIO()
with zipfile.ZipFile(buffer, "w", zipfile.ZIP_STORED) as z:
    for name, data in kept:
        z.writestr(name, data)
seed("fuzz_location", "location", buffer.getvalue())

# Character files: versions 3, 4 and 5 around an empty mesh section (the target reads none),
# with the FRM bank and the SND bank written above.
frm = read(tmp("bank.frm"))
snd = read(tmp("bank.snd"))
trailer = b"SPD" + struct.pack("<2f", 1.5, 2.5) + b"SIZE" + struct.pack("<3f", 40, 180, 40)
seed("fuzz_chr", "v3.chr", b"CHR" + struct.pack("<H", 3) + frm + trailer + struct.pack("<f", 0.2))
seed("fuzz_chr", "v4.chr", b"CHR" + struct.pack("<H", 4) + frm + snd + trailer)
seed("fuzz_chr", "v5.chr", b"CHR" + struct.pack("<H", 5) + frm + snd + trailer +
     struct.pack("<3f", 0, 10, 0) + struct.pack("<f", 0.25))
