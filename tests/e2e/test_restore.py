"""The sivia program under openbox, un-maximised the way a user does it: started, clicked,
then the title bar double-clicked, or the maximised state taken off with wmctrl a while
later. The frame comes back at the form's restored geometry, shows the background, and a
click paints sivia-render's picture at the restored client size.

Needs SIVIA and SIVIA_RENDER in the environment. Run one case with
    python3 test_restore.py RestoreTest.test_double_click_on_the_title_bar
"""

import os
import sys
import time
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
from testkit import FORM, ProgramTestCase, wait_for  # noqa: E402
from xsession import XSession  # noqa: E402
import test_window  # noqa: E402

SCREEN = test_window.SCREEN


class RestoreTest(ProgramTestCase):
    wait_for_picture = test_window.WindowTest.wait_for_picture
    wait_for_background = test_window.WindowTest.wait_for_background
    wait_for_render = test_window.WindowTest.wait_for_render
    wait_for_maximised = test_window.WindowTest.wait_for_maximised
    is_maximised_fill = test_window.WindowTest.is_maximised_fill
    outer_geometry = test_window.WindowTest.outer_geometry

    def restores(self, unmaximise):
        """Starts sivia, clicks it, un-maximises it with unmaximise(x, p): the form's frame."""
        with XSession(*SCREEN) as x, test_window.open_sivia(x) as p:
            self.wait_for_maximised(p)
            self.wait_for_background(p)
            x.click(p.wid, 200, 200)
            self.wait_for_render(p)
            unmaximise(x, p)
            wait_for(lambda: 'MAXIMIZED' not in x.property(p.wid, '_NET_WM_STATE'), 20, 'un-maximised')
            try:
                wait_for(lambda: self.outer_geometry(p) == FORM, 10, 'the restored frame at %s' % (FORM,))
                time.sleep(0.5)
                self.assertEqual(self.outer_geometry(p), FORM, 'the frame stays where it was restored')
            except Exception as e:
                raise AssertionError('%s; the frame is at %s, its extents %s' % (
                    e, self.outer_geometry(p), x.property(p.wid, '_NET_FRAME_EXTENTS'))) from None
            self.wait_for_background(p, 'the background after un-maximising')
            size = x.client_geometry(p.wid)[2:]
            x.click(p.wid, 10, 10)
            self.assertEqual(self.wait_for_render(p, 'the paving at the restored size'), size)

    def test_double_click_on_the_title_bar(self):
        def double_click(x, p):
            cx, cy, cw, _ = x.client_geometry(p.wid)
            x.xdotool('mousemove', '--sync', cx + cw // 2, cy // 2, 'click', '--repeat', 2, '--delay', 80, 1)

        self.restores(double_click)

    def test_wmctrl_after_a_delay(self):
        for delay in (0.3, 2.0):
            def later(x, p):
                time.sleep(delay)
                x.wmctrl('-i', '-r', p.wid, '-b', 'remove,maximized_vert,maximized_horz')

            with self.subTest(delay=delay):
                self.restores(later)


if __name__ == '__main__':
    unittest.main()
