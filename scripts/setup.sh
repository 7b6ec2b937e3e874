#!/usr/bin/env bash
# Installs the Debian packages that building and testing Keyprism need, only those that are
# missing, so a machine that has them all is done in a moment.
# Usage: scripts/setup.sh
set -euo pipefail

packages=(
    # compilers and build tools; clang and its runtime are for the fuzz targets
    cmake ninja-build g++ ccache pkg-config clang libclang-rt-14-dev
    # the formatter that the test command checks every C++ file against
    clang-format-14
    # what JUCE's modules link on Linux
    libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev
    libxinerama-dev libxcursor-dev libxext-dev libpng-dev libjpeg-dev zlib1g-dev
    # the XML parser that reads saved states
    libexpat1-dev
    # fetching and unpacking the JUCE and VST3 SDK source packages
    dpkg-dev patch xz-utils ca-certificates debian-archive-keyring
    # a display for the editor tests, and a font for its text
    xvfb xauth x11-apps fonts-dejavu-core
    # the chord corpus's scorer and its piano song generator
    python3
    # test and benchmark frameworks
    libgtest-dev libgmock-dev libbenchmark-dev
    # lv2info, which reads the LV2 bundle as the LV2 hosts' own library (lilv) does
    lilv-utils
    # the renderer's video encoder (the ffmpeg program, fed through a pipe) and ffprobe for its tests
    ffmpeg
    # the Windows package (scripts/package.sh) and reading it back
    zip unzip
)

# One dpkg-query for all of them; a package dpkg has never heard of is simply not listed.
installed=" $({ dpkg-query -W -f='${db:Status-Status}:${Package} ' "${packages[@]}" 2> /dev/null || true; } \
              | tr ' ' '\n' | sed -n 's/^installed://p' | tr '\n' ' ') "
missing=()
for package in "${packages[@]}"; do
    [[ $installed == *" $package "* ]] || missing+=("$package")
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "setup: all ${#packages[@]} packages are installed"
    exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo > /dev/null || { echo "setup: missing ${missing[*]}; run as root to install them" >&2; exit 1; }
    as_root=(sudo)
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive

# A fresh CI machine may meet a mirror that is being updated; one retry covers that.
"${as_root[@]}" apt-get -q update || { sleep 10; "${as_root[@]}" apt-get -q update; }
"${as_root[@]}" apt-get -q install -y --no-install-recommends "${missing[@]}"
