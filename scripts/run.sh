#!/usr/bin/env bash
# Sets up, builds and runs the demo; its console dialogue runs in this terminal.
# Without an X display it records a short preview GIF on a private Xvfb instead.
# Only the program is built (no tests), in build/run or $BUILD_DIR.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh run

# a -display option names a display just as DISPLAY does
headless=true
[ -n "${DISPLAY:-}" ] && headless=false
for arg in "$@"; do
    [ "$arg" = -display ] && headless=false
done
if $headless; then
    echo "No X display (DISPLAY is not set): previewing on a virtual X server and recording a GIF."
    scripts/setup.sh preview
fi

build=${BUILD_DIR:-build/run}
if [ ! -f "$build/CMakeCache.txt" ]; then
    echo "Configuring and building checkercube in $build (once)..."
    log=$(mktemp)
    cmake --preset run -B "$build" >"$log" 2>&1 || {
        cat "$log" >&2
        exit 1
    }
    rm -f "$log"
fi
# make names each step it takes; when nothing has changed it says nothing
cmake --build "$build" --target checkercube -j "$(nproc)" | { grep -v 'Built target' || true; }
$headless || exec "$build/checkercube" "$@"

. scripts/lib-program.sh
trap xvfb_stop EXIT
run_preview "$build/checkercube" "$(realpath "$build")/preview.gif" 3 "$@"
