"""What the tests of every window share, whichever backend shows it (X11, Wayland, Wine,
the browser): the form's values, the programs under test, pictures as raw RGB bytes, and
waiting for a picture.

    with XSession() as x, Program([sivia], x.env, x=x) as p:
        want = Renders(sivia_render)
        wait_picture(lambda: x.capture(p.wid), want, 'the paving', alive=p.assert_running,
                     context=p.report)

Import it with tests/support on sys.path:

    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))

Standard library only.
"""

import os
import subprocess
import tempfile
import time
import unittest

BTN_FACE = 0xF0F0F0                 # clBtnFace, the form's background, as 0xRRGGBB
FORM = (208, 125, 435, 387)         # the form's restored frame: left, top, outer width, height

# ImageMagick's own binary, not whatever else may be first on PATH.
CONVERT = '/usr/bin/convert' if os.path.exists('/usr/bin/convert') else 'convert'


class XError(RuntimeError):
    """A tool failed or a condition was not reached in time."""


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


# -- pictures: raw 8-bit RGB, rows top to bottom ---------------------------------------

def png_size(png):
    """(width, height) from a PNG's IHDR chunk."""
    if png[:8] != b'\x89PNG\r\n\x1a\n' or png[12:16] != b'IHDR':
        raise XError('not a PNG image (%d bytes)' % len(png))
    return int.from_bytes(png[16:20], 'big'), int.from_bytes(png[20:24], 'big')


def png_to_rgb(png):
    """(width, height, raw RGB bytes) of a PNG image."""
    width, height = png_size(png)
    res = subprocess.run([CONVERT, 'png:-', '-alpha', 'off', '-depth', '8', 'rgb:-'], input=png,
                         capture_output=True, timeout=60)
    if res.returncode != 0:
        raise XError('convert failed: %s' % res.stderr.decode(errors='replace').strip())
    if len(res.stdout) != width * height * 3:
        raise XError('convert gave %d bytes for %dx%d' % (len(res.stdout), width, height))
    return width, height, res.stdout


def render_rgb(sivia_render, width, height):
    """The picture one click paints on a width x height client area, rendered headlessly
    by sivia-render."""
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


class Renders:
    """sivia-render's pictures by client size, each rendered once: render(w, h)."""

    def __init__(self, sivia_render):
        self.sivia_render, self.pictures = sivia_render, {}

    def __call__(self, w, h):
        if (w, h) not in self.pictures:
            self.pictures[w, h] = render_rgb(self.sivia_render, w, h)
        return self.pictures[w, h]


def solid_rgb(width, height, rgb):
    """A width x height image in one colour given as 0xRRGGBB."""
    return bytes(((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF)) * (width * height)


def background(width, height):
    """The form's plain background at a client size."""
    return solid_rgb(width, height, BTN_FACE)


def crop(rgb, width, x, y, w, h):
    """The w x h rectangle at (x, y) of an RGB image `width` pixels wide."""
    return b''.join(rgb[3 * ((y + r) * width + x):3 * ((y + r) * width + x + w)] for r in range(h))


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


def wait_picture(capture, want, what, timeout=30, interval=0.05, alive=None, context=None):
    """Captures until the picture equals want(w, h) for the captured size; returns (w, h).
    capture() gives (w, h, rgb); alive(), if given, raises when the program has ended;
    context(), if given, is text added to the failure (such as the program's stderr).
    On a timeout the AssertionError names the last size and its first difference."""
    last = 'nothing captured'
    deadline = time.monotonic() + timeout
    while True:
        if alive:
            alive()
        w, h, rgb = capture()
        diff = first_difference(rgb, want(w, h), w)
        if diff is None:
            return w, h
        last = '%dx%d, %s' % (w, h, diff)
        if time.monotonic() >= deadline:
            extra = context() if context else ''
            raise AssertionError('timed out after %gs waiting for %s; last capture %s%s' % (
                timeout, what, last, '; ' + extra if extra else ''))
        time.sleep(interval)


# -- the program under test ------------------------------------------------------------

class ChildLog:
    """A file that a child process writes (its stderr) through a handle of its own, opened
    for appending, and that is read back through another: a handle shared with the child
    shares its offset, so the child's writes would land wherever the reader last sought.

        with ChildLog() as log:
            with log.writer() as f:
                proc = subprocess.Popen(argv, stderr=f)
            text = log.read()
    """

    def __init__(self):
        fd, self.path = tempfile.mkstemp(prefix='sivia-log-')
        os.close(fd)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def writer(self):
        """A new handle appending to the file, for the child; close it once it is started."""
        return open(self.path, 'ab')

    def read(self):
        """Everything written so far, as bytes."""
        with open(self.path, 'rb') as f:
            return f.read()

    def close(self):
        try:
            os.unlink(self.path)
        except FileNotFoundError:
            pass


class Program:
    """A program under test, started with env, its stderr kept in a file; killed on
    leaving. With an XSession x and a window name, also waits for its window: self.wid."""

    def __init__(self, argv, env, x=None, window=None, timeout=30):
        self.x, self.wid = x, None
        self.log = ChildLog()
        with self.log.writer() as stderr:
            self.proc = subprocess.Popen(list(argv), env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                         stderr=stderr)
        if window:
            try:
                self.wid = x.find_window(window, timeout=timeout)
            except BaseException:
                self.__exit__()
                raise

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()
        self.log.close()
        return False

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()

    def stderr(self):
        """What the program wrote on stderr so far."""
        return self.log.read().decode(errors='replace')

    def report(self):
        """The end of its stderr, for a failure's message."""
        return 'the program\'s stderr: ' + (self.stderr()[-4000:] or 'empty')

    def assert_running(self):
        if self.proc.poll() is not None:
            raise AssertionError('the program ended with status %d; %s' % (self.proc.returncode, self.report()))

    def close(self, timeout=15):
        """Closes the window through the window manager; the program's exit status."""
        self.x.wmctrl('-i', '-c', self.wid)
        return self.proc.wait(timeout=timeout)


class ProgramTestCase(unittest.TestCase):
    """A test case of the window program: skipped unless SIVIA and SIVIA_RENDER name the
    programs; render(w, h) is sivia-render's picture at that size, rendered once."""

    @classmethod
    def setUpClass(cls):
        if not os.environ.get('SIVIA') or not os.environ.get('SIVIA_RENDER'):
            raise unittest.SkipTest('SIVIA and SIVIA_RENDER must name the programs')
        cls.render = Renders(os.environ['SIVIA_RENDER'])
