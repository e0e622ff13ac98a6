"""The sivia program's picture and the title bar its Wayland window draws itself (client-side
decorations): on weston and on mutter (GNOME's compositor), nested in Xvfb, at scale 1.
The pointer moved onto the title bar and its buttons and back leaves a paving as it was;
leaving and entering the maximised state, which gives the window a new size, shows the
background.

Needs SIVIA and SIVIA_RENDER in the environment. Run one case with
    python3 test_decorations.py DecorationTest.test_hover_keeps_the_picture_on_mutter
"""

import os
import sys
import time
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
from testkit import FORM, Program, ProgramTestCase, background, wait_for  # noqa: E402
from msession import MutterSession  # noqa: E402
from wsession import CLOSE_BUTTON, MAXIMISE_BUTTON, WestonSession, background_rect  # noqa: E402
import test_wayland  # noqa: E402

SIVIA = os.environ.get('SIVIA', '')
OUTPUT = (1200, 800)


class DecorationTest(ProgramTestCase):
    wait_for_client = test_wayland.WaylandTest.wait_for_client
    wait_for_picture = test_wayland.WaylandTest.wait_for_picture

    def check(self, session):
        with session as w, Program([SIVIA], w.env) as p:
            client = self.wait_for_client(w, p)
            x, y, cw, ch = client
            w.click(x + cw // 2, y + ch // 2)
            self.wait_for_picture(w, p, client, self.render(cw, ch), 'the paving at %dx%d' % (cw, ch))

            # Onto the title bar, along it to the close button (which lights up), and back.
            for at in (w.title_bar(client), w.title_bar(client, MAXIMISE_BUTTON), w.title_bar(client, CLOSE_BUTTON),
                       (x + cw // 2, y + ch // 2)):
                w.move(*at)
                time.sleep(0.3)
            w.park_pointer()
            time.sleep(0.5)
            self.wait_for_picture(w, p, client, self.render(cw, ch), 'the paving after the pointer was on the title')

            # The maximise button: the restored size, its background, and a click paints it.
            w.click(*w.title_bar(client, MAXIMISE_BUTTON))
            size = FORM[2:]
            restored = wait_for(lambda: p.assert_running() or self.background_of_size(w, size), 30,
                                'a restored client of %dx%d showing the background' % size, interval=0.1)
            w.click(restored[0] + size[0] // 2, restored[1] + size[1] // 2)
            self.wait_for_picture(w, p, restored, self.render(*size), 'the paving at the restored size')

            # Maximised again from the restored window's own button: the background.
            w.click(restored[0] + size[0] - MAXIMISE_BUTTON, restored[1] - (y - w.panel_height * w.scale) // 2)
            self.assertEqual(self.wait_for_client(w, p), client)
            self.wait_for_picture(w, p, client, background(cw, ch), 'the background when maximised again')

    @staticmethod
    def background_of_size(w, size):
        """The clBtnFace rectangle of that size on the output, in two captures in a row."""
        found = [background_rect(w, w.capture()) for _ in range(2)]
        return found[0] == found[1] and found[0] and found[0][2:] == size and found[0]

    def test_hover_keeps_the_picture_on_weston(self):
        self.check(WestonSession(*OUTPUT))

    def test_hover_keeps_the_picture_on_mutter(self):
        self.check(MutterSession(*OUTPUT))


if __name__ == '__main__':
    unittest.main()
