#!/usr/bin/env python3
"""sivia.exe under 32-bit Wine at 96 DPI, in Xvfb with openbox: the window opens
maximised and empty with kAppIcon's 32 x 32 and 16 x 16 pictures as its icons, only a
left click inside the client paints, each click paints exactly what sivia-render gives
at that client size, also after the size changed; resizing repaints the background;
un-maximised it goes back to the form's place; a covered part gets back what Wine kept
of it; and closing ends the program with status 0.

    window_test.py SIVIA_EXE SIVIA_RENDER MAKE_ICON
"""

import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))

from testkit import first_difference, wait_for  # noqa: E402
from xsession import XSession  # noqa: E402
from wine import Wine, run_script  # noqa: E402
from testkit import Renders, background  # noqa: E402
from form_window import (SCREEN_H, SCREEN_W, click_paints, close_ends_with_zero,  # noqa: E402
                         restore_to_form_geometry, step, wait_maximised, wait_picture)

def window_icon(x, wid, size):
    """The size x size image of the window's _NET_WM_ICON as RGB bytes, or None."""
    res = subprocess.run(['xprop', '-id', str(wid), '-notype', '32c', '_NET_WM_ICON'], env=x.env,
                         capture_output=True, text=True, timeout=30)
    text = res.stdout
    if res.returncode != 0 or '=' not in text:
        return None
    values = [int(v, 0) for v in text.split('=', 1)[1].replace(',', ' ').split()]
    i = 0
    while i + 2 <= len(values):
        w, h = values[i], values[i + 1]
        if (w, h) == (size, size):
            return b''.join(bytes(((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF)) for p in values[i + 2:i + 2 + w * h])
        i += 2 + w * h
    return None


def icon_rgb(make_icon, option):
    with tempfile.TemporaryDirectory(prefix='sivia-icon-') as tmp:
        path = os.path.join(tmp, 'icon.rgb')
        subprocess.run([make_icon, option, path], check=True, timeout=30)
        with open(path, 'rb') as f:
            return f.read()


def main(exe, sivia_render, make_icon):
    render = Renders(sivia_render)

    with XSession(SCREEN_W, SCREEN_H, wm=True) as x, Wine(x) as wine:
        step('a fresh prefix; the window "Form1" appears maximised')
        proc = wine.start(exe)
        wid = wine.find_window('^Form1$', proc)
        cw, ch = wait_maximised(x, wid, 'the window to be maximised')

        step('its icons are kAppIcon\'s 32 x 32 and 16 x 16 pictures')
        for size, option in ((32, '--rgb'), (16, '--rgb-small')):
            got = wait_for(lambda: window_icon(x, wid, size), 10, 'a %dx%d _NET_WM_ICON' % (size, size))
            diff = first_difference(got, icon_rgb(make_icon, option), size)
            assert diff is None, 'the %dx%d window icon is not kAppIcon\'s: %s' % (size, size, diff)

        step('before any click the client is clBtnFace; a right click paints nothing')
        wait_picture(x, wid, background, 'the client before the first click', timeout=20)
        x.click(wid, cw // 2, ch // 2, button=3)
        time.sleep(1.5)
        w, h, got = x.capture(wid)
        assert got == background(w, h), 'after a right click: %s' % first_difference(got, background(w, h), w)

        step('a left click paints exactly what sivia-render gives at the client size')
        w, h = click_paints(x, wid, (cw // 2, ch // 2), render, 'the first click')

        step('a covered part, uncovered, shows what Wine kept of the window; the next click paints anew')
        # Wine keeps a window's pixels and puts an uncovered part back itself, as Windows
        # does with desktop composition: the program is not asked to paint.
        cover = subprocess.Popen(['xmessage', '-title', 'cover', '-geometry', '600x400+300+300', 'cover'],
                                 env=x.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            x.find_window('^cover$')
            wait_for(lambda: x.capture(wid)[2] != render(w, h), 20, 'the cover on the picture')
        finally:
            cover.kill()
            cover.wait()
        wait_picture(x, wid, render, 'the uncovered window', timeout=20)
        click_paints(x, wid, (cw // 3, ch // 3), render, 'a click after uncovering')

        step('restored: at the form\'s place, the background at the restored size, until a click paints it')
        rw, rh = restore_to_form_geometry(x, wid, 1)
        wait_picture(x, wid, background, 'the restored client', timeout=20)

        step('a press inside released outside the window is no click')
        rx, ry, _, _ = x.client_geometry(wid)
        x.xdotool('mousemove', '--sync', rx + rw // 2, ry + rh // 2, 'mousedown', 1)
        x.xdotool('mousemove', '--sync', rx + rw + 100, ry + rh + 100, 'mouseup', 1)
        time.sleep(1.5)
        w, h, got = x.capture(wid)
        assert got == background(w, h), 'after a press released outside: %s' % first_difference(
            got, background(w, h), w)

        step('a click at the new client size paints the new size exactly')
        click_paints(x, wid, (rw // 2, rh // 2), render, 'a click on the restored window')

        step('maximised again: the background, then a second click gives the same picture')
        x.wmctrl('-i', '-r', wid, '-b', 'add,maximized_vert,maximized_horz')
        wait_for(lambda: x.client_geometry(wid)[2] == SCREEN_W, 20, 'the window to be maximised again')
        wait_picture(x, wid, background, 'the client maximised again', timeout=20)
        click_paints(x, wid, (10, 10), render, 'the second click on the maximised window')

        step('closing the window ends the program with status 0')
        close_ends_with_zero(x, wid, proc, wine)
    print('ok')


if __name__ == '__main__':
    run_script(main, __doc__, 3)
