#!/usr/bin/env bash
# Sets up what is missing, builds TALVORIN and starts it.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TALVORIN_BUILD_DIR:-$root/build}"

"$root/scripts/setup.sh" run
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTALVORIN_BUILD_TESTS=OFF
cmake --build "$build" --parallel "$(nproc)" --target talvorin

exec "$build/talvorin_artefacts/Release/talvorin" "$@"
