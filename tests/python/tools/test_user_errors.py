"""What a user meets when a kavtool command is given the wrong thing: one line on stderr naming
the problem, exit code 2, and no output file or temporary file left behind; an output that
existed before stays as it was.  Also: every argument explains itself."""
import argparse
import io
import os
import re
import subprocess
import sys

import pytest
from PIL import Image

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools"))

from kavtools import cli, userio  # noqa: E402
from kavtools.formats import soundbank  # noqa: E402

KAVTOOL = os.path.join(ROOT, "tools", "kavtool")
WAV = b"RIFF\x24\x00\x00\x00WAVEfmt " + b"\x00" * 20


def kavtool(*args, cwd):
    return subprocess.run([KAVTOOL] + [str(a) for a in args], capture_output=True, text=True,
                          cwd=str(cwd), timeout=120)


@pytest.fixture
def inputs(tmp_path):
    """A folder with the good and bad inputs the mistakes below use."""
    Image.new("RGBA", (8, 8), (255, 0, 0, 255)).save(tmp_path / "good.png")
    png = (tmp_path / "good.png").read_bytes()
    (tmp_path / "cut.png").write_bytes(png[:len(png) // 2])
    (tmp_path / "notes.txt").write_text("Remember the milk.\n")
    (tmp_path / "fake.png").write_text("Remember the milk.\n")
    (tmp_path / "noise.wav").write_bytes(bytes(range(200)))
    (tmp_path / "a.wav").write_bytes(WAV)
    (tmp_path / "cut.gfx").write_bytes(b"PK\x03\x04" + b"\x00" * 10)
    (tmp_path / "lines.txt").write_bytes(b"Ciao | Hello\n\xff\xfe | broken\n")
    (tmp_path / "assets").mkdir()
    (tmp_path / "assets" / "assets.ini").write_text("[sprite Data/x.spr]\n")
    return tmp_path


MISTAKES = [
    # (arguments, what stderr says, output the command was asked to write)
    (["tex", "missing.png", "out.tex"], "missing.png: no such picture", "out.tex"),
    (["tex", "notes.txt", "out.tex"], "notes.txt is not a picture (PNG, JPEG, BMP, TGA or DDS)",
     "out.tex"),
    (["tex", "fake.png", "out.tex"], "fake.png is not a PNG file", "out.tex"),
    (["tex", "cut.png", "out.tex"], "cut.png: unreadable PNG picture", "out.tex"),
    (["tex", "good.png", "no/such/folder/out.tex"], "does not exist", "no/such/folder/out.tex"),
    (["tex", "good.png", "assets"], "assets: is a folder", None),
    (["tex", "good.png", "out.tex", "--format", "DXT9"], "invalid choice: 'DXT9'", "out.tex"),
    (["tex"], "the following arguments are required: input, output", None),
    ([], "the following arguments are required: COMMAND", None),
    (["frm", "out.frm", "good.png", "fake.png"], "fake.png is not a PNG file", "out.frm"),
    (["fade", "out.gfx", "notes.txt"], "notes.txt is not a picture", "out.gfx"),
    (["fade", "out.gfx", "A=good.png", "A=good.png"], "two masks are named 'A'", "out.gfx"),
    (["fnt", "NoSuchFont", "20", "out.fnt"], "no font file NoSuchFont", "out.fnt"),
    (["fnt", "notes.txt", "20", "out.fnt"], "notes.txt is not a TrueType or OpenType font",
     "out.fnt"),
    (["fnt", "LiberationSans-Regular", "0", "out.fnt"], "0 is not a positive number", "out.fnt"),
    (["fnt", "LiberationSans-Regular", "big", "out.fnt"], "'big' is not a whole number",
     "out.fnt"),
    (["fnt", "LiberationSans-Regular", "20", "out.fnt", "--chars", "a\u2603"],
     "'\u2603' is not a character of the game's fonts", "out.fnt"),
    (["fnt-render", "notes.txt", "Hi", "out.png"], "notes.txt is not a graphic font", "out.png"),
    (["snd", "out.snd", "notes.txt"], "notes.txt: not a sound file (takes WAV .wav, Ogg Vorbis "
     ".ogg or Ogg Speex .spx)", "out.snd"),
    (["snd", "out.snd", "noise.wav"], "noise.wav holds no WAV data", "out.snd"),
    (["snd", "out.snd", "missing.ogg"], "missing.ogg: no such sound file", "out.snd"),
    (["s3d", "out.s3d", "a.wav:1,2,3"], "placement must be x,y,z,min,max,loop", "out.s3d"),
    (["s3d", "out.s3d", "a.wav:1,2,x,4,5,1"], "placement x,y,z,min,max must be numbers",
     "out.s3d"),
    (["dump", "notes.txt"], "no dumper knows notes.txt", None),
    (["dump", "missing.tex"], "missing.tex: no such file", None),
    (["dump", "cut.gfx"], "cut.gfx is damaged: not a fade archive", None),
    (["translation", "build", "notes.txt", "out.dat"],
     "kavtool translation build: notes.txt:1: expected 'source text | translated text'",
     "out.dat"),
    (["translation", "build", "lines.txt", "out.dat"], "lines.txt is not UTF-8 text", "out.dat"),
    (["translation", "build", "missing.txt", "out.dat"], "missing.txt: no such source text",
     "out.dat"),
    (["voices", "build", "missing.txt", "out.vdb"], "missing.txt: no such file", "out.vdb"),
    (["build", "nowhere", "data"], "nowhere: no such asset source folder", "data"),
    (["build", "assets", "data"], "unknown asset kind 'sprite'", "data"),
]


@pytest.mark.parametrize("args, message, output", MISTAKES,
                         ids=[" ".join(m[0]) or "(nothing)" for m in MISTAKES])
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


def test_a_failed_command_leaves_the_previous_output_as_it_was(inputs):
    assert kavtool("tex", "good.png", "out.tex", cwd=inputs).returncode == 0
    good = (inputs / "out.tex").read_bytes()
    result = kavtool("tex", "fake.png", "out.tex", cwd=inputs)
    assert result.returncode == 2
    assert (inputs / "out.tex").read_bytes() == good


def test_a_glyph_too_big_for_its_page_names_a_page_size_that_works(tmp_path):
    result = kavtool("fnt", "LiberationSans-Bold", "90", "big.fnt", "--page-size", "32",
                     cwd=tmp_path)
    assert result.returncode == 2 and result.stderr.count("\n") == 1, result.stderr
    suggested = re.search(r"use --page-size (\d+)", result.stderr)
    assert suggested, result.stderr
    assert not (tmp_path / "big.fnt").exists()
    again = kavtool("fnt", "LiberationSans-Bold", "90", "big.fnt", "--page-size",
                    suggested.group(1), cwd=tmp_path)
    assert again.returncode == 0, again.stderr
    assert kavtool("dump", "big.fnt", cwd=tmp_path).stdout.startswith("FRM bank")


# --- writing ---------------------------------------------------------------------------

class Interrupted(BaseException):
    """Stands for Ctrl-C or a killed writer: not an Exception, so nothing on the way catches
    it."""


@pytest.mark.parametrize("error", [OSError(28, "No space left on device"), Interrupted()])
def test_a_write_interrupted_midway_leaves_the_old_file_and_no_temporary(tmp_path, error):
    target = tmp_path / "out.bin"
    target.write_bytes(b"the old content")

    def writer(f):
        f.write(b"half of the new")
        raise error
    with pytest.raises(type(error)):
        userio.write_output(str(target), writer)
    assert target.read_bytes() == b"the old content"
    assert os.listdir(str(tmp_path)) == ["out.bin"]


def test_a_complete_write_replaces_the_file_with_ordinary_permissions(tmp_path):
    target = tmp_path / "out.bin"
    target.write_bytes(b"old")
    userio.write_output(str(target), b"new")
    assert target.read_bytes() == b"new" and os.listdir(str(tmp_path)) == ["out.bin"]
    mask = os.umask(0)
    os.umask(mask)
    assert os.stat(str(target)).st_mode & 0o777 == 0o666 & ~mask


def test_a_command_whose_writer_fails_midway_reports_it_and_keeps_the_old_output(
        tmp_path, monkeypatch, capsys):
    """fnt-render streams its picture into the output; the disk filling up half way is one
    line, exit code 2, and the previous picture survives."""
    font = tmp_path / "f.fnt"
    assert cli.main(["fnt", "LiberationSans-Regular", "12", str(font), "--chars", "Hi"]) == 0
    out = tmp_path / "hi.png"
    out.write_bytes(b"previous picture")

    def save(self, fp, format=None, **params):
        fp.write(b"\x89PNG half")
        raise OSError(28, "No space left on device")
    monkeypatch.setattr(Image.Image, "save", save)
    assert cli.main(["fnt-render", str(font), "Hi", str(out)]) == 2
    err = capsys.readouterr().err
    assert err == "kavtool fnt-render: %s: no space left on device\n" % out, err
    assert out.read_bytes() == b"previous picture"
    assert sorted(os.listdir(str(tmp_path))) == ["f.fnt", "hi.png"]


# --- help --------------------------------------------------------------------------------

def _commands(parser, prefix=()):
    for action in parser._actions:
        if isinstance(action, argparse._SubParsersAction):
            for name, sub in action.choices.items():
                yield prefix + (name,), sub
                yield from _commands(sub, prefix + (name,))


def test_every_argument_of_every_command_says_what_it_is():
    commands = list(_commands(cli.make_parser()))
    assert len(commands) >= 12
    missing = ["kavtool %s %s" % (" ".join(name), "/".join(a.option_strings) or a.dest)
               for name, sub in commands for a in sub._actions
               if not isinstance(a, (argparse._HelpAction, argparse._SubParsersAction))
               and not a.help]
    assert missing == []
    top = cli.make_parser()._subparsers._group_actions[0]
    assert all(choice.help for choice in top._choices_actions)


def test_snd_help_lists_the_sound_formats_it_takes():
    help_text = io.StringIO()
    parser = dict(_commands(cli.make_parser()))[("snd",)]
    parser.print_help(help_text)
    flat = " ".join(help_text.getvalue().split())
    assert "WAV .wav, Ogg Vorbis .ogg or Ogg Speex .spx" in flat
    assert soundbank.SOUND_FORMATS in flat
