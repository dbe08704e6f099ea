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


@pytest.fixture
def play_world(world_data, world):
    """The world folder for the game of playworld.py: the world's Data plus the dialogue's
    icons and the inventory's objects as containers made by the toolchain."""
    import os
    from playworld import ICONS, OBJECTS
    from world_fixture import make_container
    data = world / "Data"
    os.unlink(str(data))
    os.makedirs(str(data))
    for name in os.listdir(os.path.join(world_data, "Data")):
        os.symlink(os.path.join(world_data, "Data", name), str(data / name))
    make_container(str(world), str(data / "dialog.aoj"), ICONS)
    make_container(str(world), str(data / "inventory.aoj"), OBJECTS)
    return world
