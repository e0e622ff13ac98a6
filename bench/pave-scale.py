#!/usr/bin/env python3
"""Leaves per second and peak memory of the general paver as epsilon shrinks.

Runs sivia-render once per epsilon on a small client area (64x64, where painting is
small) with the leaves written as CSV to /dev/null and the picture to a temporary file,
and reads each run's time and its peak resident set (VmHWM) while it runs. Memory must
stay flat while the leaves grow a thousandfold.

    bench/pave-scale.py [BUILD_DIR] [--set FORMULA] [--box B] [--eps E ...] [--runs N] [--no-csv] [--threads N]

BUILD_DIR: the tree holding sivia-render (default: build-bench, build-release or build,
the first that has it).
"""

import argparse
import os
import re
import statistics
import subprocess
import tempfile
import time

import benchlib

STATUS = re.compile(r': (\d+) leaves, ')


def peak_rss_mb(pid):
    """The process's peak resident set so far (VmHWM): that of the program itself, not of
    this process copied into it before it ran (which its rusage would count)."""
    try:
        with open('/proc/%d/status' % pid) as f:
            for line in f:
                if line.startswith('VmHWM:'):
                    return int(line.split()[1]) / 1024.0
    except OSError:
        pass
    return 0.0


def run_once(render, options):
    """(leaves, seconds, peak RSS in MB) of one run, the peak read every few milliseconds
    until the program ends."""
    start = time.monotonic()
    proc = subprocess.Popen([render, *options], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    peak = 0.0
    while proc.poll() is None:
        peak = max(peak, peak_rss_mb(proc.pid))
        time.sleep(0.002)
    seconds = time.monotonic() - start
    out, err = proc.communicate()
    if proc.returncode != 0:
        raise SystemExit('sivia-render failed: %s' % err.strip())
    return int(STATUS.search(out).group(1)), seconds, peak


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('build', nargs='?')
    parser.add_argument('--set', default='1 <= x^2 + y^2 + x*y <= 2')
    parser.add_argument('--box', default='-3,3,-3,3')
    parser.add_argument('--eps', nargs='+', default=['1e-2', '1e-3', '1e-4', '1e-5'])
    parser.add_argument('--runs', type=int, default=3)
    parser.add_argument('--no-csv', action='store_true', help='write no leaves, only the picture')
    parser.add_argument('--threads', help="sivia-render's --threads (default: its own, every core)")
    args = parser.parse_args()
    render = os.path.join(benchlib.build_dir(args.build, 'sivia-render'), 'sivia-render')
    if benchlib.TINY:
        args.eps, args.runs = args.eps[:1], 1

    print('set %r over %s, 64x64, %s, %s threads; median of %d runs' % (
        args.set, args.box, 'no CSV' if args.no_csv else 'leaves as CSV to /dev/null', args.threads or 'all',
        args.runs))
    print('%-8s %12s %10s %14s %14s' % ('eps', 'leaves', 'seconds', 'leaves/s', 'peak RSS MB'))
    picture = tempfile.NamedTemporaryFile(suffix='.png')
    for eps in args.eps:
        options = ['--set', args.set, '--box', args.box, '--eps', eps, '--size', '64x64', '--output', picture.name]
        if not args.no_csv:
            options += ['--leaves', os.devnull]
        if args.threads:
            options += ['--threads', args.threads]
        runs = [run_once(render, options) for _ in range(args.runs)]
        leaves = runs[0][0]
        seconds = statistics.median(r[1] for r in runs)
        rss = max(r[2] for r in runs)
        print('%-8s %12d %10.3f %14.3g %14.1f' % (eps, leaves, seconds, leaves / seconds, rss), flush=True)


if __name__ == '__main__':
    main()
