import pytest

from world_fixture import make_world


@pytest.fixture(scope="session")
def world_data(tmp_path_factory):
    """The data folder, made once: the children copy nothing, they run in a folder that
    links to it."""
    return make_world(str(tmp_path_factory.mktemp("world")))


@pytest.fixture
def world(tmp_path, world_data):
    import os
    for sub in ("Locs", "Data", "voices", "Characters"):
        os.symlink(os.path.join(world_data, sub), str(tmp_path / sub))
    return tmp_path
