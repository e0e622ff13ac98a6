#!/usr/bin/env python3
"""sivia.exe with the paving options under 32-bit Wine in Xvfb with openbox: --version,
--help and bad usage are answered without a window; with --set, --box and --eps a click
paints exactly what sivia-render gives with the same options at the client size.

    set_test.py SIVIA_EXE SIVIA_RENDER
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'e2e'))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from xsession import XSession, png_to_rgb  # noqa: E402
from wine import Wine, run_script  # noqa: E402
from form_window import SCREEN_H, SCREEN_W, click_paints, close_ends_with_zero, step, wait_maximised  # noqa: E402

OPTIONS = ['--set', '(x^2 + y^2)^2 <= 2*(x^2 - y^2) or y >= exp(x) - 1', '--box', '-2,2,-1,1.5', '--eps', '0.02']


def render_of(sivia_render, options):
    pictures = {}

    def render(w, h):
        if (w, h) not in pictures:
            with tempfile.TemporaryDirectory(prefix='sivia-render-') as tmp:
                out = os.path.join(tmp, 'render.png')
                subprocess.run([sivia_render, *options, '--size', '%dx%d' % (w, h), '--output', out], check=True,
                               capture_output=True, timeout=120)
                with open(out, 'rb') as f:
                    pictures[w, h] = png_to_rgb(f.read())[2]
        return pictures[w, h]
    return render


def main(exe, sivia_render):
    with XSession(SCREEN_W, SCREEN_H, wm=True) as x, Wine(x) as wine:
        step('--version, --help and bad usage: the answer and its status, at once (no window to close)')
        for args, status, text in ((['--version'], 0, 'sivia '), (['--help'], 0, '--set FORMULA'),
                                   (['--frobnicate'], 2, "unknown option '--frobnicate'"),
                                   (['--box', '0,1,1,0'], 2, 'bad box'), (['--set', 'x <'], 2, '^'),
                                   (['--eps', '0'], 2, 'bad eps')):
            proc = wine.start(exe, *args)
            got = proc.wait(timeout=120)
            assert got == status, '%s: status %d, want %d: %s' % (args, got, status, wine.log())
            assert text in wine.log(), '%s: %r not in %r' % (args, text, wine.log())

        step('with the options, a click paints what sivia-render gives with them')
        proc = wine.start(exe, *OPTIONS)
        wid = wine.find_window('^Form1$', proc)
        cw, ch = wait_maximised(x, wid, 'the window to be maximised')
        click_paints(x, wid, (cw // 2, ch // 2), render_of(sivia_render, OPTIONS), 'the click')
        close_ends_with_zero(x, wid, proc, wine)
    print('ok')


if __name__ == '__main__':
    run_script(main, __doc__, 2)
