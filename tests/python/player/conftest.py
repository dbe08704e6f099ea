"""The installed game folder (the launcher and the data the build made), copied per test so a
test can damage its files."""
import os
import shutil

import pytest

from player_support import DATA, LAUNCHER


@pytest.fixture
def game_folder(tmp_path):
    if not (os.path.exists(LAUNCHER) and os.path.isdir(DATA)):
        pytest.skip("the launcher and the game data are not built (set KAVORIN_BUILD)")
    folder = tmp_path / "game"
    shutil.copytree(DATA, folder)
    shutil.copy2(LAUNCHER, folder / "kavorin")
    return folder
