"""The toolchain's 2D writers (TEX, FRM, FNT, fade archives) read back by its own readers and
dumpers, through the `kavtool` command line."""
import gzip
import os
import subprocess
import sys

import numpy as np
import pytest
from PIL import Image, ImageDraw, ImageFont

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools"))

from kavtools import dds, dxt  # noqa: E402
from kavtools.binio import BinReader  # noqa: E402
from kavtools.formats import fade, font, frm, texture  # noqa: E402

KAVTOOL = os.path.join(ROOT, "tools", "kavtool")
SANS = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"


def kavtool(*args):
    result = subprocess.run([KAVTOOL] + [str(a) for a in args], capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    return result.stdout


def picture(w=12, h=8):
    y, x = np.mgrid[0:h, 0:w]
    return np.stack([x * 20, y * 30, (x + y) * 10, (x * 37 + y * 11) % 256], -1).astype(np.uint8)


@pytest.fixture
def png(tmp_path):
    path = tmp_path / "pic.png"
    Image.fromarray(picture(), "RGBA").save(path)
    return path


def read_tex_file(path):
    return texture.read_tex(BinReader(path.read_bytes()))


def test_tex_embeds_the_picture_unchanged_and_dumps_it(png, tmp_path):
    out = tmp_path / "pic.tex"
    kavtool("tex", png, out)
    data = out.read_bytes()
    assert data[:3] == b"TEX"
    assert int.from_bytes(data[3:7], "little") == len(data) - 7
    assert read_tex_file(out) == png.read_bytes()
    assert "PNG 12x8, format A8R8G8B8, alpha bits 8" in kavtool("dump", out)


# (format, alpha bits, largest error per channel; a 4x4 block of this 2D gradient is only
# roughly a line in colour space, so DXT errs by up to two palette steps)
CONVERSIONS = [("DXT1", 1, 60), ("DXT3", 4, 48), ("DXT5", 4, 48), ("A8R8G8B8", 8, 0),
               ("A1R5G5B5", 1, 5), ("A4R4G4B4", 4, 9), ("R5G6B5", 0, 5), ("PNG", 8, 0)]


@pytest.mark.parametrize("fmt,alpha_bits,tolerance", CONVERSIONS)
def test_tex_conversions_round_trip(png, tmp_path, fmt, alpha_bits, tolerance):
    out = tmp_path / ("pic_%s.tex" % fmt)
    kavtool("tex", png, out, "--format", fmt)
    image = read_tex_file(out)
    back = texture.load_rgba(image).astype(int)
    want = picture().astype(int)
    assert back.shape == want.shape
    rgb_err = np.abs(back[..., :3] - want[..., :3])
    if fmt == "DXT1":  # punch-through alpha: colour only where the texel stays opaque
        assert set(np.unique(back[..., 3])) <= {0, 255}
        assert np.array_equal(back[..., 3] == 255, want[..., 3] >= 128)
        rgb_err = rgb_err[want[..., 3] >= 128]
    assert rgb_err.max() <= tolerance
    assert rgb_err.mean() <= tolerance / 3 + 2
    if alpha_bits > 1:
        assert np.abs(back[..., 3] - want[..., 3]).max() <= max(tolerance, 17)
    name = "A8R8G8B8" if fmt == "PNG" else fmt
    assert "format %s, alpha bits %d" % (name, alpha_bits) in kavtool("dump", out)


def test_dxt_decoder_follows_the_block_rules():
    # c0 red > c1 blue: four colours, index 2 = (2 c0 + c1) / 3.
    four = bytes([0x00, 0xF8, 0x1F, 0x00, 0xAA, 0xAA, 0xAA, 0xAA])
    assert dxt.decode(four, 4, 4, "DXT1")[0, 0].tolist() == [170, 0, 85, 255]
    # c0 <= c1: index 3 is transparent black.
    three = bytes([0x1F, 0x00, 0x00, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF])
    assert dxt.decode(three, 4, 4, "DXT1")[3, 3].tolist() == [0, 0, 0, 0]
    # DXT5 eight-alpha mode: index 2 = (6 a0 + a1) / 7.
    block = bytes([200, 60, 0x02, 0, 0, 0, 0, 0]) + four
    assert dxt.decode(block, 4, 4, "DXT5")[0, 0, 3] == 180


def test_dxt_encoder_handles_sizes_that_are_not_whole_blocks():
    img = picture(7, 5)
    for fmt in ("DXT1", "DXT3", "DXT5"):
        data = dxt.encode(img, fmt)
        assert len(data) == dxt.level_size(7, 5, fmt) == 4 * dxt.BLOCK_BYTES[fmt]
        assert dxt.decode(data, 7, 5, fmt).shape == (5, 7, 4)


def test_dds_of_every_format_reads_back(tmp_path):
    for fmt in dds.FORMATS:
        data = dds.write_dds(picture(), fmt)
        info = dds.read_dds(data)
        assert (info["width"], info["height"], info["format"]) == (12, 8, fmt)
        assert dds.decode_dds(data).shape == (8, 12, 4)


def test_frm_bank_keeps_record_order_and_dump_shows_damage(png, tmp_path):
    rgb = tmp_path / "rgb.png"
    Image.fromarray(picture(5, 3)[..., :3], "RGB").save(rgb)
    tex = tmp_path / "rgb.tex"
    kavtool("tex", rgb, tex, "--format", "R5G6B5")
    bank = tmp_path / "bank.frm"
    kavtool("frm", bank, png, tex, png)
    records = frm.read_frm(BinReader(bank.read_bytes()))
    assert len(records) == 3
    assert records[0] == records[2] == png.read_bytes()
    assert texture.image_kind(records[1]) == "DDS"
    text = kavtool("dump", bank)
    assert "FRM bank: 3 record(s)" in text
    assert "[1] DDS 5x3, format R5G6B5" in text

    data = bytearray(bank.read_bytes())
    third = data.rfind(b"TEX")
    data[third] = ord("X")
    damaged = tmp_path / "damaged.frm"
    damaged.write_bytes(bytes(data))
    assert "[2] damaged: expected tag 'TEX'" in kavtool("dump", damaged)

    empty = tmp_path / "empty.frm"
    kavtool("frm", empty)
    assert empty.read_bytes() == b"FRM\0\0\0\0"


@pytest.fixture(scope="module")
def sans_font(tmp_path_factory):
    path = tmp_path_factory.mktemp("font") / "sans.fnt"
    kavtool("fnt", "LiberationSans-Regular", 16, path)
    return path


def test_font_covers_ascii_and_accented_letters_with_sign_extended_codes(sans_font):
    f = font.parse_font(sans_font)
    codes = {c for g in f["glyphs"] for c in g["codes"]}
    assert {ord(c) for c in "AZaz09!~"} <= codes
    assert {0xFFE8, 0xFFE0, 0xFFC7, 0xFFF9, 0xFF80} <= codes  # è à Ç ù €
    assert not any(0x80 <= c <= 0xFF for c in codes)
    assert f["space_code"] == 32 and f["space_width"] > 0
    dump = kavtool("dump", sans_font)
    assert "FNT header: space code 0x0020" in dump
    assert "0xFFE8'\u00e8'" in dump


def test_font_cells_carry_a_spare_column_and_row(sans_font):
    f = font.parse_font(sans_font)
    pages = [texture.load_rgba(p)[..., 3] for p in f["pages"]]
    for g in f["glyphs"]:
        cell = pages[g["page"]][g["y"]:g["y"] + g["height"], g["x"]:g["x"] + g["width"]]
        assert not cell[-1, :].any() and not cell[:, -1].any(), g["codes"]
        assert g["advance"] == g["width"] - 1 + g["xoff"] + g["spacing"]
        assert g["yoff"] + g["height"] - 1 <= font.LINE_HEIGHT


def test_made_font_renders_readable_text(sans_font):
    """The engine's layout of the glyph pages draws what the TrueType font draws itself."""
    text = "Hamburgefonstiv quest"
    f = font.parse_font(sans_font)
    drawn = np.asarray(font.render_text(f, text, 400, font.FORMAT_LEFT), float)
    ref_img = Image.new("L", (400, drawn.shape[0]), 0)
    ttf = ImageFont.truetype(SANS, 16)
    ImageDraw.Draw(ref_img).text((0, ttf.getmetrics()[0]), text, font=ttf, fill=255, anchor="ls")
    ref = np.asarray(ref_img, float)
    a, b = drawn - drawn.mean(), ref - ref.mean()
    correlation = (a * b).sum() / np.sqrt((a * a).sum() * (b * b).sum())
    assert correlation > 0.85
    assert drawn[:20].sum() > 0 and drawn[20:].sum() == 0  # one line, within its 20 pixels


def test_font_layout_follows_the_engine_rules(sans_font):
    f = font.parse_font(sans_font)
    assert font.layout(f, "")[1:] == (0, 40)
    _, w1, h1 = font.layout(f, "two  words")
    assert (w1, h1) == font.layout(f, "two words")[1:] and h1 == 40
    assert font.layout(f, "two words", 30)[2] == 60


def test_font_chars_option_and_gzip(tmp_path):
    path = tmp_path / "small.fnt.gz"
    kavtool("fnt", SANS, 12, path, "--chars", "A\u00e8", "--page-size", 16, "--gzip")
    f = font.parse_font(gzip.decompress(path.read_bytes()))
    assert [g["codes"] for g in f["glyphs"]] == [[0x41], [0xFFE8]]
    assert len(f["pages"]) == 2
    assert "FNT header" in kavtool("dump", path)


def test_fade_masks_set_bits_for_white_pixels(tmp_path):
    corner = Image.new("L", (256, 256), 0)
    corner.putpixel((0, 0), 255)
    corner.putpixel((9, 1), 255)
    corner.save(tmp_path / "corner.png")
    Image.new("L", (64, 64), 255).save(tmp_path / "white.png")
    archive = tmp_path / "masks.gfx"
    kavtool("fade", archive, tmp_path / "corner.png", "all=" + str(tmp_path / "white.png"))
    masks = fade.read_archive(archive)
    assert sorted(masks) == ["all", "corner"]
    bits = masks["corner"]
    assert len(bits) == 8192
    assert bits[0] == 0x80 and bits[32 + 1] == 0x40 and bits.count(0) == 8190
    assert masks["all"] == b"\xff" * 8192  # resized to 256 x 256
    text = kavtool("dump", archive)
    assert "mask 'corner' (8192 bytes)" in text
    assert "transparent pixels: 2 of 65536" in text
    assert "transparent pixels: 65536 of 65536" in text
