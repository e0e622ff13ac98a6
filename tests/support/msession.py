"""A private GNOME compositor for end-to-end tests: mutter nested in an XSession as a
Wayland compositor (`mutter --nested --wayland --no-x11`), in its own D-Bus session. Its
output is an X window at (0, 0) of the XSession's screen, width x height pixels at
scale 1, with no panel: a maximised window's title bar is at the top of the output.
Pixels are read and the pointer is driven from the X side, as with WestonSession.

    with MutterSession(1200, 800) as m:
        proc = subprocess.Popen([program], env=m.env)
        m.click(100, 200)
        rgb = m.capture()          # the output, width * height raw RGB bytes

Every session has its own X display, runtime directory, D-Bus session and socket.
"""

import os
import shutil
import subprocess
import tempfile
import time

from testkit import XError, wait_for
from wsession import NestedOutput
from xsession import Session, XSession, _die_with_parent

MARGIN = 64  # of X screen beside mutter's output


class MutterSession(NestedOutput, Session):
    """mutter's output of width x height on an XSession; leaving kills mutter, its D-Bus
    session and the X server."""

    panel_height = 0  # no panel above a maximised window
    scale = 1

    def __init__(self, width=1200, height=800):
        self.width, self.height = width, height
        self.x = XSession(width + MARGIN, height + MARGIN, wm=False)
        self.env = None  # for Wayland clients: no DISPLAY
        self._tmp = None
        self._log = None

    def _start(self):
        self.x.__enter__()
        self._tmp = tempfile.mkdtemp(prefix='msession-')
        runtime = os.path.join(self._tmp, 'runtime')
        os.mkdir(runtime, 0o700)
        socket = 'wayland-sivia'
        env = dict(self.x.env, XDG_RUNTIME_DIR=runtime, MUTTER_DEBUG_DUMMY_MODE_SPECS='%dx%d' % (self.width, self.height),
                   MUTTER_DEBUG_DUMMY_MONITOR_SCALES='1', GSETTINGS_BACKEND='memory')
        self._log = open(os.path.join(self._tmp, 'mutter.log'), 'wb')
        self._compositor = subprocess.Popen(
            ['dbus-run-session', '--', 'mutter', '--nested', '--wayland', '--no-x11', '--wayland-display=' + socket],
            env=env, stdin=subprocess.DEVNULL, stdout=self._log, stderr=self._log, start_new_session=True,
            preexec_fn=_die_with_parent)
        self.env = {k: v for k, v in env.items() if k != 'DISPLAY'}
        self.env['WAYLAND_DISPLAY'] = socket
        wait_for(self._ready, 30, 'mutter on %s' % self.x.display, interval=0.05)
        self.park_pointer()

    def _ready(self):
        if self._compositor.poll() is not None:
            raise XError('mutter exited with status %d: %s' % (self._compositor.returncode, self.log()[-2000:]))
        socket = os.path.join(self.env['XDG_RUNTIME_DIR'], self.env['WAYLAND_DISPLAY'])
        if not os.path.exists(socket):
            return False
        tree = self.x._tool(['xwininfo', '-root', '-tree']).stdout
        return '"mutter"' in tree and ('%dx%d+0+0' % (self.width, self.height)) in tree

    def log(self):
        try:
            with open(os.path.join(self._tmp, 'mutter.log'), errors='replace') as f:
                return f.read()
        except (OSError, TypeError):
            return ''

    def _stop(self):
        self.kill_compositor()
        if self._log:
            self._log.close()
            self._log = None
        if self._tmp:
            shutil.rmtree(self._tmp, ignore_errors=True)
            self._tmp = None
        self.x.__exit__(None, None, None)

    # -- the pointer and the pixels --------------------------------------------------

    def move(self, x, y):
        """Puts mutter's pointer at output pixel (x, y)."""
        self.x.xdotool('mousemove', '--sync', x, y)
        time.sleep(0.05)

    def park_pointer(self):
        """The pointer onto the output's top left corner: mutter draws it into its output
        even once it has left, and there it covers only the left end of a maximised
        window's title bar."""
        self.move(1, 1)
