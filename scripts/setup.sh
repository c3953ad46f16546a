#!/usr/bin/env bash
# Installs whatever of TALVORIN's build, run and test needs is missing, from
# Debian's packages. Usage: scripts/setup.sh [run|test|bench]
set -euo pipefail

purpose="${1:-run}"

packages=(
    # building
    cmake g++ make pkg-config
    juce-modules-source
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
    libfreetype-dev libfontconfig1-dev libpng-dev libjpeg-dev
    # running: the free OCR-A face the clock is drawn in
    fonts-ocr-a
)


if [[ "$purpose" == "test" || "$purpose" == "bench" ]]; then
    packages+=(
        libgtest-dev libbenchmark-dev clang-format python3
        xvfb openbox picom xdotool x11-utils x11-xserver-utils imagemagick
        # the desktop entry, metainfo, icons and Debian package
        desktop-file-utils appstream dpkg-dev librsvg2-bin binutils
        faketime wmctrl python3
    )
fi

if [[ "$purpose" == "bench" ]]; then
    # xclock is the benchmarks' reference clock; python3 reads /proc for them.
    packages+=(x11-apps python3)
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if (( ${#missing[@]} == 0 )); then
    exit 0
fi

echo "Installing: ${missing[*]}"

sudo=()
if [[ "$(id -u)" != 0 ]]; then
    sudo=(sudo)
fi

export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
