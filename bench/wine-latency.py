#!/usr/bin/env python3
"""Click to complete picture on screen: sivia.exe under 32-bit Wine against the Linux
window program, both maximised in one Xvfb + openbox display, measured from outside.

Each round clicks both windows once, the order alternating from round to round. A click
is sent with XTest; every DAMAGE event on the window is timed as it arrives, until the
window has been quiet for a while; the window's pixels are then grabbed and must equal
sivia-render's picture at the client size. The click's time is from the button release
to the last damage event before the quiet, and its presents are the damage events seen
(each present is one image put to the window). The result is the median of the rounds'
ratios, Wine's time over Linux's.

    bench/wine-latency.py [--rounds N] [--screen WxH] [--exe SIVIA_EXE] [--linux SIVIA]
                          [--render SIVIA_RENDER]

With --exe build-win32/sivia-timed.exe it also gives the time each click took inside
the program (from the click handler's start to its last present).
Defaults: build-win32/sivia.exe, build/src/platform/sdl/sivia, build/sivia-render.

    bench/wine-latency.py --threads 1,2,4,all [--eps E] [--clicks N] [--screen WxH]

measures sivia-timed.exe alone instead, the ring at --eps (default 1e-4) on each number
of paving threads in turn ("all": the machine's cores): each click's time from outside
and inside the program, its median, and the speed-up over the first count; every
click's picture must equal sivia-render's on one thread. Where the cross build has
pave-probe.exe (its tests' probes), also the same paving with nothing painted.
Needs python3-xlib (Debian's package of that name) besides what ./scripts/test installs.
"""

import argparse
import os
import re
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import benchlib  # noqa: E402
sys.path.insert(0, os.path.join(ROOT, 'tests', 'support'))
sys.path.insert(0, os.path.join(ROOT, 'tests', 'win32'))
from testkit import XError, render_rgb, wait_for  # noqa: E402
from xsession import XSession  # noqa: E402
from wine import Wine  # noqa: E402

try:
    from Xlib import X, display
    from Xlib.ext import damage, xtest
except ImportError:
    sys.exit('wine-latency.py needs python3-xlib: apt-get install python3-xlib')

QUIET = 0.3     # s without damage that ends a click
TIMEOUT = 20.0  # s for one click's picture


class Watched:
    """One program's window: its damage events and its client's pixels."""

    def __init__(self, name, d, wid):
        self.name, self.d, self.wid = name, d, int(wid)
        self.window = d.create_resource_object('window', self.wid)
        self.damage = self.window.damage_create(damage.DamageReportRawRectangles)
        self.times, self.presents = [], []
        self.clicks = []  # (release, last damage) of each click, ms of CLOCK_MONOTONIC_RAW

    def size(self):
        g = self.window.get_geometry()
        return g.width, g.height

    def rgb(self):
        w, h = self.size()
        data = self.window.get_image(0, 0, w, h, X.ZPixmap, 0xFFFFFFFF).data  # B, G, R, x
        out = bytearray(w * h * 3)
        out[0::3], out[1::3], out[2::3] = data[2::4], data[1::4], data[0::4]
        return w, h, bytes(out)


def click(d, w, want_of_size, at, hold):
    """Clicks w at `at` (root coordinates), the button held `hold` s; (ms from the release
    to the last damage, presents). Adds the click's times to w.clicks."""
    benchlib.damage_times(d, w.wid, QUIET, TIMEOUT)  # whatever showing the window caused
    xtest.fake_input(d, X.MotionNotify, x=at[0], y=at[1])
    xtest.fake_input(d, X.ButtonPress, 1)
    d.sync()
    if hold:
        time.sleep(hold)
        d.sync()
        while d.pending_events():  # what came meanwhile: nothing paints on a press
            d.next_event()
    start = time.monotonic()
    raw = time.clock_gettime(time.CLOCK_MONOTONIC_RAW) - start  # for the program's own clock
    xtest.fake_input(d, X.ButtonRelease, 1)
    d.flush()
    times = benchlib.damage_times(d, w.wid, QUIET, TIMEOUT)
    width, height, got = w.rgb()
    if not times or got != want_of_size(width, height):
        raise SystemExit('%s: no complete picture after the click (%d damage events)' % (w.name, len(times)))
    w.clicks.append((1000 * (start + raw), 1000 * (times[-1] + raw)))
    return 1000 * (times[-1] - start), len(times)


def other_form(x, wid):
    """A window named Form1 other than wid, or None (also while Wine's own windows come
    and go, which can make a search fail)."""
    try:
        return next((i for i in x.xdotool('search', '--name', '^Form1$').split() if i != wid), None)
    except XError:
        return None


def raise_window(x, w):
    x.wmctrl('-i', '-a', w.wid)
    wait_for(lambda: x.focus() == str(w.wid), 10, '%s to be active' % w.name)


