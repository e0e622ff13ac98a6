"""A private Wayland session for end-to-end tests: weston with its x11 backend, nested in
an XSession, optionally with XWayland. weston's output is an X window at (0, 0) on the
XSession's screen, so pixels are read and the pointer is driven from the X side.

    with WestonSession(1600, 900) as w:
        proc = subprocess.Popen([program], env=w.env)
        w.click(100, 200)
        rgb = w.capture()          # the output, width * height raw RGB bytes

The X screen is larger than weston's output: weston's x11 backend follows the pointer by
relative motion, which drifts, and takes its absolute position only when the pointer
enters its window, so every move leaves the output first and enters it at the target.
Every session has its own X display, runtime directory and socket.
"""

import os
import re
import signal
import subprocess
import tempfile
import time

from testkit import BTN_FACE, XError, solid_rgb, wait_for
from xsession import XSession, _die_with_parent

MARGIN = 64        # of X screen around weston's output, where the pointer goes to leave it
PANEL_HEIGHT = 32  # weston's desktop panel along the top of the output, in logical pixels
FACE_PIXEL = solid_rgb(1, 1, BTN_FACE)
# The buttons of the title bar that the program draws (libdecor's), as distances from
# the right end of the window.
MAXIMISE_BUTTON = 48
CLOSE_BUTTON = 17


