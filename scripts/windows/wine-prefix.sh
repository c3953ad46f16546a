#!/usr/bin/env bash
# Makes a Wine prefix (a fresh C: drive and registry) at DIR unless one is
# there, quietly and without Wine's Mono and Gecko installers; several callers
# at once wait for the first. Usage: scripts/windows/wine-prefix.sh DIR
set -euo pipefail

prefix="$1"
if [[ -f "$prefix/system.reg" ]]; then
    exit 0
fi

mkdir -p "$(dirname "$prefix")"
exec 9> "$prefix.lock"
flock 9
if [[ ! -f "$prefix/system.reg" ]]; then
    # No display: wineboot needs none, and none of its dialogs can show.
    env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
        wine wineboot --init > "$prefix.log" 2>&1
    WINEPREFIX="$prefix" wineserver --wait
fi
