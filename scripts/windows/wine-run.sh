#!/usr/bin/env bash
# Runs a Windows program of the build under Wine, the way the Windows build's
# tests need it (CMake's CMAKE_CROSSCOMPILING_EMULATOR, set in
# cmake/Windows.cmake): in the build's own WINEPREFIX, made on first use, on
# an X server of its own (Xvfb, so no test meets the user's desktop), with
# Wine's own chatter and its Mono and Gecko installers off. The program's
# standard streams and exit status are passed through.
# Usage: scripts/windows/wine-run.sh --prefix DIR PROGRAM.exe [ARGS...]
set -euo pipefail

if [[ "${1:-}" != --prefix || $# -lt 3 ]]; then
    echo "usage: $0 --prefix DIR PROGRAM.exe [ARGS...]" >&2
    exit 2
fi
prefix="$2"
shift 2

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$here/wine-prefix.sh" "$prefix"

export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

scratch="$(mktemp -d)"
cleanup() {
    [[ -n "${server:-}" ]] && kill "$server" 2> /dev/null && wait "$server" 2> /dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT

# The server writes its display number once it accepts connections.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 -noreset 3> "$scratch/display" 2> "$scratch/xvfb.log" &
server=$!
for _ in $(seq 100); do
    [[ -s "$scratch/display" ]] && break
    kill -0 "$server" 2> /dev/null || { cat "$scratch/xvfb.log" >&2; exit 1; }
    sleep 0.05
done
[[ -s "$scratch/display" ]] || { echo "Xvfb gave no display number within 5 s" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$scratch/display")"
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

status=0
wine "$@" || status=$?
exit "$status"
