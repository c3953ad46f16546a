#!/usr/bin/env bash
# Sets up what is missing, builds TALVORIN and starts it.
#
# Standard output is the clock's alone (its log lines); what the set-up says
# goes to standard error, and CMake's own output to build.log in the build
# tree, shown only when the build fails.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TALVORIN_BUILD_DIR:-$root/build}"
app="$build/talvorin_artefacts/Release/talvorin"
log="$build/build.log"

"$root/scripts/setup.sh" run >&2

mkdir -p "$build"
echo "Building TALVORIN in $build (CMake's output: $log)..." >&2
if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTALVORIN_BUILD_TESTS=OFF \
        && cmake --build "$build" --parallel "$(nproc)" --target talvorin; } >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "The build failed; the whole of CMake's output is in $log" >&2
    exit 1
fi

echo "Starting $app; quit with Ctrl+Q in its window, its TALVORIN menu, or Ctrl+C here." >&2
exec "$app" "$@"
