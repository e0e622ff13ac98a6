"""The sivia program un-maximised the way a user does it. Under openbox: started, clicked,
then the title bar double-clicked, or the maximised state taken off with wmctrl a while
later; the frame comes back at the form's restored geometry, shows the background, and a
click paints sivia-render's picture at the restored client size. Under every X window
manager the tests run (openbox, icewm, metacity, mutter, weston's XWayland): resized by the user
0 to 100 ms after un-maximising, the window keeps the user's size, and a click then is
answered within the first 200 ms.

Needs SIVIA and SIVIA_RENDER in the environment. Run one case with
    python3 test_restore.py RestoreTest.test_double_click_on_the_title_bar
"""

import os
import sys
import time
import unittest
from contextlib import contextmanager

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
from testkit import FORM, Program, ProgramTestCase, background, crop, wait_for, wait_picture  # noqa: E402
from xsession import XSession  # noqa: E402
from wsession import WestonSession  # noqa: E402
import test_wayland  # noqa: E402
import test_window  # noqa: E402

SCREEN = test_window.SCREEN
USER_SIZE = (640, 480)     # the client size the user resizes to
RESIZE_DELAYS = (0, 0.05, 0.1)  # s from un-maximising to the user's resize
ANSWER_WITHIN = 0.2        # s from un-maximising by which a click then is answered
ANSWER_TRIES = 3           # a loaded machine may miss ANSWER_WITHIN once; the fault misses it every time
FACE = background(1, 1)
# A point of the screen inside the client area both maximised and restored (any frame
# that a window manager puts around it is less than 100 pixels thick).
INSIDE = (FORM[0] + 100, FORM[1] + 100)


class Desk:
    """What a case drives the program with, whichever window manager runs: `x`, the X
    tools on the program's display; `point(x, y)` puts the pointer on a point of the
    screen, `click()` clicks there; `pixel(wid, x, y)` is the client's pixel (x, y)
    (raw RGB); `screen(wid)` is the client area (w, h, rgb) as it shows on screen;
    `park()` takes the pointer off it."""


@contextmanager
def x_desk(wm):
    """sivia under an X window manager on Xvfb: (desk, program)."""
    with XSession(*SCREEN, wm=wm) as x, test_window.open_sivia(x) as p:
        d = Desk()
        d.x = x
        d.point = lambda rx, ry: x.xdotool('mousemove', '--sync', rx, ry)
        d.click = lambda: x.xdotool('mousedown', 1, 'mouseup', 1)
        d.pixel = lambda wid, cx, cy: x.capture(wid, (cx, cy, 1, 1))[2]
        d.screen = x.capture
        d.park = lambda: None  # Xvfb's captures hold no pointer
        yield d, p


