#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite headless: one CMake preset run
# each for the plain build, the sanitizer build, the fuzzer and the web page
# (CMakePresets.json names them; in CI, the ci- presets add warnings as
# errors), then the benchmark in brief.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh test

prefix=
[ "${CI:-}" = true ] && prefix=ci-
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}

# preset_run NAME: configures, builds and tests one preset
preset_run()
{
    local preset=$prefix$1
    echo "=== $preset"
    cmake --preset "$preset"
    cmake --build --preset "$preset"
    ctest --preset "$preset"
}

preset_run default
preset_run sanitize
preset_run fuzz
preset_run web

# the benchmark in brief, to show that it runs; nothing gates on its numbers
bench_out=$(mktemp -d)
trap 'rm -rf "$bench_out"' EXIT
BUILD_DIR=build/${prefix}default WEB_PRESET=${prefix}web scripts/bench.sh --quick --out "$bench_out"
