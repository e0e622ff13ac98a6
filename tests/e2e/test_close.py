"""The sivia program under bursts of clicks, on X11 (Xvfb and openbox) and on Wayland (weston
nested in Xvfb): the picture a burst leaves is sivia-render's at the client size, and a
close sent while hundreds of clicks are still queued ends the program at once.

Needs SIVIA and SIVIA_RENDER in the environment. Run one case with
    python3 test_close.py CloseTest.test_burst_then_close_on_x11
"""

import os
import sys
import time
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
from testkit import Program, ProgramTestCase, background, wait_for, wait_picture  # noqa: E402
from wsession import CLOSE_BUTTON, WestonSession  # noqa: E402
from xsession import XSession  # noqa: E402
import test_wayland  # noqa: E402

SIVIA = os.environ.get('SIVIA', '')
CLICKS = 300
# From the close request to the program's end: the request is taken within 100 ms, the
# rest is the window system's round trips and the program's exit, on a loaded machine.
CLOSE_BOUND = 1.0


class CloseTest(ProgramTestCase):

    def burst(self, xsession):
        """CLICKS left clicks where the pointer is, as fast as the X server takes them."""
        xsession.xdotool('click', '--repeat', CLICKS, '--delay', 1, 1)

    def assert_ends_within_bound(self, p, close):
        start = time.monotonic()
        close()
        status = p.proc.wait(timeout=30)
        elapsed = time.monotonic() - start
        self.assertEqual(status, 0, p.report())
        self.assertLess(elapsed, CLOSE_BOUND, 'ended %.2f s after the close request' % elapsed)

    def test_burst_then_close_on_x11(self):
        with XSession(1920, 1080) as x, Program([SIVIA], x.env, x=x, window='^Form1$') as p:
            wait_for(lambda: x.client_geometry(p.wid)[1] > 0 and x.client_geometry(p.wid)[2] == 1920, 20,
                     'maximised')
            wait_picture(lambda: x.capture(p.wid), background, 'the background', alive=p.assert_running,
                         context=p.report)
            cx, cy, cw, ch = x.client_geometry(p.wid)
            x.xdotool('mousemove', '--sync', cx + cw // 2, cy + ch // 2)
            self.burst(x)
            self.assertEqual(wait_picture(lambda: x.capture(p.wid), self.render, 'the paving after a burst',
                                          alive=p.assert_running, context=p.report), (cw, ch))
            self.burst(x)
            self.assert_ends_within_bound(p, lambda: x.wmctrl('-i', '-c', p.wid))

    def start_long_paving(self, x, p):
        """A click in the middle of the maximised 800x600 client; returns once the paving
        has painted (blue leaves)."""
        wait_for(lambda: x.client_geometry(p.wid)[2] == 800, 20, 'maximised')
        cx, cy, cw, ch = x.client_geometry(p.wid)
        x.xdotool('mousemove', '--sync', cx + cw // 2, cy + ch // 2)
        x.xdotool('click', 1)
        wait_for(lambda: p.assert_running() or b'\x00\x00\xff' in x.capture(p.wid)[2], 30,
                 'the paving under way (blue leaves)')

    # The ring at 1e-7 paves for minutes: what ends it is taken between two presents.
    def test_close_during_a_long_paving_on_x11(self):
        with XSession(800, 600) as x, Program([SIVIA, '--eps', '1e-7'], x.env, x=x, window='^Form1$') as p:
            self.start_long_paving(x, p)
            self.assert_ends_within_bound(p, lambda: x.wmctrl('-i', '-c', p.wid))

    def test_resize_during_a_long_paving_on_x11_shows_the_background(self):
        with XSession(800, 600) as x, Program([SIVIA, '--eps', '1e-7'], x.env, x=x, window='^Form1$') as p:
            self.start_long_paving(x, p)
            x.wmctrl('-i', '-r', p.wid, '-b', 'remove,maximized_vert,maximized_horz')
            x.xdotool('windowsize', p.wid, 500, 400)
            wait_picture(lambda: x.capture(p.wid), background, 'the background at the new size',
                         alive=p.assert_running, context=p.report)
            self.assert_ends_within_bound(p, lambda: x.wmctrl('-i', '-c', p.wid))

    def test_burst_then_close_on_wayland(self):
        with WestonSession(1600, 900) as w, Program([SIVIA], w.env) as p:
            client = test_wayland.WaylandTest.wait_for_client(self, w, p)
            x, y, cw, ch = client
            w.move(x + cw // 2, y + ch // 2)
            self.burst(w.x)
            w.park_pointer()  # weston draws it into its output
            test_wayland.WaylandTest.wait_for_picture(self, w, p, client, self.render(cw, ch),
                                                      'the paving after a burst')
            w.move(x + cw // 2, y + ch // 2)
            self.burst(w.x)
            w.move(*w.title_bar(client, CLOSE_BUTTON))
            self.assert_ends_within_bound(p, lambda: w.x.xdotool('click', 1))

    def test_close_during_a_long_paving_on_wayland(self):
        with WestonSession(1600, 900) as w, Program([SIVIA, '--eps', '1e-7'], w.env) as p:
            client = test_wayland.WaylandTest.wait_for_client(self, w, p)
            x, y, cw, ch = client
            w.move(x + cw // 2, y + ch // 2)
            w.x.xdotool('click', 1)
            w.move(*w.title_bar(client, CLOSE_BUTTON))
            time.sleep(1)  # into the paving
            p.assert_running()
            self.assert_ends_within_bound(p, lambda: w.x.xdotool('click', 1))


if __name__ == '__main__':
    unittest.main()
