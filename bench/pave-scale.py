#!/usr/bin/env python3
"""Leaves per second and peak memory of the general paver as epsilon shrinks.

Runs sivia-render once per epsilon on a small client area (64x64, where painting is
small) with the leaves written to /dev/null, and reads each run's time and peak resident
set from the kernel (wait4). Memory must stay flat while the leaves grow a hundredfold.

    bench/pave-scale.py [BUILD_DIR] [--set FORMULA] [--box B] [--eps E ...] [--runs N]
"""

import argparse
import os
import re
import statistics
import subprocess
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
STATUS = re.compile(r': (\d+) leaves, ')


def run_once(render, options):
    start = time.monotonic()
    proc = subprocess.Popen([render, *options], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    _, status, usage = os.wait4(proc.pid, 0)
    seconds = time.monotonic() - start
    out, err = proc.stdout.read(), proc.stderr.read()
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit('sivia-render failed: %s' % err.strip())
    return int(STATUS.search(out).group(1)), seconds, usage.ru_maxrss / 1024.0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('build', nargs='?', default=os.path.join(ROOT, 'build'))
    parser.add_argument('--set', default='1 <= x^2 + y^2 + x*y <= 2')
    parser.add_argument('--box', default='-3,3,-3,3')
    parser.add_argument('--eps', nargs='+', default=['1e-2', '1e-3', '1e-4', '1e-5'])
    parser.add_argument('--runs', type=int, default=3)
    args = parser.parse_args()
    render = os.path.join(args.build, 'sivia-render')

    print('set %r over %s, 64x64, leaves to /dev/null; median of %d runs' % (args.set, args.box, args.runs))
    print('%-8s %12s %10s %14s %14s' % ('eps', 'leaves', 'seconds', 'leaves/s', 'peak RSS MB'))
    for eps in args.eps:
        options = ['--set', args.set, '--box', args.box, '--eps', eps, '--size', '64x64',
                   '--output', os.devnull, '--leaves', os.devnull]
        runs = [run_once(render, options) for _ in range(args.runs)]
        leaves = runs[0][0]
        seconds = statistics.median(r[1] for r in runs)
        rss = max(r[2] for r in runs)
        print('%-8s %12d %10.3f %14.3g %14.1f' % (eps, leaves, seconds, leaves / seconds, rss), flush=True)


if __name__ == '__main__':
    main()
