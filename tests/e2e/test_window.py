"""The sivia program in a real window under Xvfb and openbox: geometry, icon, background,
clicks against sivia-render's picture, resizing, minimising, and the ways it must end.

Needs SIVIA (the window program) and SIVIA_RENDER in the environment; SIVIA_ICON_PNG (the
desktop icon drawn at build time) for the icon check, SIVIA_SHOW_EXCEPTION (a program that
shows an Exception as sivia does) for the exception display. Run one case with
    python3 test_window.py WindowTest.test_clicks_paint_the_render
"""

import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
from testkit import (FORM, Program, ProgramTestCase, background, first_difference, png_to_rgb,  # noqa: E402
                     wait_for, wait_picture)
from xsession import XSession  # noqa: E402

SIVIA = os.environ.get('SIVIA', '')
SIVIA_ICON_PNG = os.environ.get('SIVIA_ICON_PNG', '')
SIVIA_SHOW_EXCEPTION = os.environ.get('SIVIA_SHOW_EXCEPTION', '')

SCREEN = (1920, 1080)
RESTORED = FORM  # the form's outer geometry when not maximised
PICTURE_TIMEOUT = 30


def open_sivia(x):
    """sivia running on an XSession, its window found."""
    return Program([SIVIA], x.env, x=x, window='^Form1$')


