#!/usr/bin/env bash
# Sets up, builds and serves the demo as a web page: the same program, built by
# Debian's emscripten (the web preset, in build/web), served on 127.0.0.1 by
# Python's http.server until Ctrl-C. Open the address it prints in a browser.
#
# usage: scripts/web.sh [PORT]   (default 8000)
set -euo pipefail
cd "$(dirname "$0")/.."

port=${1:-8000}
if ! [[ $port =~ ^[0-9]+$ ]]; then
    sed -n 's/^# \{0,1\}//; /^usage/,/^$/p' "$0" >&2
    exit 2
fi

scripts/setup.sh web

. scripts/lib-program.sh
build_preset web checkercube

echo "Serving checkercube at http://127.0.0.1:$port/checkercube.html (Ctrl-C stops it)"
# Debian's python3, whose table of types serves .wasm as application/wasm
exec /usr/bin/python3 -m http.server --bind 127.0.0.1 --directory "$build_dir/site" "$port"
