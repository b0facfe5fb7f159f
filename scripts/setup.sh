#!/bin/sh
# Installs every Debian package that building, testing and running Vandrel needs.
# Does nothing when they are all present.
set -e
PKGS="build-essential cmake pkg-config ccache
libglfw3-dev libimgui-dev libgl-dev libgl1-mesa-dri xvfb xauth x11-apps x11-utils
libsdl2-dev libasound2-dev librtmidi-dev libjack-jackd2-dev
libsndfile1-dev libmpg123-dev libvorbis-dev libogg-dev libflac-dev libmp3lame-dev libsoxr-dev libstb-dev librubberband-dev
fonts-unifont
libgtest-dev libgmock-dev libbenchmark-dev
clang libclang-rt-14-dev
flac lame vorbis-tools ffmpeg imagemagick zip unzip timgm6mb-soundfont fluidsynth time
xdotool zlib1g-dev desktop-file-utils libxml2-utils jackd2 libasound2-plugins"
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
