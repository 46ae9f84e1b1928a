#!/usr/bin/env bash
# Sets up, builds and runs the demo; its console dialogue runs in this terminal.
# Without an X display it records a short preview GIF on a private Xvfb instead.
# Only the program is built (no tests), in build/run.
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

. scripts/lib-program.sh
build_preset run
$headless || exec "$build_dir/checkercube" "$@"

run_preview "$build_dir/checkercube" "$(realpath "$build_dir")/preview.gif" 3 "$@"
