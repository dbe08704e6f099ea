"""Where the music tests find the checkout and the build, and the lengths of the recorded
lines that show which recording played."""
import os

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
BUILD = os.path.abspath(os.environ.get("KAVORIN_BUILD", os.path.join(ROOT, "build")))
QUARLO_HELLO_MS = 400
JESSICA_HELLO_MS = 1200
