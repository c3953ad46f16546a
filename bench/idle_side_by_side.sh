#!/usr/bin/env bash
# Idle wake-ups and memory of two builds of the clock side by side with
# xclock and the bare JUCE window, in one private Xvfb with openbox and picom,
# in two settings one after the other: no session bus at all, then a session
# bus with a registrar that takes the windows' menus (the stand-in of
# tests/support) and the accessibility bus switched on. Each setting measures
# the four at once with idle_meter.py after a warm-up. Usage:
#   bench/idle_side_by_side.sh BEFORE AFTER BARE REGISTRAR [SECONDS [WARM_UP]]
# (BEFORE and AFTER are talvorin binaries; BARE the bench's bare window;
# REGISTRAR the built talvorin_stand_in_registrar.)
set -euo pipefail

before="$1"
after="$2"
bare="$3"
registrar="$4"
seconds="${5:-60}"
warm_up="${6:-10}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

home="$(mktemp -d /tmp/talvorin-idle-XXXXXX)"
pids=()
cleanup()
{
    for pid in "${pids[@]}"; do
        kill "$pid" 2> /dev/null || true
    done
    wait 2> /dev/null || true
    rm -rf "$home"
}
trap cleanup EXIT

start()
{
    "$@" > /dev/null 2>&1 &
    pids+=($!)
}

mkdir -p "$home/run"
chmod 700 "$home/run"
export HOME="$home" GSETTINGS_BACKEND=memory
unset DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR AT_SPI_BUS_ADDRESS NO_AT_BRIDGE

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$home/display" > /dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    [[ -s "$home/display" ]] && break
    sleep 0.1
done
export DISPLAY=":$(cat "$home/display")"
start openbox --sm-disable
start picom --backend xrender
sleep 1

measure()
{
    local state="$1"
    local first=${#pids[@]}
    start "$before"
    local before_pid=$!
    start "$after"
    local after_pid=$!
    start xclock -digital -update 1
    local xclock_pid=$!
    start "$bare" 420 600 402 152
    local bare_pid=$!
    sleep "$warm_up"
    echo "== $state"
    python3 "$here/idle_meter.py" --state "$state" "$seconds" 6 \
        after="$after_pid" before="$before_pid" xclock="$xclock_pid" bare="$bare_pid"
    kill "$before_pid" "$after_pid" "$xclock_pid" "$bare_pid"
    wait "$before_pid" "$after_pid" "$xclock_pid" "$bare_pid" 2> /dev/null || true
    pids=("${pids[@]:0:$first}")
    sleep 1
}

measure "no session bus"

export XDG_RUNTIME_DIR="$home/run"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$home/run/bus"
start dbus-daemon --session --nofork --nopidfile --address="$DBUS_SESSION_BUS_ADDRESS"
sleep 1
start "$registrar" accept
start /usr/libexec/at-spi-bus-launcher --launch-immediately
sleep 1
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:IsEnabled variant:boolean:true > /dev/null
measure "session bus, registrar, accessibility bus"
