import pytest


@pytest.fixture(autouse=True)
def no_pending_error():
    """A test that leaves an engine error pending must not fail the next one."""
    yield
    import _Kavorin
    _Kavorin.GetAndClearPythonException()
