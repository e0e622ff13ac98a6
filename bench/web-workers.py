#!/usr/bin/env python3
"""The explorer's paving on 1, 2, 4 and all workers against sivia-render on as many
threads.

    bench/web-workers.py [--size WxH] [--runs R] [--threads N ...] [BUILD_WEB [BUILD]]

Opens BUILD_WEB/sivia.html (default build-web) from disk in headless Chromium, a viewport
of W x H CSS pixels (default 1920x1080) at devicePixelRatio 1, with each set, box,
epsilon and method of CASES and threads=N (default 1, 2, 4 and the machine's cores),
paves it R times (default 5; Pave pressed again, the pool of workers kept) and takes the
best paving time of the page's status line (the walk, the workers' subtrees and the
painting, without the copy to the canvas). Runs BUILD/sivia-render (default build) with
the same options and --threads N at the canvas's size R times for its best time. Needs
chromium and python3-websocket (Debian's python3).
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import time
import urllib.parse

import benchlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'web'))
from browser import Browser  # noqa: E402

RING = '1 <= x^2 + y^2 + x*y <= 2'
# (set, box, epsilon, method)
CASES = [(RING, '-3,3,-3,3', '1e-4', 'separator'), (RING, '-3,3,-3,3', '1e-4', 'bisection'),
         ('atan(y) + x^3 in [-0.5, 0.5]', '-2,2,-2,2', '1e-4', 'separator')]
STATUS = 'document.getElementById("status").textContent'


def page_ms(b, page, case, threads, width, height, runs):
    """The best of runs pavings of case on threads workers, in ms, and the leaves."""
    set_text, box, eps, method = case
    b.open('file://%s?set=%s&box=%s&eps=%s&method=%s&threads=%d' % (
        page, urllib.parse.quote(set_text, safe=''), box, eps, method, threads), width, height, 1)
    best, leaves = None, None
    for run in range(runs + 1):  # the first starts the workers: not counted
        if run > 0:
            b.evaluate('document.getElementById("status").textContent = ""; document.getElementById("pave").click()')
        while 'paved in' not in b.evaluate(STATUS):
            time.sleep(0.01)
        status = b.evaluate(STATUS)
        leaves = re.search(r'\(([\d,]+) leaves\)', status).group(1)
        ms = float(re.search(r'paved in (\d+) ms', status).group(1))
        if run > 0:
            best = ms if best is None else min(best, ms)
    return best, leaves


def render_ms(render, case, threads, canvas, runs, tmp):
    set_text, box, eps, method = case
    times = []
    for _ in range(runs):
        out = subprocess.run([render, '--set', set_text, '--box', box, '--eps', eps, '--method', method,
                              '--threads', str(threads), '--size', '%dx%d' % tuple(canvas),
                              '--output', os.path.join(tmp, 'r.png')],
                             capture_output=True, text=True, check=True).stdout
        times.append(float(re.search(r'painted in ([0-9.]+) ms', out).group(1)))
    return min(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--size', default='1920x1080')
    parser.add_argument('--runs', type=int, default=5)
    parser.add_argument('--threads', type=int, nargs='+', default=[1, 2, 4, os.cpu_count() or 1])
    parser.add_argument('build_web', nargs='?', default='build-web')
    parser.add_argument('build', nargs='?', default='build')
    args = parser.parse_args()
    cases = CASES
    if benchlib.TINY:
        args.runs, args.threads = 1, [1, 2]
        cases = [(RING, '-3,3,-3,3', '1e-2', 'separator')]
    width, height = map(int, args.size.split('x'))
    page = os.path.abspath(os.path.join(args.build_web, 'sivia.html'))
    render = os.path.join(args.build, 'sivia-render')

    with Browser() as b, tempfile.TemporaryDirectory() as tmp:
        print('%-40s %-6s %7s %12s %9s %10s %6s' % ('set, box, method', 'eps', 'threads', 'leaves', 'page ms',
                                                   'render ms', 'ratio'))
        for case in cases:
            for threads in args.threads:
                ms, leaves = page_ms(b, page, case, threads, width, height, args.runs)
                canvas = b.evaluate('[document.getElementById("client").width, document.getElementById("client").height]')
                r = render_ms(render, case, threads, canvas, args.runs, tmp)
                print('%-40s %-6s %7d %12s %9.0f %10.1f %6.2f' % (
                    '%s, %s, %s' % (case[0][:22], case[1], case[3]), case[2], threads, leaves, ms, r, ms / r),
                    flush=True)


if __name__ == '__main__':
    main()
