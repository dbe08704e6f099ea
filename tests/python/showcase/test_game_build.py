"""`kavtool build`: every asset of the showcase made from game/ and read back by `kavtool dump`
(which reads fonts, masks, the translation table and the voice database with the loaders'
own code), the incremental rebuild, and the recipe errors."""
import os
import shutil

import pytest

from showcase_support import GAME, kavtool
from Scripts.Engine.translation import SentenceKey
from Scripts.Showcase import showcasegame

ASSETS = ["Data/FontTitle.fnt", "Data/FontText.fnt", "Data/fades.gfx", "Data/translation.dat",
          "voices/voices.vdb", "Music/Showcase.ogg", "movies/showcase.wmv", "Data/Snow.psb",
          "Data/Fountain.psb", "Data/Explosion.psb", "Locations/Showcase.loc",
          "Characters/Hero.chr", "Characters/Clockmaker.chr", "Characters/Apprentice.chr",
          "Characters/Fisherwoman.chr", "Characters/HarbourMaster.chr", "Characters/Child.chr",
          "Characters/blob.png", "Locations/SceneHall.loc",
          "Locations/SceneCellar.loc", "Data/mouse.itm",
          "Data/dialog.aoj", "Data/inventory.aoj", "voices/it/voices.vdb", "Music/Menu.ogg",
          "Music/SquareMorning.ogg", "Music/SquareAfternoon.ogg", "Music/SquareEvening.ogg",
          "Music/ClockTower.ogg", "Music/Workshop.ogg", "Music/Inn.ogg", "Music/Chapter1.ogg",
          "Music/Chapter2.ogg", "Music/Chapter3.ogg", "Music/Credits.ogg", "movies/ending.wmv",
          "Sfx/step_wood1.wav", "Sfx/step_wood2.wav", "Sfx/step_stone1.wav",
          "Sfx/step_stone2.wav", "Sfx/door_open.wav", "Sfx/door_close.wav", "Sfx/pick_up.wav",
          "Sfx/click.wav", "Sfx/water.wav", "Sfx/wind.wav", "Locations/Menu.loc"]


def test_build_makes_every_asset_and_says_so(showcase_data):
    data, out = showcase_data
    for asset in ASSETS:
        assert os.path.getsize(data / asset) > 0, asset
        assert "%s: " % asset in out
    assert "%d asset(s) made" % len(ASSETS) in out


@pytest.mark.parametrize("asset, expected", [
    ("Data/FontText.fnt", ["FRM bank", "FNT header: space code 0x0020", "0x0041'A'"]),
    ("Data/FontTitle.fnt", ["FNT header: space code 0x0020", "0x0057'W'"]),
    ("Data/fades.gfx", ["fade resource archive: 3 mask(s)", "mask 'Circle' (8192 bytes)",
                        "mask 'Star' (8192 bytes)", "mask 'Diamond' (8192 bytes)"]),
    ("Data/translation.dat", ["translation table: 21 entries (gzip)",
                              "%08x|The Kavorin Showcase" % SentenceKey(showcasegame.TITLE),
                              "# Title of the showcase screen"]),
    ("voices/voices.vdb", ["voice database: 11 texts, 11 recordings",
                           "%08x  Narratore" % SentenceKey(showcasegame.SPOKEN_LINE),
                           "%08x  Guardia" % SentenceKey("Buongiorno! La cantina si trova "
                                                         "oltre quella porta."),
                           "Ogg Speex"]),
    ("voices/it/voices.vdb", ["voice database: 11 texts, 11 recordings",
                              "%08x  Narratore" % SentenceKey(showcasegame.SPOKEN_LINE)]),
    ("Music/Credits.ogg", ["media file: ogg", "audio vorbis 44100 Hz, 2 channel(s)"]),
    ("movies/ending.wmv", ["media file: asf", "video wmv2 320x240", "audio wmav2"]),
    ("Music/Showcase.ogg", ["media file: ogg", "audio vorbis 44100 Hz, 2 channel(s)"]),
    ("movies/showcase.wmv", ["media file: asf", "video wmv2 320x240", "audio wmav2"]),
    ("Data/Snow.psb", ["particle file: snow (SNW)", "wind/y                       -0.9",
                       "textures: 1", "PNG 16x16"]),
    ("Data/Fountain.psb", ["particle file: spray (SRY)", "system/spriteForSec          180"]),
    ("Data/Explosion.psb", ["particle file: explosion (EXP)", "speed/x                      2.5"]),
    ("Locations/Showcase.loc", ["hall: light group 0", "side: light group 0", "locator start",
                                "[0] click.wav", "background 1024x768",
                                "2 image(s), 2 animation(s)"]),
    ("Locations/SceneHall.loc", ["hall: light group 0", "locator door_in: (0.8, 0.14)",
                                 "area rug: 32x32", "object #02 (498, 440, 526, 454)"]),
    ("Data/mouse.itm", ["item file, version 1, 0 sound(s), 7 texture(s)"]),
    ("Characters/Clockmaker.chr", ["CHR character, version 5", "Material Apron",
                                   "SkinWeights: bone Head",
                                   "pick_up: 24 fps, 36 frame(s), keys 148..183",
                                   "talk_sad: 24 fps, loop, 48 frame(s)"]),
    ("Data/dialog.aoj", ["item container: soundbank, textures, Icon_Saluto.OBJ, Icon_Domanda.OBJ, "
                         "Icon_Oggetti.OBJ, Icon_Addio.OBJ", "FRM bank: 8 record(s)"]),
    ("Data/inventory.aoj", ["Corda.OBJ, Uncino.OBJ, Chiave.OBJ, Rampino.OBJ"]),
])
def test_dump_reads_each_asset_back(showcase_data, asset, expected):
    data, _ = showcase_data
    dump = kavtool("dump", data / asset).stdout
    for line in expected:
        assert line in dump, "%r not in the dump of %s:\n%s" % (line, asset, dump)


