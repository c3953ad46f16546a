#!/usr/bin/env bash
# Builds TALVORIN for Windows on this Debian machine: installs whatever is
# missing (scripts/setup.sh windows), cross-builds the image libraries once
# (kept in DIR/libraries), then the .exe, the .zip and the installer into DIR
# (build-windows/ by default), and says where they are.
# Usage: scripts/build-windows.sh [DIR]
# TALVORIN_BUILD_TESTS=ON builds the Windows unit tests too (scripts/test.sh).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="$(mkdir -p "${1:-$root/build-windows}" && cd "${1:-$root/build-windows}" && pwd)"

"$root/scripts/setup.sh" windows

"$root/scripts/windows/libraries.sh" "$dir/libraries"

# Debian's framework: its CMake package lives under the machine's own
# architecture, which a cross build does not search by itself.
juce_config="$(compgen -G "/usr/lib/*/cmake/JUCE-*/JUCEConfig.cmake" | head -n 1)"

cmake -S "$root" -B "$dir" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DJUCE_DIR="$(dirname "$juce_config")" \
    -DTALVORIN_WINDOWS_LIBRARIES="$dir/libraries/prefix" \
    -DTALVORIN_BUILD_TESTS="${TALVORIN_BUILD_TESTS:-OFF}" \
    -DTALVORIN_WERROR=ON > "$dir/build.log" 2>&1 \
    && cmake --build "$dir" --parallel "$(nproc)" >> "$dir/build.log" 2>&1 \
    || { tail -n 40 "$dir/build.log" >&2; echo "The Windows build failed: $dir/build.log" >&2; exit 1; }

version="$(sed -n 's/^project (TALVORIN VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
cat >&2 <<WHERE
Built for Windows (the build's output is in $dir/build.log):
  the program:   $dir/talvorin_artefacts/Release/talvorin.exe
  the installer: $dir/TALVORIN-$version-setup.exe
  the .zip:      $dir/TALVORIN-$version-windows.zip
Under Wine: wine $dir/talvorin_artefacts/Release/talvorin.exe
WHERE
