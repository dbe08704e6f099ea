#!/bin/sh
# Installs the Debian packages the build, the game and the tests need, when any is missing.
set -e
PACKAGES="build-essential cmake pkg-config git
 libsdl2-dev libepoxy-dev libgl1-mesa-dri libstb-dev
 libfreetype-dev libfontconfig-dev fonts-liberation fonts-dejavu-core
 libopenal-dev libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
 zlib1g-dev libminizip-dev libogg-dev libvorbis-dev libspeex-dev
 python3-dev python3-greenlet python3-pytest python3-pil python3-numpy
 libgtest-dev libgmock-dev libbenchmark-dev
 ffmpeg sox vorbis-tools speex espeak-ng
 fluidsynth fluid-soundfont-gm python3-mido flite festival festvox-kallpc16k festvox-italp16k festvox-itapc16k blender
 clang libclang-rt-14-dev
 assimp-testmodels"
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
fi
