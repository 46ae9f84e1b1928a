#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite headless: one CMake preset run
# each for the plain build, the sanitizer build, the fuzzer and the web page
# (CMakePresets.json names them; in CI, warnings are errors), then the
# benchmark in brief, on the trees that the suite built.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh test

werror=OFF
[ "${CI:-}" = true ] && werror=ON
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}

# preset_run NAME: configures, builds and tests one preset
preset_run()
{
    local preset=$1
    echo "=== $preset"
    cmake --preset "$preset" -DCMAKE_COMPILE_WARNING_AS_ERROR=$werror
    cmake --build --preset "$preset"
    ctest --preset "$preset"
}

preset_run default
preset_run sanitize
preset_run fuzz
preset_run web

# the benchmark in brief, to show that it runs; nothing gates on its numbers
. scripts/lib-program.sh
scratch_dir bench_out bench-quick
scripts/bench.sh --quick --out "$bench_out"
