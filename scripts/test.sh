#!/usr/bin/env bash
# Sets up what is missing, builds TALVORIN with its tests and runs every test:
# once on an optimised build, then once more on a debug build instrumented with
# AddressSanitizer and UndefinedBehaviorSanitizer, where any report, framework
# assertion or leaked object fails the run; and the Windows build, its unit
# tests and its end-to-end and installer suites under Wine.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TALVORIN_BUILD_DIR:-$root/build-test}"
sanitized="${TALVORIN_SANITIZE_BUILD_DIR:-$root/build-sanitize}"
windows="${TALVORIN_WINDOWS_BUILD_DIR:-$root/build-windows-test}"

"$root/scripts/setup.sh" test

"$root/scripts/check-format.sh"
python3 -B "$root/scripts/check-layers.py" > /dev/null

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVORIN_BUILD_TESTS=ON -DTALVORIN_BUILD_BENCHMARKS=ON -DTALVORIN_WERROR=ON
# The benchmarks are built, so that they keep compiling, but not run: their
# figures come from scripts/bench.sh.
cmake --build "$build" --parallel "$(nproc)"

ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"

if [[ "${TALVORIN_SKIP_WINDOWS:-0}" != 1 ]]; then
    TALVORIN_BUILD_TESTS=ON "$root/scripts/build-windows.sh" "$windows"
    ctest --test-dir "$windows" --output-on-failure --parallel "$(nproc)"
fi

if [[ "${TALVORIN_SKIP_SANITIZERS:-0}" != 1 ]]; then
    cmake -S "$root" -B "$sanitized" -DCMAKE_BUILD_TYPE=Debug -DTALVORIN_BUILD_TESTS=ON -DTALVORIN_WERROR=ON -DTALVORIN_SANITIZE=ON
    cmake --build "$sanitized" --parallel "$(nproc)"

    # halt_on_error is the default; core dumps are kept off so a report costs no disk.
    ASAN_OPTIONS="detect_leaks=1:disable_coredump=1:${ASAN_OPTIONS:-}" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}" \
        ctest --test-dir "$sanitized" --output-on-failure --parallel "$(nproc)"
fi
