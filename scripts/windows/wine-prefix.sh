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
    # Wine takes the focus the window manager offers a window (WM_TAKE_FOCUS)
    # also for a menu's window, which moves Windows' foreground off the
    # clock's, and the framework closes a menu as soon as its program is not
    # in front: under openbox every menu closed as it opened. Without the
    # protocol, focus follows the clicks and keys as on Windows.
    WINEPREFIX="$prefix" WINEDEBUG=-all wine reg add 'HKCU\Software\Wine\X11 Driver' /v UseTakeFocus /d N /f \
        >> "$prefix.log" 2>&1
    WINEPREFIX="$prefix" wineserver --wait
fi
