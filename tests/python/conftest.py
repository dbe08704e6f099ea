"""Every Python test runs headless, with the built engine module tree on the path.

The build folder comes from KAVORIN_BUILD (default: <repository>/build); its python/ folder
holds _Kavorin and the generated Scripts.Engine.Kavorin, python-test/ the binding toolkit's test
module. The script sources (scripts/) and the toolchain (tools/) are importable too.
"""
import os
import sys

os.environ.setdefault("SDL_VIDEODRIVER", "offscreen")
os.environ.setdefault("ALSOFT_DRIVERS", "null")
os.environ.setdefault("KAVORIN_HEADLESS_BOXES", "1")

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.path.abspath(os.environ.get("KAVORIN_BUILD", os.path.join(ROOT, "build")))
PYTHON_TREE = os.path.join(BUILD, "python")
PYTHON_TEST_TREE = os.path.join(BUILD, "python-test")

for path in reversed((PYTHON_TREE, PYTHON_TEST_TREE, os.path.join(ROOT, "scripts"),
                      os.path.join(ROOT, "tools"))):
    if path not in sys.path:
        sys.path.insert(0, path)
