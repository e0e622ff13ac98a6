#!/usr/bin/env python3
"""Click-to-last-present latency and peak memory of the window program at 1920x1080,
on X11 and on Wayland in the same run.

Runs sivia-timed (the window program built to print, after every click, the time from
taking the click off its queue to the return of its last present, and the presents it
made) with a client area of 1920x1080: on a private Xvfb screen of that size with no
window manager, then maximised under weston nested in Xvfb (tests/support/wsession.py);
clicks it N times on each, waiting for each paving to be reported, and reads the
process's peak resident set (VmHWM) before closing the window.

    bench/window-latency.py [BUILD_DIR] [--clicks N]     (BUILD_DIR defaults to build)
"""

import argparse
import os
import re
import statistics
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import benchlib  # noqa: E402
sys.path.insert(0, os.path.join(ROOT, 'tests', 'support'))
from testkit import ChildLog, wait_for  # noqa: E402
from xsession import XSession  # noqa: E402
from wsession import WestonSession, maximised_client  # noqa: E402

WAYLAND_CHROME = 56  # weston's panel and the decorations' title bar above the client area
LINE = re.compile(rb'click to last present ([0-9.]+) ms, (\d+) presents')


def peak_rss_kib(pid):
    with open('/proc/%d/status' % pid) as f:
        return int(re.search(r'^VmHWM:\s*(\d+)\s*kB', f.read(), re.M).group(1))


def measure(proc, log, click, clicks):
    """Clicks `clicks` times through click(i), waiting for each paving to be reported; the
    times (ms), the presents of each click and the peak RSS (KiB)."""
    for i in range(clicks):
        click(i)

        def reported():
            if proc.poll() is not None:
                sys.exit('sivia-timed ended with status %d' % proc.returncode)
            return len(LINE.findall(log.read())) > i

        wait_for(reported, 30, 'click %d to be reported' % (i + 1), interval=0.005)
    reports = LINE.findall(log.read())
    return [float(ms) for ms, _ in reports], [int(n) for _, n in reports], peak_rss_kib(proc.pid)


def start(program, env, log):
    with log.writer() as stderr:
        return subprocess.Popen([program], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=stderr)


def on_x11(program, clicks):
    """Xvfb at 1920x1080 with no window manager: the client area is the whole screen."""
    with XSession(1920, 1080, wm=False) as x, ChildLog() as log:
        proc = start(program, x.env, log)
        try:
            wid = x.find_window('^Form1$', timeout=30)
            wait_for(lambda: x.client_geometry(wid) == (0, 0, 1920, 1080), 20, 'a 1920x1080 client area')
            return measure(proc, log, lambda i: x.click(wid, 100 + i, 100 + i), clicks)
        finally:
            proc.kill()
            proc.wait()


def on_wayland(program, clicks):
    """weston's output made as much taller than 1080 as its panel and the title bar take,
    so that the maximised client area is 1920x1080."""
    with WestonSession(1920, 1080 + WAYLAND_CHROME) as w, ChildLog() as log:
        proc = start(program, w.env, log)
        try:
            def client():
                found = maximised_client(w, w.capture())
                return found == (0, WAYLAND_CHROME, 1920, 1080) and found

            wait_for(client, 30, 'a maximised 1920x1080 client area', interval=0.1)
            return measure(proc, log, lambda i: w.click(100 + i, WAYLAND_CHROME + 100 + i), clicks)
        finally:
            proc.kill()
            proc.wait()


def report(where, times, presents, rss):
    times = sorted(times)
    print('%s: click to last present at 1920x1080 over %d clicks: median %.2f ms, min %.2f, p90 %.2f, max %.2f;'
          ' presents per click %d to %d; peak RSS %.1f MB' % (
              where, len(times), statistics.median(times), times[0], times[int(0.9 * (len(times) - 1))],
              times[-1], min(presents), max(presents), rss / 1024))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('build_dir', nargs='?', default=os.path.join(ROOT, 'build'))
    ap.add_argument('--clicks', type=int, default=40)
    args = ap.parse_args()
    if benchlib.TINY:
        args.clicks = 2
    program = os.path.join(args.build_dir, 'src', 'platform', 'sdl', 'sivia-timed')
    if not os.access(program, os.X_OK):
        sys.exit('%s not found: build the target sivia-timed (SIVIA_BENCH=ON) first' % program)
    report('X11 (Xvfb)', *on_x11(program, args.clicks))
    report('Wayland (weston)', *on_wayland(program, args.clicks))


if __name__ == '__main__':
    main()
