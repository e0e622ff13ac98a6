#!/usr/bin/env python3
"""sivia.exe under 32-bit Wine in one fresh prefix: first with no display, where
creating the window fails without an error code from the system and the message says
so plainly; then at 144 DPI (LogPixels) in Xvfb with openbox, where the manifest's DPI
awareness gives a client in device pixels: maximised, a click paints exactly
sivia-render's picture at the client's size; un-maximised, the frame is the form's
geometry times 1.5 at the form's place times 1.5, and a click paints that client's size
exactly. Without a window manager, dpi-changed-probe.exe (the same window, restored)
is created at exactly that geometry and takes the rectangle WM_DPICHANGED suggests.

    dpi_test.py SIVIA_EXE SIVIA_RENDER DPI_CHANGED_PROBE_EXE
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))

from xsession import XSession  # noqa: E402
from wine import Wine, run_script  # noqa: E402
from testkit import Renders, background  # noqa: E402
from form_window import (click_paints, close_ends_with_zero,  # noqa: E402
                         restore_to_form_geometry, scaled_form, step, wait_maximised, wait_picture)

NO_CODE = 'sivia: CreateWindowEx failed (no error code from the system)'


def main(exe, sivia_render, probe):
    render = Renders(sivia_render)
    with Wine(None) as wine:
        step('a fresh prefix, no display: the window cannot be made, and the message says so plainly')
        proc = wine.start(exe)
        status = proc.wait(timeout=180)
        log = wine.log()
        assert status == 1, 'status %d with no display, want 1: %s' % (status, log)
        assert NO_CODE in log.splitlines(), 'no line %r in what it wrote: %s' % (NO_CODE, log)
        assert 'Success' not in log, 'a failure reported as "Success": %s' % log

        step('LogPixels = 144: the window opens maximised, in device pixels')
        wine.set_dpi(144)
        with XSession(wm=True) as x:
            wine.use_display(x)
            proc = wine.start(exe)
            wid = wine.find_window('^Form1$', proc)
            cw, ch = wait_maximised(x, wid, 'the window to be maximised')
            wait_picture(x, wid, background, 'the client before the first click', timeout=20)
            click_paints(x, wid, (cw // 2, ch // 2), render, 'the first click')

            step('un-maximised: the form scaled by 1.5 at its place scaled by 1.5; a click paints it exactly')
            rw, rh = restore_to_form_geometry(x, wid, 1.5)
            wait_picture(x, wid, background, 'the restored client', timeout=20)
            click_paints(x, wid, (rw // 2, rh // 2), render, 'a click on the restored window')
            close_ends_with_zero(x, wid, proc, wine)

        step('no window manager: created at the form x 1.5 exactly; WM_DPICHANGED\'s rectangle is taken')
        with XSession(wm=False) as x:
            wine.use_display(x)
            proc = wine.start(probe)
            status = proc.wait(timeout=60)
            lines = dict((l.split()[0], tuple(int(v) for v in l.split()[1:])) for l in wine.log().splitlines()
                         if l.split()[:1] in (['before'], ['after']))
            assert status == 0 and len(lines) == 2, 'dpi-changed-probe: status %d: %s' % (status, wine.log())
            want = scaled_form(1.5)
            assert lines['before'] == want, 'created at %s, want %s' % (lines['before'], want)
            assert lines['after'] == (100, 80, 700, 500), 'after WM_DPICHANGED %s, want the suggested %s' % (
                lines['after'], (100, 80, 700, 500))
    print('ok')


if __name__ == '__main__':
    run_script(main, __doc__, 3)
