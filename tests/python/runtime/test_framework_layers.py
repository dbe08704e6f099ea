"""The script framework's modules import each other only downwards, by the layer order in
framework_layers.py; a cycle or an upward import, even inside a function or by name, fails."""
import os
import shutil

import pytest

import framework_layers as layers


def test_the_framework_is_layered():
    graph = layers.Graph()
    unplaced, wrong = layers.Violations(graph)
    assert layers.Cycles(graph) == [], layers.Report(graph)
    assert unplaced == [], "modules without a layer: %s" % unplaced
    assert wrong == [], layers.Report(graph)


@pytest.mark.parametrize("module, planted, expected", [
    # an import inside a function, closing a loop
    ("points", "def _Late():\n    from Scripts.Engine import character\n",
     ("points", "character", "upward, inner")),
    # an import at the top from the layer above
    ("holder", "from Scripts.Engine import geometry\n", ("holder", "geometry", "upward, top")),
    # a module named by a string, as import_module takes it
    ("item", "LATER = 'Scripts.Engine.mouse'\n", ("item", "mouse", "upward, by name")),
    # two modules of one layer
    ("speech", "from Scripts.Engine import points\n", ("speech", "points", "same layer, top")),
])
def test_a_planted_import_is_caught(tmp_path, module, planted, expected):
    copy = tmp_path / "Engine"
    shutil.copytree(layers.FRAMEWORK, str(copy))
    with open(os.path.join(str(copy), module + ".py"), "a", encoding="utf-8") as f:
        f.write("\n" + planted)
    graph = layers.Graph(str(copy))
    assert expected in layers.Violations(graph)[1]


def test_a_planted_loop_is_reported_as_a_cycle(tmp_path):
    copy = tmp_path / "Engine"
    shutil.copytree(layers.FRAMEWORK, str(copy))
    with open(os.path.join(str(copy), "geometry.py"), "a", encoding="utf-8") as f:
        f.write("\ndef _Late():\n    from Scripts.Engine import location\n")
    cycles = layers.Cycles(layers.Graph(str(copy)))
    assert cycles and {"geometry", "location", "points"} <= set(cycles[0])


def test_a_new_module_must_be_given_a_layer(tmp_path):
    copy = tmp_path / "Engine"
    shutil.copytree(layers.FRAMEWORK, str(copy))
    (copy / "newthing.py").write_text("from Scripts.Engine import game\n")
    assert layers.Violations(layers.Graph(str(copy)))[0] == ["newthing"]
