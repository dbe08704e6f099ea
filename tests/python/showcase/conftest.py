"""The showcase's data folder, built once per test session by the real toolchain."""
import pytest

from showcase_support import GAME, kavtool


@pytest.fixture(scope="session")
def showcase_data(tmp_path_factory):
    data = tmp_path_factory.mktemp("showcase") / "data"
    result = kavtool("build", GAME, data)
    return data, result.stdout
