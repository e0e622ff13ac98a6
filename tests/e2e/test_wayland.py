"""The sivia program on Wayland: weston nested in Xvfb, with no XWayland for the program
itself, at output scales 1 and 2; and the program on X11 under weston's XWayland window
manager, un-maximised. Pixels and the pointer come from the X side (see wsession.py).

Needs SIVIA and SIVIA_RENDER in the environment. Run one case with
    python3 test_wayland.py WaylandTest.test_clicks_paint_the_render
"""

import os
import subprocess
import sys
import time
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
from testkit import (FORM, Program, ProgramTestCase, background, crop, first_difference, wait_for,  # noqa: E402
                     wait_picture)
from xsession import XSession  # noqa: E402
from wsession import PANEL_HEIGHT, WestonSession, background_rect, maximised_client  # noqa: E402

SIVIA = os.environ.get('SIVIA', '')

OUTPUT = (1600, 900)
RESTORED = FORM  # the form's outer geometry when not maximised
PICTURE_TIMEOUT = 30


def start_sivia(env):
    return Program([SIVIA], env)


class WaylandTest(ProgramTestCase):

    def wait_for_client(self, w, p):
        """The maximised client area, once it shows the background in two captures in a
        row (weston may be caught half-way through updating its output)."""
        last = [None]

        def found():
            p.assert_running()
            client, last[0] = last[0], maximised_client(w, w.capture())
            return client is not None and client == last[0] and client
        try:
            return wait_for(found, PICTURE_TIMEOUT, 'a maximised window showing the background', interval=0.1)
        except Exception as e:
            raise AssertionError('%s; %s' % (e, p.report())) from None

    def wait_for_picture(self, w, p, client, want, what):
        """Waits until the client rectangle of weston's output shows the picture want."""
        x, y, cw, ch = client
        wait_picture(lambda: (cw, ch, crop(w.capture(), w.width, x, y, cw, ch)), lambda _w, _h: want, what,
                     PICTURE_TIMEOUT, interval=0.1, alive=p.assert_running,
                     context=lambda: 'at %s; %s' % (client, p.report()))

    # -- cases ---------------------------------------------------------------------

    def test_opens_maximised_with_caption_and_background(self):
        with WestonSession(*OUTPUT) as w, start_sivia(dict(w.env, WAYLAND_DEBUG='client')) as p:
            x, y, cw, ch = self.wait_for_client(w, p)
            panel = PANEL_HEIGHT
            self.assertEqual((x, cw, y + ch), (0, OUTPUT[0], OUTPUT[1]), 'fills the output below the title')
            self.assertGreaterEqual(y - panel, 16, 'a title bar between the panel and the client')
            # The caption: light text in the middle of the title bar.
            rgb = w.capture()
            title = crop(rgb, w.width, OUTPUT[0] // 2 - 100, panel, 200, y - panel)
            self.assertTrue(any(title[i] > 0xC0 and title[i] != 0xF0 for i in range(0, len(title), 3)),
                            'no caption drawn in the title bar')
            log = p.stderr()
            self.assertIn('set_app_id("sivia")', log)   # the desktop entry's name
            self.assertIn('set_title("Form1")', log)
            self.assertIn('set_maximized()', log)
            self.assertNotIn('error', log.lower())
            # The title bar's close button (at its right end) ends the program normally.
            w.click(w.width - 17, panel + (y - panel) // 2)
            self.assertEqual(p.proc.wait(timeout=15), 0, p.stderr()[-2000:])

    def test_clicks_paint_the_render(self):
        for scale in (1, 2):
            with self.subTest(scale=scale), WestonSession(*OUTPUT, scale=scale) as w, start_sivia(w.env) as p:
                client = self.wait_for_client(w, p)
                x, y, cw, ch = client
                # At scale 2 too the picture must be sivia-render's at the client's size in
                # device pixels: one painted at the logical size and scaled up is not.
                self.assertEqual(cw, OUTPUT[0])
                self.assertGreaterEqual(y, PANEL_HEIGHT * scale)
                w.click(x + cw // 3, y + ch // 2, button=3)
                deadline = time.monotonic() + 1.0
                while time.monotonic() < deadline:  # a right click paints nothing
                    self.assertIsNone(first_difference(crop(w.capture(), w.width, *client),
                                                       background(cw, ch), cw))
                w.click(x + cw // 2, y + ch // 2)
                self.wait_for_picture(w, p, client, self.render(cw, ch), 'the paving at %dx%d' % (cw, ch))

    def test_restored_size_and_click(self):
        """The title bar's maximise button leaves the maximised state: the client area is
        the form's outer size, shows the background, and a click paints it exactly."""
        with WestonSession(*OUTPUT) as w, start_sivia(w.env) as p:
            y = self.wait_for_client(w, p)[1]
            w.click(w.width - 48, PANEL_HEIGHT + (y - PANEL_HEIGHT) // 2)
            size = RESTORED[2:]
            last = [None]

            def restored():
                p.assert_running()
                client, last[0] = last[0], background_rect(w, w.capture())
                return client is not None and client == last[0] and client[2:] == size and client

            try:
                client = wait_for(restored, PICTURE_TIMEOUT, 'a restored client of %dx%d' % size, interval=0.1)
            except Exception as e:
                raise AssertionError('%s; found %s' % (e, last[0])) from None
            w.click(client[0] + size[0] // 2, client[1] + size[1] // 2)
            self.wait_for_picture(w, p, client, self.render(*size), 'the paving at the restored size')

    def test_compositor_going_away_ends_the_program(self):
        for when in ('idle', 'right after a click'):
            with self.subTest(when), WestonSession(*OUTPUT) as w, start_sivia(w.env) as p:
                x, y, _, _ = self.wait_for_client(w, p)
                if when != 'idle':
                    w.click(x + 100, y + 100)
                w.kill_compositor()
                try:
                    status = p.proc.wait(timeout=2)
                except subprocess.TimeoutExpired:
                    self.fail('still running 2 s after the compositor went away')
                self.assertEqual(status, 1, p.stderr())
                self.assertIn('Wayland compositor', p.stderr())

    def test_restored_geometry_under_weston_xwayland(self):
        """The program on X11 under weston's own X window manager, which announces no frame
        extents: un-maximised, the client takes the form's outer size with the frame's
        corner placed at the form's corner, and a click on screen paints it exactly."""
        with WestonSession(*OUTPUT, xwayland=True) as w, \
                start_sivia(dict(w.xwayland_env, WAYLAND_DISPLAY=w.env['WAYLAND_DISPLAY'])) as p:
            # With both displays named, X11 is used: the window is an X one.
            xw = XDisplay(w.xwayland_env)
            wid = xw.find_window('^Form1$', timeout=30)
            wait_for(lambda: 'MAXIMIZED_VERT' in xw.property(wid, '_NET_WM_STATE'), 20, 'maximised')
            xw.wmctrl('-i', '-r', wid, '-b', 'remove,maximized_vert,maximized_horz')
            wait_for(lambda: 'MAXIMIZED' not in xw.property(wid, '_NET_WM_STATE'), 20, 'un-maximised')
            left, top, width, height = RESTORED

            def restored():
                cx, cy, cw, ch = xw.client_geometry(wid)
                return (cw, ch) == (width, height) and 0 < cx - left < 32 and 0 < cy - top < 64 and (cx, cy, cw, ch)

            try:
                client = wait_for(restored, 20, 'the restored client at %s' % (RESTORED,))
            except Exception as e:
                raise AssertionError('%s; the client is at %s' % (e, xw.client_geometry(wid))) from None
            self.wait_for_picture(w, p, client, background(width, height), 'the background on screen where X has the client')
            w.click(client[0] + 20, client[1] + 20)
            self.wait_for_picture(w, p, client, self.render(width, height), 'the paving at the restored size')


class XDisplay(XSession):
    """The X tools of XSession on a display someone else runs (here XWayland)."""

    def __init__(self, env):
        super().__init__()
        self.env = env
        self.display = env['DISPLAY']


if __name__ == '__main__':
    unittest.main()
