#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need.
# Idempotent: does nothing when every package is already installed.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libblkid-dev libasound2-dev
  libtag1-dev libmpg123-dev
  lame twolame ffmpeg sox python3 python3-mutagen id3v2 eyed3 mpg123 ccache
  # Programs and engines: Qt 6 Widgets/D-Bus/Test, FFmpeg libraries, libopenmpt,
  # GStreamer, mpv, libcurl, libmp3lame.
  qt6-base-dev qt6-qpa-plugins libgl-dev fonts-dejavu-core
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev libopenmpt-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base
  gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly gstreamer1.0-libav mpv
  libcurl4-openssl-dev libmp3lame-dev
  # Desktop integration and the display-less GUI runs.
  xvfb xauth dbus playerctl shared-mime-info desktop-file-utils stress
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installiere: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
