#!/bin/sh
# Sets up what is missing, builds, lays out the game folder (the launcher and its data) in
# build/install, and starts the game from it. Close the window or press Escape to quit.
set -e
cd "$(dirname "$0")"
./setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
cmake --install build --prefix build/install >/dev/null
exec ./build/install/kavorin "$@"
