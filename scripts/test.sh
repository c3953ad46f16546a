#!/usr/bin/env bash
# Sets up what is missing, builds TALVORIN with its tests and runs every test.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TALVORIN_BUILD_DIR:-$root/build-test}"

"$root/scripts/setup.sh" test

"$root/scripts/check-format.sh"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVORIN_BUILD_TESTS=ON -DTALVORIN_BUILD_BENCHMARKS=ON -DTALVORIN_WERROR=ON
# The benchmarks are built, so that they keep compiling, but not run: their
# figures come from scripts/bench.sh.
cmake --build "$build" --parallel "$(nproc)"

ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
