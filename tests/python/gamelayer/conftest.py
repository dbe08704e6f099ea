"""The game-layer tests use the world tests' data and helpers and the framework tests'
stand-ins."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
for sub in ("world", "framework"):
    path = os.path.join(os.path.dirname(HERE), sub)
    if path not in sys.path:
        sys.path.insert(0, path)

import pytest  # noqa: E402

from layer_fixture import make_layer  # noqa: E402


@pytest.fixture(scope="session")
def layer_data(tmp_path_factory):
    return make_layer(str(tmp_path_factory.mktemp("layer")))


@pytest.fixture
def layer(tmp_path, layer_data):
    for sub in ("Locs", "Data", "Sfx", "Music", "Characters"):
        os.symlink(os.path.join(layer_data, sub), str(tmp_path / sub))
    return tmp_path
