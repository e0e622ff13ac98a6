"""A private X session for end-to-end tests: Xvfb on a free display, optionally openbox,
and the few X tools the tests drive windows with (xdotool, xwininfo, xprop, wmctrl,
ImageMagick's import and convert).

    with XSession() as x:
        proc = subprocess.Popen([program], env=x.env)
        wid = x.find_window('^Form1$')
        x.click(wid, 10, 10)
        w, h, rgb = x.capture(wid)

Standard library only. Every session picks its own display, so tests may run in parallel.
"""

import os
import select
import re
import shlex
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

# ImageMagick's own binaries, not whatever else may be first on PATH.
IMPORT = '/usr/bin/import' if os.path.exists('/usr/bin/import') else 'import'
CONVERT = '/usr/bin/convert' if os.path.exists('/usr/bin/convert') else 'convert'


def _die_with_parent():
    """In a child before exec: be killed when the process that started it dies, so that
    a test killed on a timeout leaves no X server behind (Linux's PR_SET_PDEATHSIG)."""
    try:
        import ctypes
        ctypes.CDLL(None).prctl(1, signal.SIGKILL)
    except (OSError, AttributeError):
        pass


class XError(RuntimeError):
    """An X tool failed or a condition was not reached in time."""


def wait_for(condition, timeout, what, interval=0.02):
    """Polls condition() until it returns a true value, which is returned; raises XError
    naming `what` after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise XError('timed out after %gs waiting for %s' % (timeout, what))
        time.sleep(interval)


def png_size(png):
    """(width, height) from a PNG's IHDR chunk."""
    if png[:8] != b'\x89PNG\r\n\x1a\n' or png[12:16] != b'IHDR':
        raise XError('not a PNG image (%d bytes)' % len(png))
    return int.from_bytes(png[16:20], 'big'), int.from_bytes(png[20:24], 'big')


def png_to_rgb(png):
    """(width, height, raw 8-bit RGB bytes, rows top to bottom) of a PNG image."""
    width, height = png_size(png)
    res = subprocess.run([CONVERT, 'png:-', '-alpha', 'off', '-depth', '8', 'rgb:-'], input=png,
                         capture_output=True, timeout=60)
    if res.returncode != 0:
        raise XError('convert failed: %s' % res.stderr.decode(errors='replace').strip())
    if len(res.stdout) != width * height * 3:
        raise XError('convert gave %d bytes for %dx%d' % (len(res.stdout), width, height))
    return width, height, res.stdout


def render_rgb(sivia_render, width, height):
    """The picture one click paints on a width x height client area, as raw RGB bytes,
    rendered headlessly by sivia-render."""
    with tempfile.TemporaryDirectory(prefix='sivia-render-') as tmp:
        out = os.path.join(tmp, 'render.png')
        res = subprocess.run([sivia_render, '--size', '%dx%d' % (width, height), '--output', out],
                             capture_output=True, timeout=120)
        if res.returncode != 0:
            raise XError('sivia-render failed: %s' % res.stderr.decode(errors='replace').strip())
        with open(out, 'rb') as f:
            w, h, rgb = png_to_rgb(f.read())
    if (w, h) != (width, height):
        raise XError('sivia-render gave %dx%d, asked for %dx%d' % (w, h, width, height))
    return rgb


