#!/usr/bin/env python3
"""sivia.exe under 32-bit Wine, in Xvfb with openbox: the window opens maximised and
empty with kAppIcon as its 32 x 32 icon, only a left click inside the client paints, each click paints exactly what
sivia-render gives at that client size (GDI draws here, the shared rasteriser there),
resizing repaints the background, and closing ends the program with status 0.

    window_test.py SIVIA_EXE SIVIA_RENDER MAKE_ICON
"""

import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'e2e'))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from xsession import XSession, XError, first_difference, render_rgb, solid_rgb, wait_for  # noqa: E402
from wine import Wine, run_script  # noqa: E402

BTN_FACE = 0xF0F0F0
SCREEN_W, SCREEN_H = 1920, 1080
RESTORED_W, RESTORED_H = 435, 387  # the form's outer size when not maximised
PAINT_TIMEOUT = 60  # s: a paving under Wine takes well under a second here


def step(text):
    print('--', text, flush=True)


def maximised(x, wid):
    state = x.property(wid, '_NET_WM_STATE')
    return 'MAXIMIZED_VERT' in state and 'MAXIMIZED_HORZ' in state


def wait_picture(x, wid, want_of_size, what, timeout=PAINT_TIMEOUT):
    """Captures the client until it equals want_of_size(w, h); the last difference if not."""
    deadline = time.monotonic() + timeout
    want, size = None, None
    while True:
        w, h, got = x.capture(wid)
        if (w, h) != size:
            size, want = (w, h), want_of_size(w, h)
        if got == want:
            return w, h
        if time.monotonic() >= deadline:
            raise AssertionError('%s at %dx%d: %s' % (what, w, h, first_difference(got, want, w)))
        time.sleep(0.1)


def background(w, h):
    return solid_rgb(w, h, BTN_FACE)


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


def icon_rgb(make_icon):
    with tempfile.TemporaryDirectory(prefix='sivia-icon-') as tmp:
        path = os.path.join(tmp, 'icon.rgb')
        subprocess.run([make_icon, '--rgb', path], check=True, timeout=30)
        with open(path, 'rb') as f:
            return f.read()


def main(exe, sivia_render, make_icon):
    renders = {}

    def render(w, h):
        if (w, h) not in renders:
            renders[w, h] = render_rgb(sivia_render, w, h)
        return renders[w, h]

    with XSession(SCREEN_W, SCREEN_H, wm=True) as x, Wine(x) as wine:
        step('a fresh prefix; the window "Form1" appears maximised')
        proc = wine.start(exe)
        wid = wine.find_window('^Form1$', proc)
        wait_for(lambda: maximised(x, wid), 20, 'the window to be maximised')
        cx, cy, cw, ch = wait_for(lambda: (lambda g: g if g[2] == SCREEN_W else None)(x.client_geometry(wid)), 20,
                                  'the client to span the screen')
        assert cx == 0 and cy + ch == SCREEN_H and 0 < cy < 60, \
            'maximised client at %d,%d %dx%d, want the screen below the title bar' % (cx, cy, cw, ch)

        step('its 32 x 32 icon is kAppIcon')
        got = wait_for(lambda: window_icon(x, wid, 32), 10, 'a 32x32 _NET_WM_ICON')
        diff = first_difference(got, icon_rgb(make_icon), 32)
        assert diff is None, 'the window icon is not kAppIcon: %s' % diff

        step('before any click the client is clBtnFace; a right click paints nothing')
        wait_picture(x, wid, background, 'the client before the first click', timeout=20)
        x.click(wid, cw // 2, ch // 2, button=3)
        time.sleep(1.5)
        w, h, got = x.capture(wid)
        assert got == background(w, h), 'after a right click: %s' % first_difference(got, background(w, h), w)

        step('a left click paints exactly what sivia-render gives at the client size')
        x.click(wid, cw // 2, ch // 2)
        w, h = wait_picture(x, wid, render, 'the first click')
        print('   %dx%d: equal to sivia-render' % (w, h))

        step('restored: the background at the restored size, until a click paints it')
        x.wmctrl('-i', '-r', wid, '-b', 'remove,maximized_vert,maximized_horz')
        _, _, rw, rh = wait_for(lambda: (lambda g: g if g[2] < SCREEN_W // 2 else None)(x.client_geometry(wid)), 20,
                                'the window to be restored')
        # The client is the restored outer size less Wine's frame and caption.
        assert RESTORED_W - 20 <= rw < RESTORED_W and RESTORED_H - 45 <= rh < RESTORED_H, \
            'restored client %dx%d, want a little less than %dx%d' % (rw, rh, RESTORED_W, RESTORED_H)
        wait_picture(x, wid, background, 'the restored client', timeout=20)

        step('a press inside released outside the window is no click')
        rx, ry, _, _ = x.client_geometry(wid)
        x.xdotool('mousemove', '--sync', rx + rw // 2, ry + rh // 2, 'mousedown', 1)
        x.xdotool('mousemove', '--sync', rx + rw + 100, ry + rh + 100, 'mouseup', 1)
        time.sleep(1.5)
        w, h, got = x.capture(wid)
        assert got == background(w, h), 'after a press released outside: %s' % first_difference(
            got, background(w, h), w)

        x.click(wid, rw // 2, rh // 2)
        w, h = wait_picture(x, wid, render, 'a click on the restored window')
        print('   %dx%d: equal to sivia-render' % (w, h))

        step('maximised again: the background, then a second click gives the same picture')
        x.wmctrl('-i', '-r', wid, '-b', 'add,maximized_vert,maximized_horz')
        wait_for(lambda: x.client_geometry(wid)[2] == SCREEN_W, 20, 'the window to be maximised again')
        wait_picture(x, wid, background, 'the client maximised again', timeout=20)
        x.click(wid, 10, 10)
        w, h = wait_picture(x, wid, render, 'the second click on the maximised window')
        print('   %dx%d: equal to sivia-render' % (w, h))

        step('closing the window ends the program with status 0')
        x.wmctrl('-i', '-c', wid)
        status = proc.wait(timeout=30)
        assert status == 0, 'status %d after closing the window: %s' % (status, wine.log())
    print('ok')


if __name__ == '__main__':
    run_script(main, __doc__, 3)
