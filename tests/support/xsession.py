"""A private X session for end-to-end tests: Xvfb on a free display, optionally a window
manager, and the few X tools the tests drive windows with (xdotool, xwininfo, xprop,
wmctrl); captures are read from the server itself (python3-xlib).

    with XSession() as x:
        proc = subprocess.Popen([program], env=x.env)
        wid = x.find_window('^Form1$')
        x.click(wid, 10, 10)
        w, h, rgb = x.capture(wid)

Every session picks its own display, so tests may run in parallel.
"""

import os
import re
import select
import shlex
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time

from testkit import XError, wait_for

CAPTURE_TIMEOUT = 10  # s for one capture; a capture that takes longer is tried again
CAPTURE_TRIES = 3


def _die_with_parent():
    """In a child before exec: be killed when the process that started it dies, so that
    a test killed on a timeout leaves no X server behind (Linux's PR_SET_PDEATHSIG)."""
    try:
        import ctypes
        ctypes.CDLL(None).prctl(1, signal.SIGKILL)
    except (OSError, AttributeError):
        pass


# The window managers a session can run: what starts each one (after it, the file that
# says it is ready, if it has a way to say so).
WINDOW_MANAGERS = {
    'openbox': lambda started: ['openbox', '--sm-disable', '--startup', 'touch ' + shlex.quote(started)],
    'icewm': lambda started: ['icewm', '--replace'],
    'metacity': lambda started: ['metacity', '--replace', '--sm-disable'],
    # GNOME's, as an X window manager and compositor, in a D-Bus session of its own.
    'mutter': lambda started: ['dbus-run-session', '--', 'mutter', '--x11', '--replace', '--sm-disable'],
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
    wm=True or 'openbox' for openbox, 'icewm', 'metacity', 'mutter', or False for none.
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
        self._display = None  # the captures' connection, opened by the first capture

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
            # mutter keeps its settings in memory and its sockets in a runtime folder of ours.
            runtime = os.path.join(self._tmp, 'runtime')
            os.mkdir(runtime, 0o700)
            wm_env = dict(self.env, GSETTINGS_BACKEND='memory', XDG_RUNTIME_DIR=runtime)
            self._wm = subprocess.Popen(WINDOW_MANAGERS[self.wm](self._wm_started), env=wm_env,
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
        self._close_xlib()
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
        self._close_xlib()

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

    def capture(self, wid, area=None):
        """(width, height, raw RGB bytes) of a window ('root' for the screen) as the X
        server holds it, or of area = (x, y, width, height) of it. Each try is bounded: a
        server that does not answer within CAPTURE_TIMEOUT s is left, and the capture tried
        again on a new connection."""
        for _ in range(CAPTURE_TRIES):
            result = {}
            worker = threading.Thread(target=self._grab, args=(wid, area, result), daemon=True)
            worker.start()
            worker.join(CAPTURE_TIMEOUT)
            if not worker.is_alive():
                self._display = result.get('display')
                if 'error' in result:
                    raise result['error']
                return result['picture']
            # Wake the stuck request, if it got as far as a connection; the thread ends
            # with it (or, stuck in connecting, is left to end with the process).
            self._display = None
            if 'display' in result:
                try:
                    result['display'].display.socket.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
        raise XError('no capture of %s in %d tries of %gs' % (wid, CAPTURE_TRIES, CAPTURE_TIMEOUT))

    def _grab(self, wid, area, result):
        """capture's one try, in its own thread: result gets 'display' (the connection
        used) and 'picture', or 'error'."""
        try:
            from Xlib import X, display, error  # python3-xlib
        except ImportError:
            result['error'] = XError('captures need python3-xlib for this interpreter (apt-get install python3-xlib)')
            return
        try:
            d = self._display
            if d is None:
                d = display.Display(self.display)
                if d.display.info.image_byte_order != X.LSBFirst:
                    raise XError('the X server sends pixels most significant byte first')
            result['display'] = d
            window = d.screen().root if wid == 'root' else d.create_resource_object('window', int(wid))
            if area is None:
                g = window.get_geometry()
                area = (0, 0, g.width, g.height)
            x, y, w, h = area
            image = window.get_image(x, y, w, h, X.ZPixmap, 0xFFFFFFFF)
            data = image.data
            if image.depth != 24 or len(data) != 4 * w * h:
                raise XError('capture of %s: %d bytes at depth %d for %dx%d, want 32-bit pixels of depth 24' % (
                    wid, len(data), image.depth, w, h))
            # 32-bit pixels, least significant byte first: blue, green, red, unused.
            rgb = bytearray(3 * w * h)
            rgb[0::3], rgb[1::3], rgb[2::3] = data[2::4], data[1::4], data[0::4]
            result['picture'] = (w, h, bytes(rgb))
        except XError as e:
            result['error'] = e
        except error.XError as e:  # the server refused the request (a window gone, unmapped)
            result['error'] = XError('capture of %s failed: %s' % (wid, e))
        except (error.DisplayError, error.ConnectionClosedError, OSError) as e:
            result.pop('display', None)  # a failed connection is not used again
            result['error'] = XError('capture of %s failed: %s' % (wid, e))

    def _close_xlib(self):
        if self._display is not None:
            try:
                self._display.display.socket.close()
            except OSError:
                pass
            self._display = None
