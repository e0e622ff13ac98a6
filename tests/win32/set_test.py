#!/usr/bin/env python3
"""sivia.exe with the paving options under 32-bit Wine in Xvfb with openbox: --version,
--help and bad usage are answered without a window, on standard output or error when
they are redirected and on the console of the program that started it when they lead
nowhere (as cmd.exe starts a GUI program); with --set, --box and --eps a click paints
exactly what sivia-render gives with the same options at the client size, and on
several threads (both methods) exactly what one thread gives; --help quotes its examples
as cmd.exe reads them.

    set_test.py SIVIA_EXE SIVIA_RENDER CONSOLE_PROBE
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))

from testkit import Renders  # noqa: E402
from xsession import XSession  # noqa: E402
from wine import Wine, run_script  # noqa: E402
from form_window import SCREEN_H, SCREEN_W, click_paints, close_ends_with_zero, step, wait_maximised  # noqa: E402

OPTIONS = ['--set', '(x^2 + y^2)^2 <= 2*(x^2 - y^2) or y >= exp(x) - 1', '--box', '-2,2,-1,1.5', '--eps', '0.02']
# A quantified set: the stadium swept by a moving disc.
QUANTIFIED = ['--set', 'exists t in [0, 1]: (x - 2*t)^2 + (y - t)^2 <= 0.25', '--box', '-1,3,-1,2', '--eps', '0.02']
# A table of measurements with two outliers (its path read alike by Wine and Linux).
DECAY = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'docs', 'decay.csv'))
DATA = ['--vars', 'a,b', '--data', DECAY, '--set', 'lo <= a*exp(-b*t) <= hi', '--outliers', '2',
        '--box', '1.5,2.5,0.2,0.5', '--eps', '0.002', '--method', 'separator']


# Command lines answered without a window: the arguments, the status and a piece of the answer.
ANSWERS = ((['--version'], 0, 'sivia 1.'), (['--help'], 0, '--set FORMULA'),
           (['--frobnicate'], 2, "unknown option '--frobnicate'"), (['--box', '0,1,1,0'], 2, 'bad box'),
           (['--set', 'x <'], 2, '^'), (['--eps', '0'], 2, 'bad eps'), (['--aspect', 'round'], 2, 'bad aspect'),
           (['--set', 'exists t in [1, 0]: x < t'], 2, 'A <= B'),
           (DATA[:-6] + ['--outliers', '10'], 2, '--outliers 10 with 10 rows'),
           (['--vars', 'a,b', '--data', 'missing.csv', '--set', 'a < b'], 1, 'missing.csv'))


def main(exe, sivia_render, console_probe):
    with XSession(SCREEN_W, SCREEN_H, wm=True) as x, Wine(x) as wine:
        step('--version, --help and bad usage: the answer and its status, at once (no window to close)')
        for args, status, text in ANSWERS:
            proc = wine.start(exe, *args)
            got = proc.wait(timeout=120)
            assert got == status, '%s: status %d, want %d: %s' % (args, got, status, wine.log())
            assert text in wine.log(None), '%s: %r not in %r' % (args, text, wine.log())

        step('--help as cmd.exe reads it: examples in double quotes, no manual page, the cores it paves on')
        proc = wine.start(exe, '--help')
        assert proc.wait(timeout=120) == 0, wine.log()
        text = wine.log(limit=None)
        for want in ('--set "x^2 + y^2 <= 1" --box', '"1 <= x^2 + y^2 + x*y <= 2"', "(default: the machine's cores)"):
            assert want in text, '%r not in --help: %r' % (want, text)
        for wrong in ("--set '", 'manual page'):
            assert wrong not in text, '%r in --help: %r' % (wrong, text)
        proc = wine.start(exe, '--frobnicate')
        assert proc.wait(timeout=120) == 2 and 'Try "sivia --help".' in wine.log(), wine.log()

        step('the same run from a console with no standard handles: the answer on that console')
        for args, status, text in ANSWERS:
            res = subprocess.run(['wine', console_probe, os.path.abspath(exe)] + args, env=wine.env,
                                 stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
            shown = res.stdout.decode(errors='replace').replace('\r', '')
            assert res.returncode == 0, '%s: the probe failed: %s' % (args, res.stderr.decode(errors='replace'))
            assert shown.startswith('status %d\n' % status), '%s: want status %d: %r' % (args, status, shown)
            assert text in shown, '%s: %r not on the console: %r' % (args, text, shown)

        for options in (OPTIONS, OPTIONS + ['--aspect', 'equal'], QUANTIFIED, DATA):
            step('with %s, a click paints what sivia-render gives with them' % ' '.join(options[-2:]))
            proc = wine.start(exe, *options)
            wid = wine.find_window('^Form1$', proc)
            cw, ch = wait_maximised(x, wid, 'the window to be maximised')
            click_paints(x, wid, (cw // 2, ch // 2), Renders(sivia_render, options), 'the click')
            close_ends_with_zero(x, wid, proc, wine)

        for method in ('bisection', 'separator'):
            step('%s on 3 threads: a click paints what one thread gives' % method)
            options = OPTIONS[:-1] + ['0.005', '--method', method]
            proc = wine.start(exe, *options, '--threads', '3')
            wid = wine.find_window('^Form1$', proc)
            cw, ch = wait_maximised(x, wid, 'the window to be maximised')
            click_paints(x, wid, (cw // 2, ch // 2), Renders(sivia_render, options + ['--threads', '1']), 'the click')
            close_ends_with_zero(x, wid, proc, wine)
    print('ok')


if __name__ == '__main__':
    run_script(main, __doc__, 3)
