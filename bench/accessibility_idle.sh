#!/usr/bin/env bash
# The idle cost of the accessibility bridge: two builds of the clock side by
# side (say, one from before the bridge and one with it) on a private Xvfb
# with openbox and a session bus, measured by idle_meter.py in three settings:
# no accessibility bus, the bus switched on with no reader, and Orca running
# (speech-dispatcher's dummy module, no sound). Usage:
#   bench/accessibility_idle.sh BEFORE_BINARY AFTER_BINARY [SECONDS]
set -euo pipefail

before="$1"
after="$2"
seconds="${3:-30}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

home="$(mktemp -d /tmp/talvorin-a11y-bench-XXXXXX)"
pids=()
cleanup()
{
    for pid in "${pids[@]}"; do
        kill "$pid" 2> /dev/null || true
    done
    # Orca's speech-dispatcher leaves Orca's process group as it starts; it
    # is this run's by its pid file, in this run's runtime folder.
    local speech="$home/run/speech-dispatcher/pid/speech-dispatcher.pid"
    if [[ -s "$speech" ]]; then
        kill "$(cat "$speech")" 2> /dev/null || true
    fi
    rm -rf "$home"
}
trap cleanup EXIT

mkdir -p "$home/run" "$home/config/speech-dispatcher"
chmod 700 "$home/run"
printf 'AddModule "dummy" "sd_dummy" ""\nDefaultModule dummy\nAudioOutputMethod "libao"\n' > "$home/config/speech-dispatcher/speechd.conf"
export HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_CONFIG_HOME="$home/config" GSETTINGS_BACKEND=memory
export DBUS_SESSION_BUS_ADDRESS="unix:path=$home/run/bus"
unset AT_SPI_BUS_ADDRESS NO_AT_BRIDGE

start()
{
    "$@" > /dev/null 2>&1 &
    pids+=($!)
}

# Xvfb picks a free display and writes its number to the file.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> "$home/display" > /dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    [[ -s "$home/display" ]] && break
    sleep 0.1
done
export DISPLAY=":$(cat "$home/display")"
start dbus-daemon --session --nofork --nopidfile --address="$DBUS_SESSION_BUS_ADDRESS"
sleep 1
start openbox --sm-disable
sleep 1

measure()
{
    local state="$1"
    start "$before"
    local first=$!
    start "$after"
    local second=$!
    sleep 5
    echo "== $state"
    # The focused clock pays the framework's focus poll's round trip (a
    # wake-up every two seconds), with a reader or without one; which of the
    # two the window manager focuses varies from run to run.
    local active owner
    active="$(xprop -root _NET_ACTIVE_WINDOW 2> /dev/null | sed -n 's/.*# \(0x[0-9a-f]*\).*/\1/p' || true)"
    owner="$( [[ -n "$active" ]] && xprop -id "$active" _NET_WM_PID 2> /dev/null | sed -n 's/.* = //p' || true)"
    case "$owner" in
        "$first") echo "focused: before" ;;
        "$second") echo "focused: after" ;;
        *) echo "focused: neither" ;;
    esac
    /usr/bin/python3 "$here/idle_meter.py" --state "$state" "$seconds" 10 before="$first" after="$second"
    kill "$first" "$second"
    sleep 1
}

measure "no accessibility bus"

start /usr/libexec/at-spi-bus-launcher --launch-immediately
sleep 1
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:IsEnabled variant:boolean:true > /dev/null
measure "accessibility bus, no reader"

# Orca 43 refuses to start while any process of the user is named orca (its
# check is "pgrep -u UID -x orca"), whichever desktop that Orca reads. Its
# pgrep here answers only for Orcas on this run's session bus, so that a
# developer's own Orca, or another run's, does not stop this one.
mkdir -p "$home/bin"
cat > "$home/bin/pgrep" << 'END'
#!/bin/sh
for pid in $(/usr/bin/pgrep "$@"); do
    if tr '\0' '\n' < /proc/$pid/environ 2> /dev/null | grep -qxF "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS"; then
        echo "$pid"
    fi
done
END
chmod +x "$home/bin/pgrep"
PATH="$home/bin:$PATH" orca > "$home/orca.log" 2>&1 &
orca=$!
pids+=($orca)

# Measured only once Orca listens to the keyboard on this desktop's bus (its
# keystroke listeners are the last thing it registers as it starts): a
# figure for "Orca running" without it would be one for no reader.
address="$(dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
    | sed -n 's/^ *string "\(.*\)"$/\1/p')"
listening()
{
    gdbus call --address "$address" --dest org.a11y.atspi.Registry \
        --object-path /org/a11y/atspi/registry/deviceeventcontroller \
        --method org.a11y.atspi.DeviceEventController.GetKeystrokeListeners 2> /dev/null | grep -q "'/org/a11y"
}
for _ in $(seq 300); do
    listening && break
    kill -0 "$orca" 2> /dev/null || break
    sleep 0.1
done
if ! listening; then
    echo "accessibility_idle.sh: Orca is not listening on this desktop; its last words:" >&2
    tail -5 "$home/orca.log" >&2
    exit 1
fi
measure "Orca running"
if ! kill -0 "$orca" 2> /dev/null; then
    echo "accessibility_idle.sh: Orca ended while it was being measured" >&2
    exit 1
fi
