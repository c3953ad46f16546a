#!/usr/bin/env bash
# Builds the image and compression libraries Debian's JUCE links against
# (its juce_core.h turns the bundled copies off) for Windows, as static
# libraries under DIR/prefix. zlib is Debian's libz-mingw-w64-dev; libpng and
# libjpeg-turbo have no MinGW package, so their Debian source packages are
# fetched through an apt configuration of our own under DIR/apt (the machine's
# own sources and lists are left alone) and cross-built. Skipped when DIR
# already holds both. Usage: scripts/windows/libraries.sh DIR
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
dir="$(mkdir -p "$1" && cd "$1" && pwd)"
prefix="$dir/prefix"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
trap 'echo "Building the image libraries for Windows failed: the logs are in $dir" >&2' ERR

if [[ -f "$prefix/lib/libpng16.a" && -f "$prefix/lib/libjpeg.a" && -f "$prefix/lib/libz.a" ]] && grep -q TALVORIN "$prefix/include/jconfig.h"; then
    exit 0
fi

# What the image libraries build against: zlib for Windows. The cross
# toolchain looks in its root only, so the prefix holds a copy of zlib's
# headers and library beside ours.
mkdir -p "$prefix/include" "$prefix/lib"
cp /usr/x86_64-w64-mingw32/include/zlib.h /usr/x86_64-w64-mingw32/include/zconf.h "$prefix/include/"
cp /usr/x86_64-w64-mingw32/lib/libz.a "$prefix/lib/"

apt_dir="$dir/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d"
cat > "$apt_dir/sources.list" <<SOURCES
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main
SOURCES

apt_options=(
    -o Dir::Etc::SourceList="$apt_dir/sources.list"
    -o Dir::Etc::SourceParts="$apt_dir/sources.list.d"
    -o Dir::State::Lists="$apt_dir/lists"
    -o Dir::Cache="$apt_dir/cache"
    -o APT::Sandbox::User="$(id -un)"
)

sources="$dir/sources"
mkdir -p "$sources"

if ! compgen -G "$sources/libpng1.6-*/CMakeLists.txt" > /dev/null \
    || ! compgen -G "$sources/libjpeg-turbo-*/CMakeLists.txt" > /dev/null; then
    apt-get "${apt_options[@]}" update -qq > "$dir/sources.log" 2>&1 || { cat "$dir/sources.log" >&2; exit 1; }
    (cd "$sources" && apt-get "${apt_options[@]}" source -qq libpng1.6 libjpeg-turbo) >> "$dir/sources.log" 2>&1 \
        || { cat "$dir/sources.log" >&2; exit 1; }
fi

png_source="$(compgen -G "$sources/libpng1.6-*/CMakeLists.txt" | head -n 1 | xargs dirname)"
jpeg_source="$(compgen -G "$sources/libjpeg-turbo-*/CMakeLists.txt" | head -n 1 | xargs dirname)"

cross=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
       -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix"
       -DCMAKE_FIND_ROOT_PATH="$prefix")

cmake -S "$png_source" -B "$dir/build-libpng" "${cross[@]}" \
    -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a" > "$dir/libpng.log" 2>&1
cmake --build "$dir/build-libpng" --parallel "$(nproc)" >> "$dir/libpng.log" 2>&1
cmake --install "$dir/build-libpng" >> "$dir/libpng.log" 2>&1

cmake -S "$jpeg_source" -B "$dir/build-libjpeg" "${cross[@]}" \
    -DENABLE_SHARED=OFF -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF > "$dir/libjpeg.log" 2>&1
cmake --build "$dir/build-libjpeg" --parallel "$(nproc)" >> "$dir/libjpeg.log" 2>&1
cmake --install "$dir/build-libjpeg" >> "$dir/libjpeg.log" 2>&1
# The framework's JPEG code reads the library's internals (JPEG_INTERNALS), as
# Debian's libjpeg62-turbo-dev allows by installing jpegint.h.
cp "$jpeg_source/jpegint.h" "$prefix/include/"

# libjpeg-turbo's jconfig.h for Windows leaves `boolean` to rpcndr.h when that
# came first; the framework includes jpeglib.h inside a namespace of its own
# after <windows.h> and names jpeglibNamespace::boolean, which then does not
# exist. Our installed copy declares it whatever came before (the same type as
# rpcndr.h's, so both can be seen together).
sed -i 's|^#ifndef __RPCNDR_H__.*$|#if 1 /* TALVORIN: always, see scripts/windows/libraries.sh */|' "$prefix/include/jconfig.h"
