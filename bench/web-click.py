#!/usr/bin/env python3
"""The click in the web page against the native click, at the same size, in one run.

    bench/web-click.py [--size WxH] [--rounds R] [--clicks N] [BUILD_WEB [BUILD]]

Opens BUILD_WEB/sivia.html (default build-web) from disk in headless Chromium at a
viewport of W x H CSS pixels (default 1920x1080), devicePixelRatio 1. Each of R rounds
(default 10) clicks the page N times (default 5), timing each click in the page with
performance.now() from the event reaching the page to the pixels on the canvas (the
page's click handler, putImageData included), then runs BUILD/sivia-render --size WxH
N times (default build), each printing its one click's time. The rounds alternate so
that both sides see the same drift of a shared machine. Prints the medians and their
ratio. Needs chromium and python3-websocket (Debian's python3).
"""

import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile

import benchlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'web'))
from browser import Browser  # noqa: E402

# Listeners on the window around the page's own: capture runs first, bubble last.
TIMER = '''(() => {
  window.siviaClicks = [];
  let start = 0;
  addEventListener('click', () => { start = performance.now(); }, true);
  addEventListener('click', () => { siviaClicks.push(performance.now() - start); });
  return 0;
})()'''


def native_clicks(sivia_render, width, height, clicks, tmp):
    times = []
    for _ in range(clicks):
        out = subprocess.run([sivia_render, '--size', '%dx%d' % (width, height), '--output',
                              os.path.join(tmp, 'render.png')], capture_output=True, text=True, check=True).stdout
        times.append(float(re.search(r'painted in ([0-9.]+) ms', out).group(1)))
    return times


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--size', default='1920x1080')
    parser.add_argument('--rounds', type=int, default=10)
    parser.add_argument('--clicks', type=int, default=5)
    parser.add_argument('build_web', nargs='?', default='build-web')
    parser.add_argument('build', nargs='?', default='build')
    args = parser.parse_args()
    if benchlib.TINY:
        args.rounds, args.clicks = 1, 2
    width, height = map(int, args.size.split('x'))

    page, native = [], []
    with Browser() as b, tempfile.TemporaryDirectory() as tmp:
        b.open('file://' + os.path.abspath(os.path.join(args.build_web, 'sivia.html')), width, height, 1)
        b.wait_backing_size(width, height)
        b.evaluate(TIMER)
        for _ in range(args.rounds):
            for _ in range(args.clicks):
                b.click(width // 2, height // 2)
            native += native_clicks(os.path.join(args.build, 'sivia-render'), width, height, args.clicks, tmp)
        page = b.evaluate('siviaClicks')
    if len(page) != len(native):
        sys.exit('the page timed %d clicks of %d' % (len(page), len(native)))
    p, n = statistics.median(page), statistics.median(native)
    print('%dx%d, %d clicks each' % (width, height, len(page)))
    print('page   median %.2f ms (min %.2f, max %.2f)' % (p, min(page), max(page)))
    print('native median %.2f ms (min %.2f, max %.2f), sivia-render' % (n, min(native), max(native)))
    print('page / native: %.2fx' % (p / n))


if __name__ == '__main__':
    main()