@contextmanager
def xwayland_desk():
    """sivia on X11 under weston's XWayland: its window manager is weston's; the pointer
    and the pixels are weston's output, on the X server it is nested in."""
    with WestonSession(*test_wayland.OUTPUT, xwayland=True) as w, \
            Program([test_window.SIVIA], dict(w.xwayland_env, WAYLAND_DISPLAY=w.env['WAYLAND_DISPLAY'])) as p:
        xw = test_wayland.XDisplay(w.xwayland_env)
        p.x, p.wid = xw, xw.find_window('^Form1$', timeout=30)
        d = Desk()
        d.x = xw

        def screen(wid):
            cx, cy, cw, ch = xw.client_geometry(wid)
            return cw, ch, crop(w.capture(), w.width, cx, cy, cw, ch)

        def pixel(wid, px, py):
            cx, cy, _, _ = xw.client_geometry(wid)
            return w.x.capture('root', (cx + px, cy + py, 1, 1))[2]

        d.point = w.move
        d.click = lambda: w.x.xdotool('mousedown', 1, 'mouseup', 1)
        d.pixel, d.screen, d.park = pixel, screen, w.park_pointer
        yield d, p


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

    # -- a resize right after un-maximising ------------------------------------------

    def resize_right_after_unmaximising(self, desk):
        """For each delay: sivia started on desk(), un-maximised, resized by the user to
        USER_SIZE that many seconds later and clicked: the click is answered (the client
        painted) within ANSWER_WITHIN of the un-maximise, the window keeps the user's size,
        and a click there paints sivia-render's picture at that size."""
        for delay in RESIZE_DELAYS:
            with self.subTest(delay=delay):
                answers = []
                while len(answers) < ANSWER_TRIES:
                    with desk() as (d, p):
                        answers.append(self.resize_once(d, p, delay))
                    if answers[-1] is not None and answers[-1] <= ANSWER_WITHIN:
                        break
                else:
                    self.fail('a click right after un-maximising and resizing was answered %s after the un-maximise, '
                              'not within %g s' % (', '.join('never' if a is None else '%.3f s' % a for a in answers),
                                                   ANSWER_WITHIN))

    def resize_once(self, d, p, delay):
        """One run of resize_right_after_unmaximising: the time the click took to be
        answered (None if its picture was not seen: the repaint that the window manager
        has made after the resize may cover it between two looks)."""
        wait_for(lambda: 'MAXIMIZED_VERT' in d.x.property(p.wid, '_NET_WM_STATE'), 20, 'maximised')
        wait_for(lambda: d.pixel(p.wid, 5, 5) == FACE, 20, 'the background')
        d.point(*INSIDE)
        maximised = d.x.client_geometry(p.wid)[2:]
        start = time.monotonic()
        d.x.wmctrl('-i', '-r', p.wid, '-b', 'remove,maximized_vert,maximized_horz')
        # A user resizes a window the window manager has restored: the delay counts from
        # then, so that the window manager's own restore cannot land after the resize.
        wait_for(lambda: 'MAXIMIZED_VERT' not in d.x.property(p.wid, '_NET_WM_STATE') and
                 d.x.client_geometry(p.wid)[2:] != maximised, 5, 'un-maximised', interval=0.001)
        restored = time.monotonic()
        time.sleep(max(0, restored + delay - time.monotonic()))
        d.x.xdotool('windowsize', p.wid, *USER_SIZE)
        d.click()
        answered = None
        while answered is None and time.monotonic() < start + 2:
            if d.pixel(p.wid, 5, 5) != FACE:
                answered = time.monotonic() - start
            time.sleep(0.002)
        # Past the time that the window manager's restore and any correction of it take.
        time.sleep(max(0, start + 0.6 - time.monotonic()))
        try:
            self.assertEqual(d.x.client_geometry(p.wid)[2:], USER_SIZE, 'the user\'s size holds')
            # The window manager may have the window repainted after the resize (its
            # background comes back until the next click): a click now paints there.
            d.click()
            d.park()
            wait_picture(lambda: d.screen(p.wid), self.render, 'a click\'s picture at the user\'s size',
                         alive=p.assert_running, context=p.report)
        except AssertionError as e:
            raise AssertionError('resized %g s after un-maximising: %s' % (delay, e)) from None
        return answered

    def test_resize_right_after_unmaximising_under_openbox(self):
        self.resize_right_after_unmaximising(lambda: x_desk('openbox'))

    def test_resize_right_after_unmaximising_under_icewm(self):
        self.resize_right_after_unmaximising(lambda: x_desk('icewm'))

    def test_resize_right_after_unmaximising_under_metacity(self):
        self.resize_right_after_unmaximising(lambda: x_desk('metacity'))

    def test_resize_right_after_unmaximising_under_mutter(self):
        self.resize_right_after_unmaximising(lambda: x_desk('mutter'))

    def test_resize_right_after_unmaximising_under_weston_xwayland(self):
        self.resize_right_after_unmaximising(xwayland_desk)


if __name__ == '__main__':
    unittest.main()
