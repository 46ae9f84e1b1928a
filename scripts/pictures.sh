#!/usr/bin/env bash
# Regenerates the README's pictures from the real program on a private Xvfb:
# docs/checkercube.png (one frame) and docs/checkercube.gif (a 2 s loop), both
# grabbed by ffmpeg; and docs/checkercube-web.png, the web page as the browser
# tests' headless chromium shows it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh run
scripts/setup.sh preview
build=${BUILD_DIR:-build/run}
[ -f "$build/CMakeCache.txt" ] || cmake --preset run -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target checkercube >/dev/null

. scripts/lib-xvfb.sh
trap xvfb_stop EXIT
xvfb_start 640x480
mkdir -p docs
start_program "$build/checkercube" < <(printf '50 60 300\n') >/dev/null
window=$(wait_for_window "$program_pid" 30) || {
    echo "checkercube's window did not appear within 30 s" >&2
    exit 1
}
wait_for_drawing "$window" 20
# past the first frames, whose pose is still flat on to the viewer
sleep 1
grab_png "$window" docs/checkercube.png
record_gif "$window" docs/checkercube.gif 2
rc=0
end_program "$window" "$program_pid" || rc=$?
if [ "$rc" -ne 0 ]; then
    echo "checkercube did not end with status 0 on Quit (status $rc)" >&2
    exit 1
fi

scripts/setup.sh browser
[ -f build/web/CMakeCache.txt ] || cmake --preset web >/dev/null
cmake --build --preset web --target checkercube >/dev/null
/usr/bin/python3 web/harness/browser.py screenshot build/web/site checkercube.html "50 60 300" \
    docs/checkercube-web.png

for f in docs/checkercube.png docs/checkercube.gif docs/checkercube-web.png; do
    echo "$f: $(identify "$f" | wc -l) frame(s), $(identify -format '%wx%h' "${f}[0]"), $(stat -c %s "$f") bytes"
done