def first_difference(a, b, width):
    """None if the two RGB images are equal, else where and how they first differ:
    "(x, y): got #rrggbb want #rrggbb" (a is "got"), or a note on differing sizes."""
    if len(a) != len(b):
        return 'sizes differ: got %d bytes, want %d' % (len(a), len(b))
    if a == b:
        return None
    chunk = 3 * 4096
    start = next(k for k in range(0, len(a), chunk) if a[k:k + chunk] != b[k:k + chunk])
    i = next(k for k in range(start, len(a)) if a[k] != b[k]) // 3 * 3
    p = i // 3
    return '(%d, %d): got #%s want #%s' % (p % width, p // width, a[i:i + 3].hex(), b[i:i + 3].hex())


def solid_rgb(width, height, rgb):
    """A width x height image in one colour given as 0xRRGGBB."""
    return bytes(((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF)) * (width * height)


# The window managers a session can run: what starts each one (after it, the file that
# says it is ready, if it has a way to say so).
WINDOW_MANAGERS = {
    'openbox': lambda started: ['openbox', '--sm-disable', '--startup', 'touch ' + shlex.quote(started)],
    'icewm': lambda started: ['icewm', '--replace'],
    'metacity': lambda started: ['metacity', '--replace', '--sm-disable'],
}


class Session:
    """A context manager around _start and _stop: a start that fails part way stops
    what it started; _stop must cope with any part never started."""

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self._stop()
            raise
        return self

    def __exit__(self, *exc):
        self._stop()
        return False


class XSession(Session):
    """Xvfb on a free display (-nolisten tcp, -screen 0 WxHx24) and a window manager:
    wm=True or 'openbox' for openbox, 'icewm', 'metacity', or False for none.
    Entering waits until both accept clients; leaving kills everything it started."""

    def __init__(self, width=1920, height=1080, wm=True):
        self.width, self.height = width, height
        self.wm = 'openbox' if wm is True else wm
        self.display = None
        self.env = None
        self._xvfb = None
        self._wm = None
        self._tmp = None
        self._logs = []

    # -- lifetime ----------------------------------------------------------------

    def _start(self):
        self._tmp = tempfile.mkdtemp(prefix='xsession-')
        read_fd, write_fd = os.pipe()
        try:
            # -displayfd: the server picks a free display and writes its number once it
            # accepts connections.
            self._xvfb = subprocess.Popen(
                ['Xvfb', '-displayfd', str(write_fd), '-nolisten', 'tcp', '-noreset',
                 '-screen', '0', '%dx%dx24' % (self.width, self.height)],
                pass_fds=(write_fd,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=self._logfile('xvfb'), start_new_session=True, preexec_fn=_die_with_parent)
            os.close(write_fd)
            write_fd = -1
            number = self._read_display_number(read_fd)
        finally:
            os.close(read_fd)
            if write_fd >= 0:
                os.close(write_fd)
        self.display = ':%d' % number
        self.env = dict(os.environ)
        self.env['DISPLAY'] = self.display
        self.env.pop('WAYLAND_DISPLAY', None)
        # Keep the window manager's and other tools' files out of the user's home.
        self.env['XDG_CONFIG_HOME'] = os.path.join(self._tmp, 'config')
        self.env['XDG_CACHE_HOME'] = os.path.join(self._tmp, 'cache')
        if self.wm:
            # openbox announces itself on the root window before it is done starting, and
            # a window mapped in between is never managed (nor mapped): its map request is
            # lost. It runs the --startup command once it is done; that command's file is
            # what says it is ready. The others announce themselves on the root window
            # once they manage windows.
            self._wm_started = os.path.join(self._tmp, 'wm-started')
            self._wm = subprocess.Popen(WINDOW_MANAGERS[self.wm](self._wm_started), env=self.env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=self._logfile(self.wm),
                                        start_new_session=True, preexec_fn=_die_with_parent)
            wait_for(self._wm_ready, 20, '%s on %s' % (self.wm, self.display), interval=0.02)

    def _read_display_number(self, fd):
        deadline = time.monotonic() + 20
        data = b''
        while not data.endswith(b'\n'):
            if self._xvfb.poll() is not None:
                raise XError('Xvfb exited with status %d: %s' % (self._xvfb.returncode, self._log('xvfb')))
            if time.monotonic() >= deadline:
                raise XError('Xvfb did not start within 20s')
            ready, _, _ = select.select([fd], [], [], 0.1)
            if ready:
                chunk = os.read(fd, 64)
                if not chunk:
                    raise XError('Xvfb closed its display pipe: %s' % self._log('xvfb'))
                data += chunk
        return int(data.strip())

    def _wm_ready(self):
        if self._wm.poll() is not None:
            raise XError('%s exited with status %d: %s' % (self.wm, self._wm.returncode, self._log(self.wm)))
        if self.wm == 'openbox' and not os.path.exists(self._wm_started):
            return False
        res = self._tool(['xprop', '-root', '_NET_SUPPORTING_WM_CHECK'], check=False)
        return res.returncode == 0 and 'window id #' in res.stdout

    def _logfile(self, name):
        f = open(os.path.join(self._tmp, name + '.log'), 'wb')
        self._logs.append(f)
        return f

    def _log(self, name):
        try:
            with open(os.path.join(self._tmp, name + '.log'), 'rb') as f:
                return f.read().decode(errors='replace').strip()[-2000:]
        except OSError:
            return ''

    def _stop(self):
        for proc in (self._wm, self._xvfb):
            if proc is not None and proc.poll() is None:
                try:
                    os.killpg(proc.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                proc.wait()
        self._wm = self._xvfb = None
        for f in self._logs:
            f.close()
        self._logs = []
        if self._tmp:
            shutil.rmtree(self._tmp, ignore_errors=True)
            self._tmp = None

    def kill_server(self):
        """Kills the X server at once (SIGKILL), as if the display went away."""
        if self._xvfb is not None and self._xvfb.poll() is None:
            os.killpg(self._xvfb.pid, signal.SIGKILL)
            self._xvfb.wait()

    # -- tools -------------------------------------------------------------------

    def _tool(self, args, check=True, timeout=30, input=None):
        res = subprocess.run(args, env=self.env, capture_output=True, timeout=timeout, input=input,
                             text=input is None or isinstance(input, str))
        if check and res.returncode != 0:
            raise XError('%s failed (%d): %s' % (' '.join(args), res.returncode, str(res.stderr).strip()))
        return res

    def xdotool(self, *args, timeout=30):
        """Runs xdotool with the given arguments on this display; its stdout."""
        return self._tool(['xdotool'] + [str(a) for a in args], timeout=timeout).stdout

    def wmctrl(self, *args):
        """Runs wmctrl with the given arguments on this display; its stdout."""
        return self._tool(['wmctrl'] + [str(a) for a in args]).stdout

    def property(self, wid, name, format=None):
        """xprop's text for one property of a window ("" if it is not set). With an xprop
        format such as '32c', the values come as plain numbers: "NAME = 1, 2, 3"."""
        args = ['-notype', '-f', name, format, ' = $0+'] if format else []
        res = self._tool(['xprop', '-id', str(wid)] + args + [name], check=False)
        if res.returncode != 0 or 'not found' in res.stdout or 'no such atom' in res.stdout:
            return ''
        return res.stdout.strip()

    # -- windows -----------------------------------------------------------------

    def find_window(self, name_regex='^Form1$', timeout=15):
        """The id of the first window whose name matches, waiting up to `timeout` s."""
        try:
            out = self.xdotool('search', '--sync', '--name', name_regex, timeout=timeout)
        except subprocess.TimeoutExpired:
            raise XError('no window named %r within %gs' % (name_regex, timeout)) from None
        ids = out.split()
        if not ids:
            raise XError('no window named %r' % name_regex)
        return ids[0]

    def find_named(self, name_regex, timeout=15):
        """Like find_window, from the X server's window tree: also finds windows whose name
        xdotool cannot match (such as one with a UTF-8 typed WM_NAME)."""
        pattern = re.compile(name_regex)

        def found():
            tree = self._tool(['xwininfo', '-root', '-tree']).stdout
            for m in re.finditer(r'^\s*(0x[0-9a-f]+) "((?:[^"\\]|\\.)*)":', tree, re.M):
                if pattern.search(m.group(2)):
                    return str(int(m.group(1), 16))
            return None

        return wait_for(found, timeout, 'a window named %r' % name_regex, interval=0.05)

    def client_geometry(self, wid):
        """(x, y, width, height) of the window's client area, x and y on the root window."""
        out = self._tool(['xwininfo', '-id', str(wid)]).stdout

        def field(label):
            m = re.search(r'^\s*%s:\s*(-?\d+)' % re.escape(label), out, re.M)
            if not m:
                raise XError('xwininfo gave no %r for %s' % (label, wid))
            return int(m.group(1))

        return (field('Absolute upper-left X'), field('Absolute upper-left Y'), field('Width'),
                field('Height'))

    def map_state(self, wid):
        """xwininfo's map state: 'IsViewable', 'IsUnMapped' or 'IsUnviewable'."""
        out = self._tool(['xwininfo', '-id', str(wid)]).stdout
        m = re.search(r'Map State:\s*(\w+)', out)
        return m.group(1) if m else ''

    def focus(self):
        """The id of the window that has the input focus, as xdotool gives it."""
        return self._tool(['xdotool', 'getwindowfocus'], check=False).stdout.strip()

    def keeps_focus(self, wid, seconds=0.3):
        """Whether the window has the input focus and still has it `seconds` later."""
        if self.focus() != str(wid):
            return False
        time.sleep(seconds)
        return self.focus() == str(wid)

    def click(self, wid, x, y, button=1):
        """Moves the pointer to (x, y) inside the client area and clicks `button`."""
        cx, cy, _, _ = self.client_geometry(wid)
        self.xdotool('mousemove', '--sync', cx + x, cy + y, 'click', button)

    def capture(self, wid):
        """(width, height, raw RGB bytes) of the client area as the X server holds it."""
        res = subprocess.run([IMPORT, '-window', str(wid), 'png:-'], env=self.env, capture_output=True,
                             timeout=60)
        if res.returncode != 0:
            raise XError('import failed: %s' % res.stderr.decode(errors='replace').strip())
        return png_to_rgb(res.stdout)


class ProgramTestCase(unittest.TestCase):
    """A test case of the window program: skipped unless SIVIA and SIVIA_RENDER name the
    programs; render(w, h) is sivia-render's picture at that size, rendered once."""

    @classmethod
    def setUpClass(cls):
        if not os.environ.get('SIVIA') or not os.environ.get('SIVIA_RENDER'):
            raise unittest.SkipTest('SIVIA and SIVIA_RENDER must name the programs')
        cls.renders = {}

    def render(self, width, height):
        if (width, height) not in self.renders:
            self.renders[(width, height)] = render_rgb(os.environ['SIVIA_RENDER'], width, height)
        return self.renders[(width, height)]
