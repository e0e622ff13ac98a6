#!/usr/bin/env python3
"""The explorer's memory during one long paving: the resident memory of Chromium's
renderer process (the page and its worker) once a second.

    bench/web-memory.py [--size WxH] [--scale R] [--seconds S] [BUILD_WEB]

Opens BUILD_WEB/sivia.html (default build-web) from disk in headless Chromium, a viewport
of W x H CSS pixels (default 1920x1080) at devicePixelRatio R (default 1), with the ring
written as a set over [-3, 3]^2 at 1e-7 (minutes of paving), and prints for S seconds
(default 20) the renderer's resident memory (from /proc), the leaves so far and the
pictures so far the page has drawn; then the least and the most memory, and the growth
per second from the first to the last sample. Needs chromium and python3-websocket
(Debian's python3).
"""

import argparse
import os
import sys
import time
import urllib.parse

import benchlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'web'))
from browser import Browser  # noqa: E402

RING = '1 <= x^2 + y^2 + x*y <= 2'
COUNT_PICTURES = '''window.pictures = 0;
  for (const name of ['putImageData', 'drawImage']) {
    const draw = CanvasRenderingContext2D.prototype[name];
    CanvasRenderingContext2D.prototype[name] = function (...args) { ++pictures; return draw.apply(this, args); };
  }'''


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--size', default='1920x1080')
    parser.add_argument('--scale', type=float, default=1)
    parser.add_argument('--seconds', type=int, default=20)
    parser.add_argument('build_web', nargs='?', default='build-web')
    args = parser.parse_args()
    if benchlib.TINY:
        args.seconds = 2
    width, height = (int(v) for v in args.size.split('x'))
    page = os.path.abspath(os.path.join(args.build_web, 'sivia.html'))
    with Browser() as b:
        b.open('file://%s?set=%s&box=-3,3,-3,3&eps=1e-7' % (page, urllib.parse.quote(RING, safe='')), width, height,
               args.scale, before=COUNT_PICTURES)
        samples = []
        start = time.monotonic()
        while time.monotonic() - start < args.seconds:
            time.sleep(1)
            rss = b.memory().get('renderer', 0)
            status = b.evaluate('document.getElementById("status").textContent')
            samples.append((time.monotonic() - start, rss))
            print('%5.1f s  renderer %5d MB  %3d pictures  %s' % (samples[-1][0], rss >> 20, b.evaluate('pictures'),
                                                               status), flush=True)
        low, high = min(s[1] for s in samples), max(s[1] for s in samples)
        rate = (samples[-1][1] - samples[0][1]) / (samples[-1][0] - samples[0][0]) / 2 ** 20
        print('renderer %d-%d MB, %+.1f MB/s from the first sample to the last' % (low >> 20, high >> 20, rate))


if __name__ == '__main__':
    main()
