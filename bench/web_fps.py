"""Frame rate of the web page in headless chromium against the clear-only page.

usage: /usr/bin/python3 bench/web_fps.py SITE [--sizes PX...] [--runs N] [--seconds S]

SITE holds checkercube.html and checkercube_baseline.html, the benchmark's
clear-and-swap baseline built for the web. In one browser session, with the
display's frame rate limit lifted, the two pages take turns, each answering
"10 10 PX" and being timed for S seconds after half a second of warm-up.
Writes what ran and how, as the browser and the first page tell it,

    browser=chrome 156.0.8078.129
    warm_up_s=0.5
    renderer=ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device ...), SwiftShader driver)

then one line per run,

    prog=checkercube size=300 run=1 fps=512.3

and then one line per size with the medians and the median of the ratios
taken pair by pair (checkercube / baseline),

    size=300 checkercube_fps=512.3 baseline_fps=1020.4 ratio=0.502
"""

import argparse
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'web',
                                'harness'))
import browser  # noqa: E402

PAGES = {'checkercube': 'checkercube.html', 'baseline': 'checkercube_baseline.html'}
WARM_UP = 0.5


def main():
    parser = argparse.ArgumentParser(usage=__doc__.split('\n\n')[1].strip()[len('usage: '):])
    parser.add_argument('site')
    parser.add_argument('--sizes', type=int, nargs='+', default=[300])
    parser.add_argument('--runs', type=int, default=3)
    parser.add_argument('--seconds', type=float, default=2)
    args = parser.parse_args()

    fps = {}
    with browser.serve(args.site) as base, browser.browser(frame_rate_limit=False) as driver:
        browser.count_frames(driver)
        print('browser=%s %s' % (driver.capabilities.get('browserName', 'unknown'),
                                 driver.capabilities.get('browserVersion', 'unknown')))
        print('warm_up_s=%g' % WARM_UP, flush=True)
        for size in args.sizes:
            for run in range(1, args.runs + 1):
                # A B A B: both see the same stretch of a machine that others may share
                for prog, page in PAGES.items():
                    browser.start(driver, base + page, ['10 10 %d' % size], 3)
                    if not fps:
                        print('renderer=%s' % (browser.gl_renderer(driver) or 'unknown'),
                              flush=True)
                    browser.wait_until('the first frame',
                                       lambda: driver.execute_script('return window.framesDrawn'),
                                       30)
                    time.sleep(WARM_UP)
                    rate = browser.frame_rate(driver, args.seconds)
                    fps[prog, size, run] = rate
                    print('prog=%s size=%d run=%d fps=%.1f' % (prog, size, run, rate), flush=True)
    for size in args.sizes:
        runs = range(1, args.runs + 1)
        print('size=%d checkercube_fps=%.1f baseline_fps=%.1f ratio=%.3f' % (
            size, statistics.median(fps['checkercube', size, r] for r in runs),
            statistics.median(fps['baseline', size, r] for r in runs),
            statistics.median(fps['checkercube', size, r] / fps['baseline', size, r]
                              for r in runs)))


if __name__ == '__main__':
    main()
