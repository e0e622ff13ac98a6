#!/usr/bin/env python3
"""Click-to-last-present latency and peak memory of the window program at 1920x1080,
on X11 and on Wayland in the same run, and on X11 the click against a bare present of
the same picture, measured from outside.

Runs sivia-timed (the window program built to print, after every click, the time from
taking the click off its queue to the return of its last present, the presents it made
and how long the last one took) with a client area of 1920x1080: on a private Xvfb
screen of that size with no window manager, then maximised under weston nested in Xvfb
(tests/support/wsession.py); clicks it N times on each, waiting for each paving to be
reported, and reads the process's peak resident set (VmHWM) before closing the window.

Then, on one more Xvfb screen, sivia-timed and sivia-bare-present (a window made the
same way that, at each click, presents sivia-render's picture again and does nothing
else) in alternating rounds, each raised in turn: a click is sent with XTest and every
DAMAGE event on the window is timed as it arrives, until the window is quiet; the
click's time runs from the button's release to the last damage. Both windows' pictures
are checked against sivia-render's after every click. The figure is the median of the
rounds' ratios, the program over the bare present (each round sees the machine in one
state: the bare present itself moves by a third from run to run).

    bench/window-latency.py [BUILD_DIR] [--clicks N] [--rounds N]
                                                        (BUILD_DIR defaults to build)
"""

import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import benchlib  # noqa: E402
sys.path.insert(0, os.path.join(ROOT, 'tests', 'support'))
from testkit import ChildLog, XError, render_rgb, wait_for  # noqa: E402
from xsession import XSession  # noqa: E402
from wsession import WestonSession, maximised_client  # noqa: E402

try:
    from Xlib import X, display
    from Xlib.ext import damage, xtest
except ImportError:
    display = None  # the comparison with a bare present needs python3-xlib

WAYLAND_CHROME = 56  # weston's panel and the decorations' title bar above the client area
LINE = re.compile(rb'click to last present ([0-9.]+) ms, (\d+) presents; the last present ([0-9.]+) ms')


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
    return ([float(ms) for ms, _, _ in reports], [int(n) for _, n, _ in reports], [float(p) for _, _, p in reports],
            peak_rss_kib(proc.pid))


def start(argv, env, log):
    with log.writer() as stderr:
        return subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=stderr)


def on_x11(program, clicks):
    """Xvfb at 1920x1080 with no window manager: the client area is the whole screen."""
    with XSession(1920, 1080, wm=False) as x, ChildLog() as log:
        proc = start([program], x.env, log)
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
        proc = start([program], w.env, log)
        try:
            def client():
                found = maximised_client(w, w.capture())
                return found == (0, WAYLAND_CHROME, 1920, 1080) and found

            wait_for(client, 30, 'a maximised 1920x1080 client area', interval=0.1)
            return measure(proc, log, lambda i: w.click(100 + i, WAYLAND_CHROME + 100 + i), clicks)
        finally:
            proc.kill()
            proc.wait()


QUIET = 0.15  # s without damage that ends a click


def window_rgb(window):
    g = window.get_geometry()
    data = window.get_image(0, 0, g.width, g.height, X.ZPixmap, 0xFFFFFFFF).data  # B, G, R, x
    out = bytearray(g.width * g.height * 3)
    out[0::3], out[1::3], out[2::3] = data[2::4], data[1::4], data[0::4]
    return bytes(out)


def outside_click(d, window, at):
    """Raises the window, clicks it at `at` with XTest: ms from the release to its last damage."""
    window.configure(stack_mode=X.Above)
    d.sync()
    benchlib.damage_times(d, window.id, QUIET, 20)  # what raising it caused
    xtest.fake_input(d, X.MotionNotify, x=at[0], y=at[1])
    xtest.fake_input(d, X.ButtonPress, 1)
    d.sync()
    start = time.monotonic()
    xtest.fake_input(d, X.ButtonRelease, 1)
    d.flush()
    times = benchlib.damage_times(d, window.id, QUIET, 20)
    if not times:
        raise XError('no damage after a click')
    return 1000 * (times[-1] - start)


