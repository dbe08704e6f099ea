#!/bin/sh
# Sets up what is missing, builds, and runs every test headless (no X server, no sound card).
set -e
cd "$(dirname "$0")"
./setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
export SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null KAVORIN_HEADLESS_BOXES=1
ctest --test-dir build --output-on-failure -j2
if [ -d tests/python ]; then
  KAVORIN_BUILD="$PWD/build" /usr/bin/python3 -m pytest -q -p no:cacheprovider tests/python
fi
# The file parsers under libFuzzer (a separate clang build in build-fuzz): a fixed number of
# inputs from a fixed seed, so every run tries the same inputs.
KAVORIN_FUZZ_RUNS=3000 fuzz/run_fuzzers.sh
