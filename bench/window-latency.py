#!/usr/bin/env python3
"""Click-to-last-present latency and peak memory of the window program at 1920x1080.

Runs sivia-timed (the window program built to print, after every click, the time from
taking the click off its queue to the return of its last present) on a private Xvfb
screen of 1920x1080 with no window manager, so the client area is the whole screen;
clicks it N times, waiting for each paving to be reported, and reads the process's peak
resident set (VmHWM) before closing the window.

    bench/window-latency.py [BUILD_DIR] [--clicks N]     (BUILD_DIR defaults to build)
"""

import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(ROOT, 'tests', 'e2e'))
from xsession import XSession, wait_for  # noqa: E402

LINE = re.compile(rb'click to last present ([0-9.]+) ms, (\d+) presents')


def peak_rss_kib(pid):
    with open('/proc/%d/status' % pid) as f:
        return int(re.search(r'^VmHWM:\s*(\d+)\s*kB', f.read(), re.M).group(1))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('build_dir', nargs='?', default=os.path.join(ROOT, 'build'))
    ap.add_argument('--clicks', type=int, default=40)
    args = ap.parse_args()
    program = os.path.join(args.build_dir, 'src', 'platform', 'sdl', 'sivia-timed')
    if not os.access(program, os.X_OK):
        sys.exit('%s not found: build the target sivia-timed (SIVIA_BENCH=ON) first' % program)

    with XSession(1920, 1080, wm=False) as x, tempfile.TemporaryFile() as log:
        proc = subprocess.Popen([program], env=x.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=log)
        try:
            wid = x.find_window('^Form1$', timeout=30)
            wait_for(lambda: x.client_geometry(wid) == (0, 0, 1920, 1080), 20, 'a 1920x1080 client area')
            for i in range(args.clicks):
                x.click(wid, 100 + i, 100 + i)

                def reported():
                    if proc.poll() is not None:
                        sys.exit('sivia-timed ended with status %d' % proc.returncode)
                    log.seek(0)
                    return len(LINE.findall(log.read())) > i

                wait_for(reported, 30, 'click %d to be reported' % (i + 1), interval=0.005)
            log.seek(0)
            reports = LINE.findall(log.read())
            times = [float(ms) for ms, _ in reports]
            presents = [int(n) for _, n in reports]
            rss = peak_rss_kib(proc.pid)
        finally:
            proc.kill()
            proc.wait()

    times.sort()
    print('click to last present at 1920x1080 over %d clicks: median %.2f ms, min %.2f, p90 %.2f, max %.2f'
          % (len(times), statistics.median(times), times[0], times[int(0.9 * (len(times) - 1))], times[-1]))
    print('presents per click: %d to %d' % (min(presents), max(presents)))
    print('peak RSS of the window process: %.1f MB (%d KiB)' % (rss / 1024, rss))


if __name__ == '__main__':
    main()
