"""Every scene description in the repository has its renders committed beside it, each rendered
from the description as it is now (its hash matches): nobody forgets to run `kavtool render`
after changing a scene, and building never renders."""
import glob
import os

import pytest

from kavtools.scene import description, render

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
SCENES = sorted(glob.glob(os.path.join(ROOT, "game", "**", "*.scene"), recursive=True)
                + glob.glob(os.path.join(ROOT, "tests", "**", "*.renders"), recursive=True))


def _scene_paths():
    paths = []
    for p in SCENES:
        paths.append(p[:-len(".renders")] + ".scene" if p.endswith(".renders") else p)
    return sorted(set(paths))


def test_the_showcase_is_among_the_scenes():
    assert os.path.join(ROOT, "game", "location", "showcase.scene") in _scene_paths()


@pytest.mark.parametrize("path", _scene_paths(), ids=lambda p: os.path.relpath(p, ROOT))
def test_every_committed_render_matches_its_description(path):
    scene = description.parse(path)
    plan = render.Plan(scene)
    assert plan.stale() == [], "run kavtool render %s" % os.path.relpath(path, ROOT)
    # No picture is left over from a camera, time or hotspot that is gone.
    stored = set(os.listdir(plan.folder)) - {render.HASHES}
    assert stored == set(plan.expected()), stored ^ set(plan.expected())