def test_every_text_the_showcase_shows_is_translated(showcase_data):
    from Scripts.Engine.translation import Translation
    data, _ = showcase_data
    translation = Translation(str(data / "Data/translation.dat"))
    for text in (showcasegame.TITLE, showcasegame.PARAGRAPH, showcasegame.KEYS_HELP,
                 showcasegame.SPOKEN_LINE, showcasegame.ShowcaseGame.PauseText):
        translated, _ = translation.translate(text)
        assert translated != text, text


def test_masks_are_open_in_the_middle_and_closed_at_the_edge(showcase_data):
    # The fade stretches the edge texels over the screen: they must be opaque.
    from kavtools.formats import fade
    data, _ = showcase_data
    for name, mask in fade.read_archive(str(data / "Data/fades.gfx")).items():
        seen = fade.mask_to_array(mask)
        assert seen[128, 128], name
        assert not seen[0].any() and not seen[-1].any(), name
        assert not seen[:, 0].any() and not seen[:, -1].any(), name


@pytest.fixture
def game_copy(tmp_path):
    src = tmp_path / "game"
    shutil.copytree(GAME, src)
    data = tmp_path / "data"
    kavtool("build", src, data)
    return src, data


def test_second_build_makes_nothing_and_an_edit_remakes_only_its_assets(game_copy):
    src, data = game_copy
    assert "0 asset(s) made" in kavtool("build", src, data).stdout
    lines = (src / "text" / "showcase.txt").read_text(encoding="utf-8")
    (src / "text" / "showcase.txt").write_text(
        lines.replace("| Paused", "| Game paused"), encoding="utf-8")
    out = kavtool("build", src, data).stdout
    # The voices are synthesised from the translated texts, so they follow the table.
    assert "Data/translation.dat:" in out and "voices/voices.vdb:" in out
    assert "Data/FontText.fnt" not in out and "movies/showcase.wmv" not in out
    assert "2 asset(s) made" in out
    assert "|Game paused" in kavtool("dump", data / "Data/translation.dat").stdout