INSIDE = re.compile(r'click to last present ([0-9.]+) ms, (\d+) presents')


def sweep_threads(args, counts):
    """sivia-timed.exe alone on each thread count: (count, outside ms, inside ms) medians."""
    options = ['--eps', args.eps]
    renders = {}

    def want(w, h):
        if (w, h) not in renders:
            renders[w, h] = render_rgb(args.render, w, h, options + ['--threads', '1'])
        return renders[w, h]

    screen_w, screen_h = (int(v) for v in args.screen.split('x'))
    rows = []
    with XSession(screen_w, screen_h, wm=True) as x, Wine(x) as wine:
        d = display.Display(x.display)
        if not d.has_extension('DAMAGE') or not d.has_extension('XTEST'):
            sys.exit('the X server lacks DAMAGE or XTEST')
        d.damage_query_version()
        for n in counts:
            proc = wine.start(args.exe, *options, '--threads', str(n))
            w = Watched('sivia.exe --threads %d' % n, d, wine.find_window('^Form1$', proc))
            wait_for(lambda: w.size()[0] == screen_w, 60, '%s to be maximised' % w.name)
            cx, cy, cw, ch = x.client_geometry(w.wid)
            for i in range(args.clicks):
                ms, _ = click(d, w, want, (cx + cw // 2 + i, cy + ch // 2 + i), 0)
                w.times.append(ms)
            inside = [float(v) for v, _ in INSIDE.findall(wine.log(limit=None))]
            x.wmctrl('-i', '-c', str(w.wid))
            proc.wait(timeout=60)
            if len(inside) != args.clicks:
                sys.exit('%s: %d click reports, want %d: is it sivia-timed.exe?' % (w.name, len(inside), args.clicks))
            rows.append((n, statistics.median(w.times), statistics.median(inside)))
            print('--threads %2d: click to complete picture %s ms; inside %s ms' % (
                n, ' '.join('%.0f' % t for t in w.times), ' '.join('%.0f' % t for t in inside)), flush=True)
        alone = paving_alone(wine, os.path.join(os.path.dirname(args.exe), 'pave-probe.exe'), args.eps, counts)
    print('sivia.exe under Wine, the ring at eps %s, %dx%d, medians of %d clicks (%d cores):'
          % (args.eps, screen_w, screen_h, args.clicks, os.cpu_count()))
    print('threads  outside ms  inside ms  speed-up (inside)' + ('  paving alone ms (best of 3)' if alone else ''))
    for n, outside, inside in rows:
        print('%7d  %10.1f  %9.1f  %6.2f' % (n, outside, inside, rows[0][2] / inside)
              + ('  %10s' % alone.get(n, '?') if alone else ''))


def paving_alone(wine, probe, eps, counts):
    """{threads: ms} of pave-probe.exe (the pool's paving, nothing painted), or {}."""
    if not os.path.exists(probe):
        return {}
    res = subprocess.run(['wine', probe, eps] + [str(n) for n in counts], env=wine.env, stdin=subprocess.DEVNULL,
                         capture_output=True, timeout=600)
    if res.returncode != 0:
        sys.exit('%s failed: %s' % (probe, res.stderr.decode(errors='replace')))
    out = res.stdout.decode().replace('\r', '')
    for line in out.splitlines():
        if not line.startswith('threads '):
            print('pave-probe.exe under Wine: ' + line)  # what a thread's start and a wake cost there
    return {int(n): ms for n, ms in re.findall(r'^threads (\d+): ([0-9.]+) ms', out, re.M)}


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--rounds', type=int, default=21)
    ap.add_argument('--screen', default='1920x1080', help='the Xvfb screen (default 1920x1080)')
    ap.add_argument('--hold', type=float, default=0, help='ms between press and release (default 0)')
    ap.add_argument('--exe', default=os.path.join(ROOT, 'build-win32', 'sivia.exe'))
    ap.add_argument('--linux', default=os.path.join(ROOT, 'build', 'src', 'platform', 'sdl', 'sivia'))
    ap.add_argument('--render', default=os.path.join(ROOT, 'build', 'sivia-render'))
    ap.add_argument('--threads', help='instead: sivia-timed.exe alone on these thread counts, e.g. 1,2,4,all')
    ap.add_argument('--eps', default='1e-4', help='with --threads: the ring at this epsilon (default 1e-4)')
    ap.add_argument('--clicks', type=int, default=5, help='with --threads: clicks on each count (default 5)')
    args = ap.parse_args()
    if benchlib.TINY:
        args.rounds = 2
    if args.threads:
        if args.exe == ap.get_default('exe'):
            args.exe = os.path.join(ROOT, 'build-win32', 'sivia-timed.exe')
        try:
            counts = [os.cpu_count() if c == 'all' else int(c) for c in args.threads.split(',')]
        except ValueError:
            ap.error('--threads: numbers or "all", separated by commas')
        for path in (args.exe, args.render):
            if not os.path.exists(path):
                sys.exit('%s not found: build the Linux and Windows programs first' % path)
        sweep_threads(args, counts)
        return
    for path in (args.exe, args.linux, args.render):
        if not os.path.exists(path):
            sys.exit('%s not found: build the Linux and Windows programs first (./scripts/test builds both)' % path)

    renders = {}

    def want(w, h):
        if (w, h) not in renders:
            renders[w, h] = render_rgb(args.render, w, h)
        return renders[w, h]

    screen_w, screen_h = (int(v) for v in args.screen.split('x'))
    with XSession(screen_w, screen_h, wm=True) as x, Wine(x) as wine:
        linux = subprocess.Popen([args.linux], env=x.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        try:
            linux_wid = x.find_window('^Form1$', timeout=30)
            proc = wine.start(args.exe)
            wine_wid = wine.find_window('^Form1$', proc)
            wine_wid = wait_for(lambda: other_form(x, linux_wid), 60, 'the Wine window')
            d = display.Display(x.display)
            if not d.has_extension('DAMAGE') or not d.has_extension('XTEST'):
                sys.exit('the X server lacks DAMAGE or XTEST')
            d.damage_query_version()
            programs = [Watched('sivia.exe (Wine)', d, wine_wid), Watched('sivia (Linux)', d, linux_wid)]
            for w in programs:
                wait_for(lambda: w.size()[0] == screen_w, 30, '%s to be maximised' % w.name)
            print('client areas: %s' % ', '.join('%s %dx%d' % ((w.name,) + w.size()) for w in programs))

            ratios = []
            for r in range(args.rounds):
                order = programs if r % 2 == 0 else programs[::-1]
                got = {}
                for w in order:
                    raise_window(x, w)
                    cx, cy, cw, ch = x.client_geometry(w.wid)
                    ms, presents = click(d, w, want, (cx + cw // 2 + r, cy + ch // 2 + r), args.hold / 1000)
                    w.times.append(ms)
                    w.presents.append(presents)
                    got[w.name] = ms
                ratios.append(got[programs[0].name] / got[programs[1].name])
                print('round %2d: %s  ratio %.2f' % (r + 1, '  '.join('%s %.1f ms, %d presents' % (
                    w.name, w.times[-1], w.presents[-1]) for w in programs), ratios[-1]), flush=True)
            log = wine.log(limit=None)
            inside = [tuple(float(v) for v in c) for c in re.findall(
                r'click to last present ([0-9.]+) ms, (\d+) presents; the last present ([0-9.]+) ms; at ([0-9.]+) ms',
                log)]
            presses = [float(v) for v in re.findall(r'press at ([0-9.]+) ms', log)]
        finally:
            linux.kill()
            linux.wait()

    for w in programs:
        print('%s: click to complete picture median %.1f ms (min %.1f, max %.1f); presents per click %d to %d'
              % (w.name, statistics.median(w.times), min(w.times), max(w.times), min(w.presents),
                 max(w.presents)))
    if inside:  # sivia-timed.exe says what the clicks took inside the program
        ms, presents, last, at = ([c[i] for c in inside] for i in range(4))
        print('inside %s: click handler to its last present median %.1f ms (min %.1f, max %.1f), the last present '
              '(BitBlt, GdiFlush and the look at the queue that puts it on the X server) median %.2f ms; presents per click %d to %d'
              % (os.path.basename(args.exe), statistics.median(ms), min(ms), max(ms), statistics.median(last),
                 min(presents), max(presents)))
        if len(at) == len(programs[0].clicks):  # one line per click: where the rest of the time goes
            before = [a - c[0] for a, c in zip(at, programs[0].clicks)]
            if len(presses) == len(at):
                press = [p - c[0] for p, c in zip(presses, programs[0].clicks)]
                print('  the release to the press reaching the window (WM_LBUTTONDOWN; the press was sent before the '
                      'release) median %.2f ms (min %.2f, max %.2f); from there to the click handler median %.2f ms'
                      % (statistics.median(press), min(press), max(press),
                         statistics.median([b - p for b, p in zip(before, press)])))
            after = [c[1] - a - t for a, t, c in zip(at, ms, programs[0].clicks)]
            print('  release to the click handler median %.2f ms (min %.2f, max %.2f); the end of its last present to the '
                  'last damage median %.2f ms (min %.2f, max %.2f; below 0 when the picture came before the end)' % (statistics.median(before), min(before),
                                                                       max(before), statistics.median(after),
                                                                       min(after), max(after)))
    print('ratio Wine / Linux over %d rounds: median %.2f (min %.2f, max %.2f)'
          % (len(ratios), statistics.median(ratios), min(ratios), max(ratios)))


if __name__ == '__main__':
    main()
