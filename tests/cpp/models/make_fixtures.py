"""Writes the procedural model fixtures with the content toolchain's command line:
make_fixtures.py REPO OUT_DIR.

humanoid.chr: version 5 with a footstep sound; humanoid.v4.chr: version 4, gzip-compressed,
binary X; humanoid.v3.chr: version 3 (no sound bank), compressed X; humanoid.chr.lod: the
light version for shadows. humanoid.<form>.x: the
same model in every X form. detail.msh: the benchmark's model. crate.msh, lamp.chr: props.
harbourmaster.chr: the showcase's stout harbour master from his description, with the story
animations.
"""
import os
import struct
import sys
import wave

repo, out = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.join(repo, "tools"))
from kavtools import cli  # noqa: E402

os.makedirs(out, exist_ok=True)
step = os.path.join(out, "step.wav")
with wave.open(step, "wb") as w:
    w.setnchannels(1)
    w.setsampwidth(2)
    w.setframerate(22050)
    w.writeframes(b"".join(struct.pack("<h", (i * 37 % 200) - 100) for i in range(2205)))


def run(*args):
    code = cli.main([str(a) for a in args] + ["--quiet"])
    if code:
        sys.exit("kavtool %s failed" % " ".join(map(str, args)))


def at(name):
    return os.path.join(out, name)


run("humanoid", at("humanoid.chr"), at("humanoid.text.x"), at("humanoid.chr.lod"),
    "--step-sound", step)
for form in ("binary", "tzip", "bzip"):
    run("humanoid", at("humanoid.%s.x" % form), "--form", form)
run("humanoid", at("humanoid.v4.chr"), "--chr-version", "4", "--gzip", "--form", "binary",
    "--step-sound", step)
run("humanoid", at("humanoid.v3.chr"), "--chr-version", "3", "--form", "tzip", "--blend", "0.25")
run("humanoid", at("detail.msh"), "--detail", "--form", "binary")
run("humanoid", at("harbourmaster.chr"), "--character",
    os.path.join(repo, "game", "characters", "harbourmaster.json"))
run("prop", "crate", at("crate.msh"))
run("prop", "lamp", at("lamp.chr"), "--form", "bzip")