class WindowTest(ProgramTestCase):

    # -- conditions ----------------------------------------------------------------

    def wait_for_picture(self, p, expect, what, timeout=PICTURE_TIMEOUT):
        """Waits until the client area equals expect(w, h) for its current size."""
        return wait_picture(lambda: p.x.capture(p.wid), expect, what, timeout, alive=p.assert_running,
                            context=p.report)

    def wait_for_background(self, p, what='the background'):
        return self.wait_for_picture(p, background, what)

    def wait_for_render(self, p, what='the render'):
        return self.wait_for_picture(p, self.render, what)

    def assert_stays_background(self, p, seconds=1.0):
        """The client area shows only the background for `seconds` (no paving started)."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            w, h, rgb = p.x.capture(p.wid)
            self.assertIsNone(first_difference(rgb, background(w, h), w))
            time.sleep(0.1)

    def wait_for_client_size(self, p, size):
        wait_for(lambda: p.x.client_geometry(p.wid)[2:] == size, 20, 'a client area of %dx%d' % size)

    def outer_geometry(self, p):
        x, y, w, h = p.x.client_geometry(p.wid)
        m = re.search(r'=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)', p.x.property(p.wid, '_NET_FRAME_EXTENTS'))
        left, right, top, bottom = map(int, m.groups()) if m else (0, 0, 0, 0)
        return x - left, y - top, w + left + right, h + top + bottom

    def unmaximise(self, p):
        p.x.wmctrl('-i', '-r', p.wid, '-b', 'remove,maximized_vert,maximized_horz')
        wait_for(lambda: 'MAXIMIZED' not in p.x.property(p.wid, '_NET_WM_STATE'), 20, 'un-maximised')

    def is_maximised_fill(self, p):
        x, y, w, h = p.x.client_geometry(p.wid)
        return x == 0 and 0 < y <= 64 and w == SCREEN[0] and y + h == SCREEN[1]

    def wait_for_maximised(self, p, what='maximised'):
        """Waits until the client fills the screen below the title bar; on a timeout says
        where the window was and what state the window manager gave it."""
        try:
            wait_for(lambda: self.is_maximised_fill(p), 20, what)
        except Exception as e:
            raise AssertionError('%s; client geometry %s, %s' % (
                e, p.x.client_geometry(p.wid), p.x.property(p.wid, '_NET_WM_STATE') or 'no _NET_WM_STATE')) from None

    # -- cases ---------------------------------------------------------------------

    def test_opens_maximised_with_icon_and_background(self):
        with XSession(*SCREEN) as x, open_sivia(x) as p:
            self.wait_for_maximised(p, 'the client to fill the screen below the title')
            state = x.property(p.wid, '_NET_WM_STATE')
            self.assertIn('_NET_WM_STATE_MAXIMIZED_VERT', state)
            self.assertIn('_NET_WM_STATE_MAXIMIZED_HORZ', state)
            self.assertIn('"Form1"', x.property(p.wid, '_NET_WM_NAME'))
            self.assertIn('"sivia"', x.property(p.wid, 'WM_CLASS'))  # the desktop entry's name
            self.assert_icon(x, p.wid)
            self.wait_for_background(p)
            self.assertEqual(p.close(), 0, p.stderr())

    def assert_icon(self, x, wid):
        values = [int(v) for v in re.findall(r'\d+', x.property(wid, '_NET_WM_ICON', '32c').split('=', 1)[-1])]
        self.assertGreaterEqual(len(values), 2, 'no _NET_WM_ICON')
        self.assertEqual(values[:2], [32, 32])
        argb = values[2:2 + 32 * 32]
        self.assertTrue(all(v >> 24 == 0xFF for v in argb), 'the icon is opaque')
        if SIVIA_ICON_PNG:  # the desktop's icon and the window's are the same picture
            with open(SIVIA_ICON_PNG, 'rb') as f:
                w, h, rgb = png_to_rgb(f.read())
            self.assertEqual((w, h), (32, 32))
            want = [int.from_bytes(rgb[i:i + 3], 'big') for i in range(0, len(rgb), 3)]
            self.assertEqual([v & 0xFFFFFF for v in argb], want)

    def test_clicks_paint_the_render(self):
        with XSession(*SCREEN) as x, open_sivia(x) as p:
            self.wait_for_maximised(p, 'maximised')
            self.wait_for_background(p)
            # No click: a right click, and a left press dragged out of the client area.
            x.click(p.wid, 300, 300, button=3)
            cx, cy, cw, ch = x.client_geometry(p.wid)
            x.xdotool('mousemove', '--sync', cx + 50, cy + 50, 'mousedown', 1)
            x.xdotool('mousemove', '--sync', cx + cw // 2, max(0, cy - 10), 'mouseup', 1)
            self.assert_stays_background(p)
            x.click(p.wid, 200, 200)
            self.assertEqual(self.wait_for_render(p, 'the first click\'s paving'), (1920, 1080 - cy))
            # A right click on the picture changes nothing; a minimise and restore shows
            # the background, and the next click the same picture again.
            x.click(p.wid, 400, 400, button=3)
            self.wait_for_render(p)
            self.minimise_and_restore(p)
            self.wait_for_background(p, 'the background after restoring')
            self.assert_stays_background(p, 0.5)
            x.click(p.wid, 900, 500)
            self.wait_for_render(p, 'the second click\'s paving')
            # Covered by another window and uncovered: the background again.
            cover = subprocess.Popen(['xmessage', '-title', 'cover', '-geometry', '600x400+300+300', 'cover'],
                                     env=x.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                x.find_window('^cover$')
                wait_for(lambda: x.capture(p.wid)[2] != self.render(*x.client_geometry(p.wid)[2:]), 20,
                         'the cover on the picture')
            finally:
                cover.kill()
                cover.wait()
            self.wait_for_background(p, 'the background after being uncovered')
            self.assertEqual(p.close(), 0, p.stderr())

    def minimise_and_restore(self, p):
        p.x.xdotool('windowminimize', '--sync', p.wid)
        wait_for(lambda: p.x.map_state(p.wid) != 'IsViewable', 20, 'minimised')
        p.x.wmctrl('-i', '-a', p.wid)
        wait_for(lambda: p.x.map_state(p.wid) == 'IsViewable', 20, 'restored')
        self.wait_for_maximised(p, 'maximised again')
        # openbox sometimes hands the focus on again right after restoring a window, and
        # a click that then follows can be lost; the restored window is activated until
        # it keeps the focus, as a user would click on it.
        def focused():
            if p.x.keeps_focus(p.wid):
                return True
            p.x.wmctrl('-i', '-a', p.wid)
            return False

        wait_for(focused, 20, 'the restored window to keep the focus', interval=0.1)

    def test_restored_geometry_and_resize(self):
        with XSession(*SCREEN) as x, open_sivia(x) as p:
            self.wait_for_maximised(p, 'maximised')
            self.minimise_and_restore(p)  # leaving the minimised state restores nothing
            x.click(p.wid, 100, 100)
            self.wait_for_render(p)
            self.assert_restores_to_the_form(p)
            self.assert_resized_then_painted(p, (700, 500))
            self.assertEqual(p.close(), 0, p.stderr())

    def assert_restores_to_the_form(self, p):
        """Un-maximises the window: the form's restored frame, its background, and a
        click there paints the render at the restored client size."""
        self.unmaximise(p)
        try:
            wait_for(lambda: self.outer_geometry(p) == RESTORED, 20, 'the restored frame at %s' % (RESTORED,))
        except Exception as e:
            raise AssertionError('%s; the frame is at %s' % (e, self.outer_geometry(p))) from None
        self.wait_for_background(p, 'the background after un-maximising')
        size = p.x.client_geometry(p.wid)[2:]
        p.x.click(p.wid, 10, 10)
        self.assertEqual(self.wait_for_render(p, 'the paving at the restored size'), size)

    def test_restored_geometry_under_other_window_managers(self):
        for wm in ('icewm', 'metacity'):
            with self.subTest(wm), XSession(*SCREEN, wm=wm) as x, open_sivia(x) as p:
                wait_for(lambda: 'MAXIMIZED_VERT' in x.property(p.wid, '_NET_WM_STATE'), 20, 'maximised')
                self.wait_for_background(p)
                self.assert_restores_to_the_form(p)
                self.assertEqual(p.close(), 0, p.stderr())

    def assert_resized_then_painted(self, p, size):
        """Resizes the client area to size: the background there, then a click in the
        middle paints the render at that size."""
        p.x.xdotool('windowsize', p.wid, *size)
        self.wait_for_client_size(p, size)
        self.wait_for_background(p, 'the background after resizing to %dx%d' % size)
        p.x.click(p.wid, size[0] // 2, size[1] // 2)
        self.assertEqual(self.wait_for_render(p, 'the paving at %dx%d' % size), size)

    def test_survives_rapid_clicks_and_resizes(self):
        with XSession(*SCREEN) as x, open_sivia(x) as p:
            self.wait_for_maximised(p, 'maximised')
            self.wait_for_background(p)
            cx, cy, _, _ = x.client_geometry(p.wid)
            x.xdotool('mousemove', '--sync', cx + 500, cy + 500, 'click', '--repeat', 50, '--delay', 5, 1)
            self.unmaximise(p)
            for i in range(20):
                x.xdotool('windowsize', p.wid, 400 + 37 * i, 300 + 23 * (i % 7))
                p.assert_running()
            self.assert_resized_then_painted(p, (640, 480))
            self.assertEqual(p.close(), 0, p.stderr())

    def test_without_window_manager_fills_the_screen(self):
        with XSession(*SCREEN, wm=False) as x, open_sivia(x) as p:
            wait_for(lambda: x.client_geometry(p.wid) == (0, 0) + SCREEN, 20, 'the window to fill the screen')
            self.wait_for_background(p)
            x.click(p.wid, 5, 5)
            self.assertEqual(self.wait_for_render(p), SCREEN)

    def test_no_display_ends_at_once_with_a_message(self):
        base = dict(os.environ)
        for name in ('DISPLAY', 'WAYLAND_DISPLAY', 'SDL_VIDEODRIVER'):
            base.pop(name, None)
        with XSession(640, 480, wm=False) as x:
            cases = [
                ('neither variable set', {}),
                ('DISPLAY names no server', {'DISPLAY': ':' + str(int(x.display[1:]) + 1000)}),
                ('WAYLAND_DISPLAY names no compositor', {'WAYLAND_DISPLAY': 'sivia-no-compositor'}),
                ('SDL asked for its invisible driver', {'DISPLAY': x.display, 'SDL_VIDEODRIVER': 'offscreen'}),
                ('SDL asked for its dummy driver', {'DISPLAY': x.display, 'SDL_VIDEODRIVER': 'dummy'}),
            ]
            for what, extra in cases:
                with self.subTest(what):
                    res = subprocess.run([SIVIA], env=dict(base, **extra), capture_output=True, text=True,
                                         timeout=1)
                    self.assertEqual(res.returncode, 1, res.stderr)
                    self.assertIn('DISPLAY', res.stderr)
                    self.assertIn('WAYLAND_DISPLAY', res.stderr)
                    self.assertIn('no display', res.stderr)

    def test_exception_is_shown_on_stderr_and_in_a_message_box(self):
        if not SIVIA_SHOW_EXCEPTION:
            self.skipTest('SIVIA_SHOW_EXCEPTION names no program')
        message = 'cannot create the window: out of windows'
        with XSession(*SCREEN) as x, tempfile.TemporaryFile() as log:
            proc = subprocess.Popen([SIVIA_SHOW_EXCEPTION, message], env=x.env, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=log)
            try:
                box = x.find_named('^sivia$', timeout=30)
                log.seek(0)
                self.assertIn('sivia: ' + message, log.read().decode(errors='replace'))
                self.assertIsNone(proc.poll(), 'the message box waits for the user')
                x.wmctrl('-i', '-c', box)
                self.assertEqual(proc.wait(timeout=15), 0)
            finally:
                if proc.poll() is None:
                    proc.kill()
                proc.wait()
        env = {k: v for k, v in os.environ.items() if k not in ('DISPLAY', 'WAYLAND_DISPLAY')}
        res = subprocess.run([SIVIA_SHOW_EXCEPTION, message], env=env, capture_output=True, text=True, timeout=1)
        self.assertEqual((res.returncode, res.stderr), (0, 'sivia: %s\n' % message), 'stderr only, no box')

    def test_display_going_away_ends_the_program(self):
        for when in ('idle', 'right after a click'):
            with self.subTest(when), XSession(*SCREEN) as x, open_sivia(x) as p:
                self.wait_for_maximised(p, 'maximised')
                self.wait_for_background(p)
                if when != 'idle':
                    x.click(p.wid, 100, 100)
                x.kill_server()
                try:
                    status = p.proc.wait(timeout=2)
                except subprocess.TimeoutExpired:
                    self.fail('still running 2 s after the X server went away')
                self.assertNotEqual(status, 0)


if __name__ == '__main__':
    unittest.main()
