"""The game folder that `cmake --install` lays out holds what the player needs: the program
and the data, not the toolchain's build stamps."""
import os
import subprocess

import pytest

from guide_steps import ROOT

BUILD = os.path.abspath(os.environ.get("KAVORIN_BUILD", os.path.join(ROOT, "build")))
STAMP = ".kavtool-build"


@pytest.mark.skipif(not os.path.exists(os.path.join(BUILD, "kavorin"))
                    or not os.path.exists(os.path.join(BUILD, "data", STAMP)),
                    reason="the program and its data are not built (set KAVORIN_BUILD)")
def test_the_installed_game_folder_has_no_build_stamp(tmp_path):
    result = subprocess.run(["cmake", "--install", BUILD, "--prefix", str(tmp_path)],
                            capture_output=True, text=True, timeout=300)
    assert result.returncode == 0, result.stderr
    installed = [os.path.relpath(os.path.join(d, f), str(tmp_path))
                 for d, _, files in os.walk(str(tmp_path)) for f in files]
    assert "kavorin" in installed and "Data/translation.dat" in installed
    assert not [f for f in installed if os.path.basename(f).startswith(".")], installed
