#!/usr/bin/env bash
# Regenerates the README's pictures from the real program on a private Xvfb:
# docs/checkercube.png (one frame) and docs/checkercube.gif (a 2 s loop), both
# grabbed by ffmpeg; the menu's icon at the hicolor theme's usual sizes
# (desktop/icons), made from that one frame; and docs/checkercube-web.png, the
# web page as the browser tests' headless chromium shows it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh run
scripts/setup.sh preview
. scripts/lib-program.sh
build_preset run
program=$build_dir/checkercube

icon_dir=$(mktemp -d)
trap 'xvfb_stop; rm -rf "$icon_dir"' EXIT
xvfb_start 640x480
mkdir -p docs
start_program "$program" < <(printf '50 60 300\n') >/dev/null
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
quit_program "$window" "$program_pid" || rc=$?
if [ "$rc" -ne 0 ]; then
    echo "checkercube did not end with status 0 on Quit (status $rc)" >&2
    exit 1
fi

# the icon: the frame's black background made transparent (the dark squares are
# (1,0,0), so they stay), cut square around the cube, scaled to each size; no
# time stamps, so that an unchanged frame gives unchanged files
convert docs/checkercube.png -transparent black -trim +repage "$icon_dir/cube.png"
side=$(identify -format '%[fx:max(w,h)]' "$icon_dir/cube.png")
icons=()
for size in 16 32 48 64 128 256; do
    icon=desktop/icons/hicolor/${size}x${size}/apps/checkercube.png
    mkdir -p "$(dirname "$icon")"
    convert "$icon_dir/cube.png" -background none -gravity center -extent "${side}x${side}" \
        -resize "${size}x${size}" -strip -define png:exclude-chunks=date,time "$icon"
    icons+=("$icon")
done

scripts/setup.sh browser
build_preset web checkercube
/usr/bin/python3 web/harness/browser.py screenshot "$build_dir/site" checkercube.html "50 60 300" \
    docs/checkercube-web.png

for f in docs/checkercube.png docs/checkercube.gif docs/checkercube-web.png "${icons[@]}"; do
    echo "$f: $(identify "$f" | wc -l) frame(s), $(identify -format '%wx%h' "${f}[0]"), $(stat -c %s "$f") bytes"
done
