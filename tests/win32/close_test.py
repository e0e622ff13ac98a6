#!/usr/bin/env python3
"""sivia.exe under 32-bit Wine in Xvfb with openbox, under bursts of clicks: the picture a
burst of 300 clicks leaves is sivia-render's at the client size, and a close sent while
300 clicks are still queued, or during a paving of minutes, ends the program within a bound.

    close_test.py SIVIA_EXE SIVIA_RENDER
"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))

from testkit import Renders, background  # noqa: E402
from xsession import XSession  # noqa: E402
from wine import Wine, run_script  # noqa: E402
from form_window import SCREEN_H, SCREEN_W, step, wait_maximised, wait_picture  # noqa: E402

CLICKS = 300
# From the close request to the end of the process: the request is taken at once, the
# rest is Wine's own shutdown.
CLOSE_BOUND = 2.0


def close_within_bound(x, wine, proc, wid):
    """Closes the window through the window manager; the program must end with status 0
    within CLOSE_BOUND."""
    start = time.monotonic()
    x.wmctrl('-i', '-c', wid)
    status = proc.wait(timeout=60)
    elapsed = time.monotonic() - start
    assert status == 0, 'status %d after closing the window: %s' % (status, wine.log())
    assert elapsed < CLOSE_BOUND, 'ended %.2f s after the close request' % elapsed
    print('   ended %.2f s after the close request' % elapsed)


def main(exe, sivia_render):
    render = Renders(sivia_render)
    with XSession(SCREEN_W, SCREEN_H, wm=True) as x, Wine(x) as wine:
        proc = wine.start(exe)
        wid = wine.find_window('^Form1$', proc)
        cw, ch = wait_maximised(x, wid, 'the window to be maximised')
        wait_picture(x, wid, background, 'the client before the first click', timeout=20)
        cx, cy, _, _ = x.client_geometry(wid)

        step('a burst of %d clicks leaves sivia-render\'s picture' % CLICKS)
        x.xdotool('mousemove', '--sync', cx + cw // 2, cy + ch // 2, 'click', '--repeat', CLICKS, '--delay', 1, 1)
        w, h = wait_picture(x, wid, render, 'the picture after the burst')
        print('   %dx%d: equal to sivia-render' % (w, h))

        step('a close sent with %d clicks queued ends the program within %g s' % (CLICKS, CLOSE_BOUND))
        x.xdotool('click', '--repeat', CLICKS, '--delay', 1, 1)
        close_within_bound(x, wine, proc, wid)

        step('a close during a long paving (the ring at 1e-7 takes minutes) ends it within %g s' % CLOSE_BOUND)
        proc = wine.start(exe, '--eps', '1e-7')
        wid = wine.find_window('^Form1$', proc)
        cw, ch = wait_maximised(x, wid, 'the window to be maximised')
        cx, cy, _, _ = x.client_geometry(wid)
        x.xdotool('mousemove', '--sync', cx + cw // 2, cy + ch // 2, 'click', 1)
        time.sleep(2)  # into the paving
        assert proc.poll() is None, 'the program ended during the paving: %s' % wine.log()
        close_within_bound(x, wine, proc, wid)
    print('ok')


if __name__ == '__main__':
    run_script(main, __doc__, 2)
