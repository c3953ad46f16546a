#!/usr/bin/env bash
# Sets up what is missing, builds TALVORIN's benchmarks and runs them all in a
# private Xvfb with openbox: idle cost, start-up and display lag side by side
# with a bare JUCE window and xclock, the answer to a click on a menu and to a
# restore from minimised, and the cost while the pointer moves over the window,
# then paint and tick costs.
# Last, the idle figures again with a session bus, the menus' registrar and the
# accessibility bus, beside the same without any bus (bench/idle_side_by_side.sh);
# TALVORIN_BEFORE names another build of talvorin to measure beside this one there.
# Usage: scripts/bench.sh [IDLE_SECONDS [LAG_SECONDS [STARTUP_RUNS [TRIES [WIGGLE_SECONDS]]]]]
# (defaults 60, 60, 11, 9 and 6; the whole run takes about eight minutes, the
# interaction figures about one of them)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TALVORIN_BUILD_DIR:-$root/build-bench}"
idle_seconds="${1:-60}"
lag_seconds="${2:-60}"
startup_runs="${3:-11}"
tries="${4:-9}"
wiggle_seconds="${5:-6}"
warm_up_seconds=10

"$root/scripts/setup.sh" bench

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTALVORIN_BUILD_TESTS=ON -DTALVORIN_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)" \
    --target talvorin talvorin_bare_window talvorin_paint_bench talvorin_lag_probe talvorin_startup_probe talvorin_interaction_probe \
             talvorin_stand_in_registrar >/dev/null

talvorin="$build/talvorin_artefacts/Release/talvorin"
bare="$build/bench/talvorin_bare_window_artefacts/Release/talvorin_bare_window"
probes="$build/bench"

pids=()
cleanup()
{
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
}
trap cleanup EXIT

# A private server on a free display number, with a black root so that an
# unpainted window is one flat colour.
display_file="$(mktemp)"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -br -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 200); do
    [[ -s "$display_file" ]] && break
    sleep 0.05
done
display_number="$(head -1 "$display_file")"
rm -f "$display_file"
export DISPLAY=":$display_number"

openbox >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break
    sleep 0.1
done

window_of()
{
    local name="$1"
    for _ in $(seq 200); do
        if id=$(xdotool search --onlyvisible --name "^$name\$" 2>/dev/null | head -1) && [[ -n "$id" ]]; then
            echo "$id"
            return
        fi
        sleep 0.05
    done
    echo "no window named '$name'" >&2
    exit 1
}

echo "== machine"
echo "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs), $(nproc) CPUs, $(uname -sr)"
echo "Xvfb $(dpkg-query -W -f='${Version}' xvfb), openbox $(openbox --version | head -1 | awk '{ print $2 }'), JUCE $(dpkg-query -W -f='${Version}' juce-modules-source), load $(cut -d' ' -f1-3 /proc/loadavg)"

echo
echo "== start-up: exec to window mapped and first painted ($startup_runs runs each, first one discarded)"
for program in talvorin bare xclock; do
    case "$program" in
        talvorin) command=("$talvorin") ;;
        bare) command=("$bare") ;;
        xclock) command=(xclock -digital -update 1) ;;
    esac
    echo "-- $program"
    "$probes/talvorin_startup_probe" 1 "${command[@]}" >/dev/null
    "$probes/talvorin_startup_probe" "$startup_runs" "${command[@]}" | tail -1
done

