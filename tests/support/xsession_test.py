"""The X session's captures cannot hang a test: a server that stops answering costs each
try its bound and then a clear failure, and once it answers again so do the captures.
Pixels come as the server holds them, a window's at its own size.
"""

import os
import signal
import subprocess
import sys
import time
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402
from testkit import XError, solid_rgb  # noqa: E402


class CaptureTest(unittest.TestCase):

    def test_a_window_at_its_size_in_its_colours(self):
        with xsession.XSession(320, 240, wm=False) as x:
            # xmessage's window, borderless, its background the colour asked for.
            proc = subprocess.Popen(['xmessage', '-geometry', '+10+20', '-bw', '0', '-bg', '#ff8000', 'sivia'], env=x.env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                wid = x.find_window('^xmessage$')
                w, h, rgb = x.capture(wid)
                self.assertEqual((w, h), x.client_geometry(wid)[2:])
                self.assertEqual(len(rgb), 3 * w * h)
                # Its corner pixel is the background asked for, as RGB.
                self.assertEqual(rgb[:3], solid_rgb(1, 1, 0xFF8000))
                # An area of the screen: the window's corner, where the window is.
                cx, cy, _, _ = x.client_geometry(wid)
                _, _, corner = x.capture('root', (cx, cy, 2, 2))
                self.assertEqual(corner, solid_rgb(2, 2, 0xFF8000))
            finally:
                proc.kill()
                proc.wait()

    def test_a_server_that_stops_answering_fails_in_bounded_time_then_recovers(self):
        bound, tries = 0.5, xsession.CAPTURE_TRIES
        old = xsession.CAPTURE_TIMEOUT
        xsession.CAPTURE_TIMEOUT = bound
        try:
            with xsession.XSession(64, 48, wm=False) as x:
                self.assertEqual(x.capture('root')[:2], (64, 48))
                os.kill(x._xvfb.pid, signal.SIGSTOP)
                try:
                    start = time.monotonic()
                    with self.assertRaises(XError):
                        x.capture('root')
                    self.assertLess(time.monotonic() - start, tries * bound + 2)
                finally:
                    os.kill(x._xvfb.pid, signal.SIGCONT)
                self.assertEqual(x.capture('root')[:2], (64, 48))
        finally:
            xsession.CAPTURE_TIMEOUT = old

    def test_a_window_that_is_gone_is_an_error(self):
        with xsession.XSession(64, 48, wm=False) as x:
            with self.assertRaises(XError):
                x.capture('12345')
            self.assertEqual(x.capture('root')[:2], (64, 48))


if __name__ == '__main__':
    unittest.main()
