#!/usr/bin/env bash
# Regenerates the README's pictures from the real program: docs/checkercube.gif,
# a 2 s loop that run_preview records on a private Xvfb, as run.sh's preview is
# recorded, and docs/checkercube.png, its frame at 1 s; the menu's icon at the
# hicolor theme's usual sizes (desktop/icons), made from that frame; and
# docs/checkercube-web.png, the web page as the browser tests' headless
# Chromium shows it, through their driver layer.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh run
scripts/setup.sh preview
. scripts/lib-program.sh
build_preset run

scratch_dir work pictures
mkdir -p docs
# the prompts and the preview's notes are for run.sh's user; shown on failure
run_preview "$build_dir/checkercube" docs/checkercube.gif 2 < <(printf '50 60 300\n') \
    >"$work/preview.log" || {
    cat "$work/preview.log" >&2
    exit 1
}
# past the first frames, whose pose is still flat on to the viewer; each GIF
# frame holds only what changed, so the frames up to it are laid together. No
# time stamps, so that an unchanged frame gives an unchanged file
convert 'docs/checkercube.gif[0-25]' -coalesce -delete 0-24 -strip \
    -define png:exclude-chunks=date,time docs/checkercube.png

# the icon: the frame's black background made transparent (the dark squares are
# (1,0,0), so they stay), cut square around the cube, scaled to each size; no
# time stamps, so that an unchanged frame gives unchanged files
convert docs/checkercube.png -transparent black -trim +repage "$work/cube.png"
side=$(identify -format '%[fx:max(w,h)]' "$work/cube.png")
icons=()
for size in 16 32 48 64 128 256; do
    icon=desktop/icons/hicolor/${size}x${size}/apps/checkercube.png
    mkdir -p "$(dirname "$icon")"
    convert "$work/cube.png" -background none -gravity center -extent "${side}x${side}" \
        -resize "${size}x${size}" -strip -define png:exclude-chunks=date,time "$icon"
    icons+=("$icon")
done

scripts/setup.sh browser
build_preset web checkercube
# the page's top left 720 x 540 pixels, a second after the answers, past the
# first frames, whose pose is flat on to the viewer
node - "$build_dir/site" docs/checkercube-web.png <<'EOF'
const driver = require('./tests/web/driver');
const [site, out] = process.argv.slice(2);
(async () => {
  const server = await driver.serve(site);
  const browser = await driver.launch('chromium');
  try {
    await browser.setViewport({width: 720, height: 540});
    await driver.page.start(browser, server.url + 'checkercube.html', ['50', '60', '300'], 3);
    await driver.sleep(1000);
    (await browser.screenshot()).writePng(out);
  } finally {
    await browser.close();
    await server.close();
  }
})().catch((error) => {
  console.error(error.stack || String(error));
  process.exit(1);
});
EOF

for f in docs/checkercube.png docs/checkercube.gif docs/checkercube-web.png "${icons[@]}"; do
    echo "$f: $(identify "$f" | wc -l) frame(s), $(identify -format '%wx%h' "${f}[0]"), $(stat -c %s "$f") bytes"
done
