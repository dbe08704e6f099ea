#!/bin/sh
# Sets up what is missing, builds, and runs the game.
set -e
cd "$(dirname "$0")"
./setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
exec ./build/launcher/kavorin-window "$@"
