#!/usr/bin/env bash
# Installs into scratch DESTDIRs, once at the prefix chosen when configuring and
# once at one given to the install itself, and checks that exactly the expected
# files land under each, with the expected modes.
# Usage: install-layout.sh BUILD_DIR CONFIGURED_PREFIX APP_ID ICON_SIZES
# ICON_SIZES: the PNG sizes the build installs, one argument, blank-separated.
set -euo pipefail

build="$1"
configured_prefix="$2"
app_id="$3"
read -r -a icon_sizes <<< "$4"
(( ${#icon_sizes[@]} > 0 )) || { echo "no icon sizes given" >&2; exit 2; }

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

expected_files()
{
    local prefix="${1#/}"
    echo "755 $prefix/bin/talvorin"
    echo "644 $prefix/share/applications/$app_id.desktop"
    echo "644 $prefix/share/metainfo/$app_id.metainfo.xml"
    echo "644 $prefix/share/icons/hicolor/scalable/apps/$app_id.svg"
    for size in "${icon_sizes[@]}"; do
        echo "644 $prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
    done
    echo "644 $prefix/share/man/man1/talvorin.1.gz"
    echo "644 $prefix/share/doc/talvorin/copyright"
}

check_install()
{
    local name="$1" prefix="$2"
    shift 2
    local destdir="$scratch/$name"

    DESTDIR="$destdir" cmake --install "$build" "$@" >"$scratch/$name.log"

    if ! diff -u <(expected_files "$prefix" | sort -k2) \
                 <(cd "$destdir" && find . \( -type f -o -type l \) -printf '%m %P\n' | sort -k2); then
        echo "FAIL: $name: the installed files differ from the expected ones (- expected, + installed)"
        exit 1
    fi

    # The data files must not depend on where the build ran: a copied path
    # would break every install but this machine's.
    if grep -rlF -e "$build" -e "$(cd "$build" && pwd -P)" "$destdir/${prefix#/}/share"; then
        echo "FAIL: $name: installed data files name the build directory"
        exit 1
    fi

    echo "ok: $name: $(expected_files "$prefix" | wc -l) files under $prefix"
}

check_install configured "$configured_prefix"
check_install given-prefix /opt/talvorin --prefix /opt/talvorin
