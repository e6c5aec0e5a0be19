#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests and runs with, when any is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev
  qt6-base-dev libxcb1-dev fonts-liberation
  libsdl2-dev libpulse-dev pulseaudio timgm6mb-soundfont musescore-general-soundfont-small
  libfluidsynth-dev libsndfile1-dev libsamplerate0-dev fluidsynth vorbis-tools lame parallel
  dpkg-dev desktop-file-utils appstream lintian
  qt6-wayland
  mpg123 sox libasound2-plugins pulseaudio-utils
  clang-format clang-tidy
  qt6ct xvfb xauth openbox metacity x11-utils
  dbus at-spi2-core libglib2.0-bin
  chromium firefox-esr python3
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
"${sudo[@]}" apt-get update
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