class NestedOutput:
    """What a compositor nested in an XSession shares: its process (`_compositor`, run in
    a session of its own) and its output, width x height pixels at (0, 0) of the X screen.
    A subclass says how the pointer gets there (`move`) and where it rests
    (`park_pointer`)."""

    _compositor = None

    def kill_compositor(self):
        """Kills the compositor and what it started (SIGKILL), as if it crashed."""
        if self._compositor is not None and self._compositor.poll() is None:
            try:
                os.killpg(self._compositor.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self._compositor.wait()

    def click(self, x, y, button=1):
        """Clicks `button` at output pixel (x, y), then parks the pointer."""
        self.move(x, y)
        self.x.xdotool('click', button)
        self.park_pointer()

    def title_bar(self, client, from_right=None):
        """A point on the title bar of the maximised window whose client is (x, y, width,
        height): from_right pixels left of its right end (MAXIMISE_BUTTON, CLOSE_BUTTON),
        or its middle."""
        x, y, width, _ = client
        return (x + (width // 2 if from_right is None else width - from_right),
                (self.panel_height * self.scale + y) // 2)

    def capture(self):
        """The whole output as raw RGB bytes, rows top to bottom, width * height pixels."""
        return self.x.capture('root', (0, 0, self.width, self.height))[2]


class WestonSession(NestedOutput):
    """weston on an XSession, its output width x height device pixels at scale (the
    logical size divided by it), with XWayland if asked. Leaving kills weston and the X
    server."""

    panel_height = PANEL_HEIGHT  # logical pixels above a maximised window's title bar

    def __init__(self, width=1600, height=900, scale=1, xwayland=False):
        self.width, self.height, self.scale, self.xwayland = width, height, scale, xwayland
        self.x = XSession(width + MARGIN, height + MARGIN, wm=False)
        self.env = None           # for Wayland clients: no DISPLAY
        self.xwayland_env = None  # for X clients on XWayland
        self._tmp = None

    def __enter__(self):
        self.x.__enter__()
        try:
            self._start()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        self.kill_compositor()
        if self._tmp:
            self._tmp.cleanup()
            self._tmp = None
        self.x.__exit__(*exc)
        return False

    def _start(self):
        self._tmp = tempfile.TemporaryDirectory(prefix='wsession-')
        runtime = os.path.join(self._tmp.name, 'runtime')
        os.mkdir(runtime, 0o700)
        self._log_path = os.path.join(self._tmp.name, 'weston.log')
        socket = 'wayland-sivia'
        args = ['weston', '--backend=x11-backend.so', '--socket=' + socket, '--width=%d' % (self.width // self.scale),
                '--height=%d' % (self.height // self.scale), '--scale=%d' % self.scale, '--use-pixman', '--idle-time=0',
                '--log=' + self._log_path]
        if self.xwayland:
            args.append('--xwayland')
        wenv = dict(self.x.env, XDG_RUNTIME_DIR=runtime)
        self._compositor = subprocess.Popen(args, env=wenv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, start_new_session=True,
                                        preexec_fn=_die_with_parent)
        self.env = {k: v for k, v in wenv.items() if k != 'DISPLAY'}
        self.env['WAYLAND_DISPLAY'] = socket
        wait_for(self._panel_drawn, 30, 'weston and its panel on %s' % self.x.display, interval=0.05)
        self.park_pointer()
        if self.xwayland:
            number = wait_for(lambda: re.search(r'xserver listening on display :(\d+)', self.log()), 20,
                              'weston\'s XWayland display').group(1)
            self.xwayland_env = {k: v for k, v in wenv.items() if k != 'WAYLAND_DISPLAY'}
            self.xwayland_env['DISPLAY'] = ':' + number

    def _panel_drawn(self):
        if self._compositor.poll() is not None:
            raise XError('weston exited with status %d: %s' % (self._compositor.returncode, self.log()[-2000:]))
        if 'launching' not in self.log():
            return False
        # The clock at the panel's right end is drawn in light pixels on a dark panel.
        rgb = self.capture()
        row = (PANEL_HEIGHT * self.scale) // 2
        start = 3 * (row * self.width + self.width - 200 * self.scale)
        strip = rgb[start:start + 3 * 180 * self.scale]
        return any(b > 0xC0 for b in strip[0::3])

    def log(self):
        try:
            with open(self._log_path, errors='replace') as f:
                return f.read()
        except OSError:
            return ''

    # -- the pointer and the pixels --------------------------------------------------

    def move(self, x, y):
        """Puts weston's pointer at output pixel (x, y): out of the output, then in there."""
        self.x.xdotool('mousemove', '--sync', self.width + MARGIN // 2, self.height + MARGIN // 2)
        time.sleep(0.05)
        for dx in (0, 1):  # weston does not always see the first motion after an enter
            self.x.xdotool('mousemove', '--sync', x + dx, y)
            time.sleep(0.05)

    def park_pointer(self):
        """The pointer onto the middle of the panel, where it covers no client (weston
        draws it into its output)."""
        self.move(self.width // 2, (PANEL_HEIGHT * self.scale) // 4)


def maximised_client(w, rgb):
    """(x, y, width, height) of a maximised window's client area on weston's output while
    it shows the background: the rows, down to the bottom, that are wholly clBtnFace,
    reaching up to below the panel and a title bar (at most 48 logical pixels high)."""
    width, height = w.width, w.height
    row = FACE_PIXEL * width
    y = height
    while y > 0 and rgb[3 * (y - 1) * width:3 * y * width] == row:
        y -= 1
    return (0, y, width, height - y) if y <= (w.panel_height + 48) * w.scale else None


def background_rect(w, rgb, min_width=100):
    """(x, y, width, height) of the largest rectangle in clBtnFace on weston's output, as
    rows of the same run of clBtnFace pixels, at least min_width wide; None if there is none."""
    runs = []  # per row, its longest run of clBtnFace pixels: (x, width)
    for y in range(w.height):
        row = rgb[3 * y * w.width:3 * (y + 1) * w.width]
        best = (0, 0)
        for m in re.finditer(b'(?:' + re.escape(FACE_PIXEL) + b')+', row):
            start = -(-m.start() // 3)  # the first whole pixel of the run
            length = m.end() // 3 - start
            if length > best[1]:
                best = (start, length)
        runs.append(best)
    found, y = None, 0
    while y < w.height:
        end = y
        while end < w.height and runs[end] == runs[y]:
            end += 1
        x, width = runs[y]
        if width >= min_width and (found is None or width * (end - y) > found[2] * found[3]):
            found = (x, y, width, end - y)
        y = end
    return found