def test_a_scene_edit_remakes_its_location_and_a_stale_render_stops_the_build(game_copy):
    src, data = game_copy
    scene = src / "location" / "showcase.scene"
    text = scene.read_text()
    # The locator is not in the pictures: the location is made again from the same renders.
    scene.write_text(text.replace("at -160 0 -160", "at -150 0 -160"))
    out = kavtool("build", src, data).stdout
    assert "Locations/Showcase.loc:" in out and "1 asset(s) made" in out
    assert "locator start: (0.125, 0.1)" in kavtool("dump", data / "Locations/Showcase.loc").stdout
    # A light is: the build never renders, it names the command that does.
    scene.write_text(text.replace("point lamp 150 156 -150", "point lamp 150 160 -150"))
    result = kavtool("build", src, data, check=False)
    assert result.returncode == 2
    assert "[scene Locations/Showcase.loc]" in result.stderr and "run kavtool render" in result.stderr
    assert "hall.night.png" in result.stderr and "hall.day.png" not in result.stderr


def test_a_deleted_output_is_made_again(game_copy):
    src, data = game_copy
    os.remove(data / "Data/fades.gfx")
    out = kavtool("build", src, data).stdout
    assert "1 asset(s) made" in out and (data / "Data/fades.gfx").exists()


@pytest.mark.parametrize("recipe, message", [
    ("[sprite Data/x.tex]\n", "unknown asset kind 'sprite'"),
    ("[font ../outside.fnt]\nttf = LiberationSans-Regular\n", "must be a path inside"),
    ("[fade Data/f.gfx]\n", "at least one 'mask.NAME'"),
    ("[fade Data/f.gfx]\nmask.A = shape:hexagon\n", "unknown mask shape 'hexagon'"),
    ("[translation Data/t.dat]\n", "'source' is missing"),
    ("[translation Data/t.dat]\nsource = nothing.txt\n", "not found"),
    ("[music Music/a.ogg]\nnotes =\n", "needs 'notes'"),
    ("[font Data/f.fnt]\nttf = NoSuchFont\n", "no font file NoSuchFont"),
    ("[movie movies/m.wmv]\nseconds = soon\n", "'seconds' must be a number"),
    ("[items Data/i.aoj]\n", "no items"),
    ("[items Data/i.aoj]\nKey = nothing.txt\n", "no such object description"),
    ("[item Data/m.itm]\n", "'description' is missing"),
    ("[music Music/a.ogg]\nrender = music/none.ogg\n", "none.ogg not found"),
    ("[movie movies/a.wmv]\nrender = none.wmv\n", "none.wmv not found"),
    ("[sfx Sfx/a.wav]\neffect = thunder\n", "unknown sound effect 'thunder'"),
    ("[sfx Sfx/a.wav]\n", "'effect' is missing"),
    ("[voices voices/v.vdb]\nscript = lines.txt\n", "'cast' is missing"),
    ("[scene Locations/x.loc]\n", "'description' is missing"),
])
def test_recipe_errors_name_the_section_and_fail(tmp_path, recipe, message):
    (tmp_path / "assets.ini").write_text(recipe)
    result = kavtool("build", tmp_path, tmp_path / "data", check=False)
    assert result.returncode == 2
    section = recipe.split("]")[0] + "]"
    assert "kavtool build: %s" % section in result.stderr and message in result.stderr, \
        result.stderr


def test_a_music_render_that_is_not_the_recorded_one_is_refused(tmp_path):
    (tmp_path / "music").mkdir()
    (tmp_path / "music" / "theme.ogg").write_bytes(b"OggS not what was rendered")
    (tmp_path / "music" / "renders.txt").write_text("theme 40.000 loop abc def\n")
    (tmp_path / "assets.ini").write_text("[music Music/Theme.ogg]\nrender = music/theme.ogg\n")
    result = kavtool("build", tmp_path, tmp_path / "data", check=False)
    assert result.returncode == 2
    assert "theme.ogg is not the file" in result.stderr and "renders.txt records" in result.stderr
    assert not (tmp_path / "data" / "Music" / "Theme.ogg").exists()


def test_a_translation_line_without_separator_fails_with_its_line(tmp_path):
    (tmp_path / "lines.txt").write_text("# note\nCiao senza traduzione\n")
    (tmp_path / "assets.ini").write_text("[translation Data/t.dat]\nsource = lines.txt\n")
    result = kavtool("build", tmp_path, tmp_path / "data", check=False)
    assert result.returncode == 2 and "lines.txt:2" in result.stderr, result.stderr
    assert not (tmp_path / "data" / "Data" / "t.dat").exists()
