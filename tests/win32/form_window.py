"""What the tests of sivia.exe's window share: the steps they print, waiting for a
picture, the maximised state and the restored frame.
"""

from testkit import FORM, wait_for, wait_picture as _wait_picture

SCREEN_W, SCREEN_H = 1920, 1080
# The form's restored geometry, designed at 96 DPI: the frame's corner and outer size.
FORM_LEFT, FORM_TOP, FORM_W, FORM_H = FORM
PAINT_TIMEOUT = 60  # s: a paving under Wine takes well under a second here


def step(text):
    print('--', text, flush=True)


def maximised(x, wid):
    state = x.property(wid, '_NET_WM_STATE')
    return 'MAXIMIZED_VERT' in state and 'MAXIMIZED_HORZ' in state


def wait_picture(x, wid, want_of_size, what, timeout=PAINT_TIMEOUT):
    """Captures the client until it equals want_of_size(w, h); the last difference if not."""
    return _wait_picture(lambda: x.capture(wid), want_of_size, what, timeout, interval=0.1)


def wait_maximised(x, wid, what):
    """The client spanning the screen below the title bar, once the window is maximised."""
    wait_for(lambda: maximised(x, wid), 20, what)
    cx, cy, cw, ch = wait_for(lambda: (lambda g: g if g[2] == SCREEN_W else None)(x.client_geometry(wid)), 20,
                              'the client to span the screen')
    assert cx == 0 and cy + ch == SCREEN_H and 0 < cy < 60, \
        'maximised client at %d,%d %dx%d, want the screen below the title bar' % (cx, cy, cw, ch)
    return cw, ch


def scaled_form(scale):
    """(left, top, width, height) of the form's frame at scale, rounded as MulDiv does."""
    return tuple(int(v * scale + 0.5) for v in (FORM_LEFT, FORM_TOP, FORM_W, FORM_H))


def restore_to_form_geometry(x, wid, scale):
    """Un-maximises the window and checks its frame against the form's geometry times
    scale: the window manager's frame is a little smaller than Wine's own borders would
    be, so the corner may be a little right and below, the size a little smaller, by
    what those borders allow at that scale. Returns the client's size."""
    x.wmctrl('-i', '-r', wid, '-b', 'remove,maximized_vert,maximized_horz')
    cx, cy, cw, ch = wait_for(lambda: (lambda g: g if g[2] < SCREEN_W // 2 else None)(x.client_geometry(wid)), 20,
                              'the window to be restored')
    extents = x.property(wid, '_NET_FRAME_EXTENTS', '32c')
    left, right, top, bottom = [int(v) for v in extents.split('=', 1)[1].split(',')] if '=' in extents else [0] * 4
    frame = (cx - left, cy - top, cw + left + right, ch + top + bottom)
    want = scaled_form(scale)
    slack_x, slack_y = 16 * scale, 30 * scale  # Wine's border, and its caption with borders
    ok = (0 <= frame[0] - want[0] <= slack_x and 0 <= frame[1] - want[1] <= slack_y and
          0 <= want[2] - frame[2] <= 2 * slack_x and 0 <= want[3] - frame[3] <= slack_y + slack_x)
    assert ok, 'restored frame %dx%d at (%d, %d), want about %dx%d at (%d, %d) (the form x %g)' % (
        frame[2], frame[3], frame[0], frame[1], want[2], want[3], want[0], want[1], scale)
    print('   restored frame %dx%d at (%d, %d): the form x %g' % (frame[2], frame[3], frame[0], frame[1], scale))
    return cw, ch


def click_paints(x, wid, at, render, what):
    """Clicks the client at `at` and waits for render(w, h) at the client's size."""
    x.click(wid, *at)
    w, h = wait_picture(x, wid, render, what)
    print('   %dx%d: equal to sivia-render' % (w, h))
    return w, h


def close_ends_with_zero(x, wid, proc, wine):
    x.wmctrl('-i', '-c', wid)
    status = proc.wait(timeout=30)
    assert status == 0, 'status %d after closing the window: %s' % (status, wine.log())