"$talvorin" >/dev/null &
pids+=($!)
talvorin_pid=$!
talvorin_window=$(window_of "TALVORIN ")
read -r width height < <(xwininfo -id "$talvorin_window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }')

"$bare" 0 620 "$width" "$height" &
pids+=($!)
bare_pid=$!
bare_window=$(window_of "Bare JUCE window")

xclock -digital -update 1 -geometry +0+0 &
pids+=($!)
xclock_pid=$!
xclock_window=$(window_of "xclock")

echo
echo "== idle: the three at once, ${width}x${height} JUCE windows, after ${warm_up_seconds} s of warm-up, over ${idle_seconds} s"
sleep "$warm_up_seconds"
python3 "$root/bench/idle_meter.py" "$idle_seconds" 6 talvorin="$talvorin_pid" bare="$bare_pid" xclock="$xclock_pid"

echo
echo "== display lag: change of the shown second after the whole second, over ${lag_seconds} s"
"$probes/talvorin_lag_probe" "$lag_seconds" talvorin="$talvorin_window" xclock="$xclock_window"

# Each try starts from a window left alone for 1.5 s, past the second for which
# input keeps it busy; the figures are the way out of the idle state. xclock,
# with no menus and no framework, sits these out.
# The face: below a 1-pixel border, the 26-pixel title bar and the 24-pixel menu bar.
face="1,51,$(( width - 2 )),$(( height - 52 ))"
read -r pointer_x pointer_y < <(xdotool getmouselocation | sed 's/x:\([0-9]*\) y:\([0-9]*\).*/\1 \2/')
echo
echo "== interaction: from idle to the answer on screen, $tries tries each (face only for talvorin, the whole window for bare)"
"$probes/talvorin_interaction_probe" menu "$tries" talvorin="$talvorin_window" | grep -v '^try ' || true
"$probes/talvorin_interaction_probe" restore "$tries" talvorin="$talvorin_window,$face" | grep -v '^try ' || true
"$probes/talvorin_interaction_probe" restore "$tries" bare="$bare_window" | grep -v '^try ' || true

# One pointer, so one window at a time; the meter starts once the pointer has
# been moving for a second and stops before it does.
interactive_cost()
{
    local window="$1"
    shift
    "$probes/talvorin_interaction_probe" wiggle "$(( wiggle_seconds + 1 )).5" "$window" >/dev/null &
    local wiggler=$!
    sleep 1
    python3 "$root/bench/idle_meter.py" --state interactive "$@"
    wait "$wiggler"
}

echo
echo "== interactive: the pointer circling over each JUCE window in turn, over ${wiggle_seconds} s each"
bare_figures="$(mktemp)"
interactive_cost "$bare_window" --save "$bare_figures" "$wiggle_seconds" 6 bare="$bare_pid" >/dev/null
interactive_cost "$talvorin_window" --with "$bare_figures" "$wiggle_seconds" 6 talvorin="$talvorin_pid"
rm -f "$bare_figures"
xdotool mousemove "$pointer_x" "$pointer_y"

kill "$talvorin_pid" "$bare_pid" "$xclock_pid"

# What the framework's idle floor is made of: bare windows whose peers are told
# different display refresh rates (-1 stops the vblank timer, and with it every
# repaint that is not forced: such a window never paints).
floor_seconds=$(( idle_seconds / 2 ))
echo
echo "== the floor: bare windows told a display refresh rate of N Hz, at once, over ${floor_seconds} s"
floor=()
y=0
for hz in 100 60 30 10 1 -1; do
    "$bare" 420 "$y" "$width" "$height" "$hz" >/dev/null 2>&1 &
    pids+=($!)
    floor+=("${hz}Hz=$!")
    y=$(( y + height + 8 ))
done
sleep "$warm_up_seconds"
python3 "$root/bench/idle_meter.py" --no-ratios "$floor_seconds" 6 "${floor[@]}"
for entry in "${floor[@]}"; do
    kill "${entry#*=}"
done

echo
echo "== paint and tick (Google Benchmark, medians of 9 repetitions)"
"$probes/talvorin_paint_bench" 2>&1 | grep -E '^(Benchmark|-+$)|_median' || true

echo
echo "== idle with no session bus, then with a bus, a registrar and the accessibility bus, over ${idle_seconds} s each"
"$root/bench/idle_side_by_side.sh" "${TALVORIN_BEFORE:-$talvorin}" "$talvorin" "$bare" \
    "$build/tests/talvorin_stand_in_registrar" "$idle_seconds" "$warm_up_seconds"
