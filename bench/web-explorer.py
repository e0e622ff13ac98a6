#!/usr/bin/env python3
"""The explorer's paving in its worker against sivia-render, and the page's answer to
keys while it paves.

    bench/web-explorer.py [--size WxH] [--eps E ...] [--keys N] [BUILD_WEB [BUILD]]

Opens BUILD_WEB/sivia.html (default build-web) from disk in headless Chromium, a viewport
of W x H CSS pixels (default 1920x1080) at devicePixelRatio 1, with the ring written as a
set over [-3, 3]^2 at each epsilon (default 1e-3 1e-4 1e-5), and reads the paving's time
from the page's status line (the worker's paving and painting, without the copy to the
canvas). Runs BUILD/sivia-render (default build) with the same --set, --box, --eps at the
canvas's size for its time. Then, while the ring at 1e-6 is being paved, types N keys
(default 50) into the epsilon field and times each in the page, from its keydown event's time
stamp (when the browser took it) to the page's handler, and from the protocol's dispatch to
the character being in the field. Needs chromium and python3-websocket (Debian's python3).
"""

import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse

import benchlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'web'))
from browser import Browser  # noqa: E402

RING = '1 <= x^2 + y^2 + x*y <= 2'
STATUS = 'document.getElementById("status").textContent'


def link(page, eps):
    return 'file://%s?set=%s&box=-3,3,-3,3&eps=%s' % (page, urllib.parse.quote(RING, safe=''), eps)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--size', default='1920x1080')
    parser.add_argument('--eps', nargs='+', default=['1e-3', '1e-4', '1e-5'])
    parser.add_argument('--keys', type=int, default=50)
    parser.add_argument('build_web', nargs='?', default='build-web')
    parser.add_argument('build', nargs='?', default='build')
    args = parser.parse_args()
    if benchlib.TINY:
        args.eps, args.keys = ['1e-2'], 2
    width, height = map(int, args.size.split('x'))
    page = os.path.abspath(os.path.join(args.build_web, 'sivia.html'))
    render = os.path.join(args.build, 'sivia-render')

    with Browser() as b, tempfile.TemporaryDirectory() as tmp:
        print('%-6s %12s %12s %14s %7s' % ('eps', 'leaves', 'page ms', 'render ms', 'ratio'))
        for eps in args.eps:
            b.open(link(page, eps), width, height, 1)
            while 'paved in' not in b.evaluate(STATUS):
                time.sleep(0.02)
            status = b.evaluate(STATUS)
            leaves = re.search(r'\(([\d,]+) leaves\)', status).group(1)
            page_ms = float(re.search(r'paved in (\d+) ms', status).group(1))
            canvas = b.evaluate('[document.getElementById("client").width, document.getElementById("client").height]')
            out = subprocess.run([render, '--set', RING, '--box', '-3,3,-3,3', '--eps', eps, '--size',
                                  '%dx%d' % tuple(canvas), '--output', os.path.join(tmp, 'r.png')],
                                 capture_output=True, text=True, check=True).stdout
            render_ms = float(re.search(r'painted in ([0-9.]+) ms', out).group(1))
            print('%-6s %12s %12.0f %14.1f %7.2f' % (eps, leaves, page_ms, render_ms, page_ms / render_ms))

        b.open(link(page, '1e-6'), width, height, 1)
        while 'so far' not in b.evaluate(STATUS):
            time.sleep(0.02)
        b.evaluate('''window.lags = [];
          document.getElementById("eps").addEventListener("keydown", e => lags.push(performance.now() - e.timeStamp));
          document.getElementById("eps").select()''')
        times = []
        for k in range(args.keys):
            key = str(k % 10)
            start = time.monotonic()
            b.send('Input.dispatchKeyEvent', type='keyDown', key=key, text=key)
            b.send('Input.dispatchKeyEvent', type='keyUp', key=key)
            if not b.evaluate('document.getElementById("eps").value').endswith(key):
                sys.exit('the key %r did not reach the field' % key)
            times.append((time.monotonic() - start) * 1000)
        still = 'so far' in b.evaluate(STATUS)
        lags = b.evaluate('lags')
        print('%d keys while paving 1e-6%s: in the page median %.1f ms, max %.1f ms; round trip median %.1f ms, '
              'max %.1f ms' % (args.keys, '' if still else ' (the paving ended before the last)',
                               statistics.median(lags), max(lags), statistics.median(times), max(times)))


if __name__ == '__main__':
    main()