def against_bare(program, bare, render, rounds):
    """sivia-timed against sivia-bare-present on one Xvfb screen, alternating rounds:
    (program's times, bare times, the rounds' ratios)."""
    if display is None:
        sys.exit('the comparison with a bare present needs python3-xlib: apt-get install python3-xlib')
    size = (1920, 1080)
    picture = render_rgb(render, *size)
    with XSession(*size, wm=False) as x, ChildLog() as log, tempfile.NamedTemporaryFile(suffix='.rgb') as f:
        f.write(picture)
        f.flush()
        procs = [start([program], x.env, log), start([bare, f.name, str(size[0]), str(size[1])], x.env, log)]
        try:
            d = display.Display(x.display)
            if not d.has_extension('DAMAGE') or not d.has_extension('XTEST'):
                sys.exit('the X server has no DAMAGE or XTEST extension')
            d.damage_query_version()
            windows = []
            for name in ('^Form1$', '^Bare$'):
                wid = x.find_window(name, timeout=30)
                wait_for(lambda: x.client_geometry(wid) == (0, 0) + size, 20, 'a 1920x1080 client area')
                w = d.create_resource_object('window', int(wid))
                w.damage_create(damage.DamageReportRawRectangles)
                windows.append(w)
            times = [[], []]
            for r in range(rounds):
                order = (0, 1) if r % 2 == 0 else (1, 0)
                for k in order:
                    times[k].append(outside_click(d, windows[k], (100 + r, 100 + r)))
                    if window_rgb(windows[k]) != picture:  # a round is a click only if it painted
                        sys.exit('%s: the picture after a click is not sivia-render\'s' % ('sivia-timed', 'bare')[k])
            return times[0], times[1], [a / b for a, b in zip(*times)]
        finally:
            for proc in procs:
                proc.kill()
                proc.wait()


def report(where, times, presents, last, rss):
    ratios = sorted(t / p for t, p in zip(times, last) if p > 0)
    times = sorted(times)
    print('%s: click to last present at 1920x1080 over %d clicks: median %.2f ms, min %.2f, p90 %.2f, max %.2f;'
          ' presents per click %d to %d; the last present alone median %.2f ms; click over its last present'
          ' median %.2f (min %.2f, max %.2f); peak RSS %.1f MB' % (
              where, len(times), statistics.median(times), times[0], times[int(0.9 * (len(times) - 1))],
              times[-1], min(presents), max(presents), statistics.median(last), statistics.median(ratios),
              ratios[0], ratios[-1], rss / 1024))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('build_dir', nargs='?', default=os.path.join(ROOT, 'build'))
    ap.add_argument('--clicks', type=int, default=40)
    ap.add_argument('--rounds', type=int, default=40, help='rounds against the bare present (0: none)')
    args = ap.parse_args()
    if benchlib.TINY:
        args.clicks, args.rounds = 2, 2
    sdl = os.path.join(args.build_dir, 'src', 'platform', 'sdl')
    program, bare = os.path.join(sdl, 'sivia-timed'), os.path.join(sdl, 'sivia-bare-present')
    render = os.path.join(args.build_dir, 'sivia-render')
    if not os.access(program, os.X_OK):
        sys.exit('%s not found: build the target sivia-timed (SIVIA_BENCH=ON) first' % program)
    report('X11 (Xvfb)', *on_x11(program, args.clicks))
    report('Wayland (weston)', *on_wayland(program, args.clicks))
    if args.rounds <= 0:
        return
    missing = [path for path in (bare, render) if not os.access(path, os.X_OK)]
    if missing:
        print('no comparison with a bare present: %s not built (the targets sivia-bare-present and sivia-render)'
              % ' and '.join(missing))
        return
    ours, floor, ratios = against_bare(program, bare, render, args.rounds)
    quartiles = statistics.quantiles(ratios, n=4, method='inclusive') if len(ratios) > 1 else ratios * 3
    print('X11 (Xvfb), from outside, release to last damage over %d alternating rounds: the program median '
          '%.2f ms, a bare present of the same picture %.2f ms; the program over the bare present median %.2f '
          '(quartiles %.2f and %.2f, min %.2f, max %.2f)' % (
              len(ratios), statistics.median(ours), statistics.median(floor), statistics.median(ratios),
              quartiles[0], quartiles[2], min(ratios), max(ratios)))


if __name__ == '__main__':
    main()
