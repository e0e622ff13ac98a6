"""sivia with the paving options: a click paints what sivia-render gives with the same
options at the client's size; a long click's paving shows its progress on a terminal;
--help, --version and bad usage are answered without a window, even without a display.

Needs SIVIA and SIVIA_RENDER in the environment. Run one case with
    python3 test_set_window.py SetWindowTest.test_a_click_paints_the_render_of_the_same_options
"""

import os
import pty
import re
import select
import subprocess
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
from testkit import Program, ProgramTestCase, Renders, wait_for, wait_picture  # noqa: E402
from xsession import XSession  # noqa: E402

SIVIA = os.environ.get('SIVIA', '')
SIVIA_RENDER = os.environ.get('SIVIA_RENDER', '')
DECAY = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'docs', 'decay.csv')
# Options whose pictures differ from the default: a box that is not square (so it
# stretches), an eps of its own, sets that need the set language, the separator.
PAVINGS = [
    ['--box', '-1,3,-2,0.5', '--eps', '0.05'],
    ['--set', 'x^2 + y^2 <= 1', '--box', '-1.5,1.5,-1.5,1.5', '--eps', '0.02'],
    ['--set', 'y <= sin(3*x) or not (x > 0.5)', '--box', '-2,2,-1.5,1.5'],
    # The separator, paved on all the cores.
    ['--method', 'separator', '--eps', '0.002'],
    # Equal scales: the disc widened to the client's shape, as sivia-render widens it.
    ['--aspect', 'equal', '--set', 'x^2 + y^2 <= 1', '--box', '-1.5,1.5,-1.5,1.5', '--eps', '0.02'],
    # Quantified sets, by both methods.
    ['--set', 'exists t in [0, 1]: (x - 2*t)^2 + (y - t)^2 <= 0.25', '--box', '-1,3,-1,2', '--eps', '0.02'],
    ['--set', 'forall t in [0, 2*pi]: x*cos(t) + y*sin(t) <= 1', '--box', '-1.5,1.5,-1.5,1.5', '--eps', '0.02',
     '--method', 'separator'],
    # A table of measurements, two rows outliers, by each method.
    ['--vars', 'a,b', '--data', DECAY, '--set', 'lo <= a*exp(-b*t) <= hi', '--outliers', '2',
     '--box', '1.5,2.5,0.2,0.5', '--eps', '0.002'],
    ['--vars', 'a,b', '--data', DECAY, '--set', 'lo <= a*exp(-b*t) <= hi', '--outliers', '2',
     '--box', '1.5,2.5,0.2,0.5', '--eps', '0.002', '--method', 'separator'],
]


def maximised_client(x, wid, width):
    return wait_for(lambda: (lambda g: g[2:] if g[2] == width else None)(x.client_geometry(wid)), 20,
                    'the window maximised')


class SetWindowTest(ProgramTestCase):

    def test_a_click_paints_the_render_of_the_same_options(self):
        with XSession(1024, 768) as x:
            for k, options in enumerate(PAVINGS):
                with self.subTest(options=options), Program([SIVIA, *options], x.env, x, '^Form1$') as p:
                    maximised_client(x, p.wid, 1024)
                    # A new place each time: xdotool waits for the pointer to move.
                    x.click(p.wid, 300 + 10 * k, 300 + 10 * k)
                    wait_picture(lambda: x.capture(p.wid), Renders(SIVIA_RENDER, options), 'the click\'s paving',
                                 alive=p.assert_running, context=p.report)

    def test_a_click_shows_its_progress_on_a_terminal(self):
        leader, follower = pty.openpty()
        shown = b''
        try:
            with XSession(640, 480) as x:
                proc = subprocess.Popen([SIVIA, '--eps', '1e-3'], env=dict(x.env, SIVIA_PROGRESS_AFTER='0'),
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=follower)
                os.close(follower)
                follower = -1
                try:
                    wid = x.find_window('^Form1$', timeout=30)
                    maximised_client(x, wid, 640)
                    x.click(wid, 100, 100)

                    def erased():
                        nonlocal shown
                        while select.select([leader], [], [], 0.05)[0]:
                            shown += os.read(leader, 65536)
                        return shown.endswith(b'\r\x1b[K') and b'leaves' in shown
                    wait_for(erased, 30, 'the progress line shown and erased')
                finally:
                    proc.kill()
                    proc.wait()
        finally:
            if follower >= 0:
                os.close(follower)
            os.close(leader)
        counts = [int(n) for n in re.findall(rb'\rsivia: (\d+) leaves, [0-9.]+ s\x1b\[K', shown)]
        self.assertTrue(counts and all(0 < n <= 131638 for n in counts), shown)

    def test_help_version_and_bad_usage_open_no_window(self):
        env = {k: v for k, v in os.environ.items() if k not in ('DISPLAY', 'WAYLAND_DISPLAY')}
        with open(os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                               'CMakeLists.txt')) as f:
            version = re.search(r'project\(sivia\b[^)]*\bVERSION ([0-9.]+)', f.read()).group(1)
        cases = [
            (['--help'], 0, 'Usage: sivia [--set FORMULA] [--box XMIN,XMAX,YMIN,YMAX] [--eps E]', ''),
            (['-h'], 0, 'Usage: sivia ', ''),
            (['--version'], 0, 'sivia %s\n' % version, ''),
            (['--frobnicate'], 2, '', "sivia: unknown option '--frobnicate'\nTry 'sivia --help'.\n"),
            (['extra'], 2, '', "sivia: unknown option 'extra'\n"),
            (['--eps', '0'], 2, '', 'sivia: bad eps'),
            (['--box', '1,0,0,1'], 2, '', 'sivia: bad box'),
            (['--box'], 2, '', "sivia: option '--box' needs a value"),
            (['--set', 'x <='], 2, '', 'column 5'),
            (['--set', 'x^2 + y^2'], 2, '', 'x^2 + y^2\n'),
        ]
        for args, status, out, err in cases:
            with self.subTest(args=args):
                r = subprocess.run([SIVIA, *args], env=env, capture_output=True, text=True, timeout=30)
                self.assertEqual(r.returncode, status, r.stderr)
                self.assertTrue(r.stdout.startswith(out) and (out or not r.stdout), r.stdout)
                self.assertIn(err, r.stderr)
                self.assertNotIn('display', r.stderr)
                if args[0] in ('--help', '-h'):
                    for option in ('--set FORMULA', '--box XMIN,XMAX,YMIN,YMAX', '--eps E', '--version'):
                        self.assertIn(option, r.stdout)


if __name__ == '__main__':
    unittest.main()
