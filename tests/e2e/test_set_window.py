"""sivia with the paving options: a click paints what sivia-render gives with the same
options at the client's size; --help, --version and bad usage are answered without a
window, even without a display.

Needs SIVIA and SIVIA_RENDER in the environment. Run one case with
    python3 test_set_window.py SetWindowTest.test_a_click_paints_the_render_of_the_same_options
"""

import os
import re
import select
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import XSession, first_difference, png_to_rgb, wait_for  # noqa: E402

SIVIA = os.environ.get('SIVIA', '')
SIVIA_RENDER = os.environ.get('SIVIA_RENDER', '')
# Options whose pictures differ from the default: a box that is not square (so it
# stretches), an eps of its own, and sets that need the set language.
PAVINGS = [
    ['--box', '-1,3,-2,0.5', '--eps', '0.05'],
    ['--set', 'x^2 + y^2 <= 1', '--box', '-1.5,1.5,-1.5,1.5', '--eps', '0.02'],
    ['--set', 'y <= sin(3*x) or not (x > 0.5)', '--box', '-2,2,-1.5,1.5'],
]


def render_rgb(options, width, height):
    with tempfile.TemporaryDirectory(prefix='sivia-render-') as tmp:
        out = os.path.join(tmp, 'render.png')
        res = subprocess.run([SIVIA_RENDER, *options, '--size', '%dx%d' % (width, height), '--output', out],
                             capture_output=True, timeout=120)
        assert res.returncode == 0, res.stderr.decode(errors='replace')
        with open(out, 'rb') as f:
            return png_to_rgb(f.read())[2]


class SetWindowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not SIVIA or not SIVIA_RENDER:
            raise unittest.SkipTest('SIVIA and SIVIA_RENDER must name the programs')

    def test_a_click_paints_the_render_of_the_same_options(self):
        with XSession(1024, 768) as x:
            for k, options in enumerate(PAVINGS):
                with self.subTest(options=options):
                    log = tempfile.TemporaryFile()
                    proc = subprocess.Popen([SIVIA, *options], env=x.env, stdin=subprocess.DEVNULL,
                                            stdout=subprocess.DEVNULL, stderr=log)
                    try:
                        wid = x.find_window('^Form1$', timeout=30)
                        w, h = wait_for(lambda: (lambda g: g[2:] if g[2] == 1024 else None)(x.client_geometry(wid)),
                                        20, 'the window maximised')
                        want = render_rgb(options, w, h)
                        # A new place each time: xdotool waits for the pointer to move.
                        x.click(wid, w // 3 + 10 * k, h // 2 + 10 * k)
                        last = ['nothing']

                        def painted():
                            self.assertIsNone(proc.poll(), 'the program ended')
                            cw, ch, got = x.capture(wid)
                            last[0] = first_difference(got, want, cw) if (cw, ch) == (w, h) else 'resized'
                            return last[0] is None

                        try:
                            wait_for(painted, 30, 'the click\'s paving')
                        except Exception as e:
                            log.seek(0)
                            raise AssertionError('%s: %s; stderr: %s' % (e, last[0], log.read()[-2000:])) from None
                    finally:
                        proc.kill()
                        proc.wait()
                        log.close()

    def test_a_click_shows_its_progress_on_a_terminal(self):
        import pty
        leader, follower = pty.openpty()
        with XSession(640, 480) as x:
            proc = subprocess.Popen([SIVIA, '--eps', '1e-3'], env=dict(x.env, SIVIA_PROGRESS_AFTER='0'),
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=follower)
            os.close(follower)
            shown = b''
            try:
                wid = x.find_window('^Form1$', timeout=30)
                wait_for(lambda: x.client_geometry(wid)[2] == 640, 20, 'the window maximised')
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
                os.close(leader)
        counts = [int(n) for n in re.findall(rb'\rsivia: (\d+) leaves, [0-9.]+ s\x1b\[K', shown)]
        self.assertTrue(counts and all(0 < n <= 131638 for n in counts), shown)

    def test_help_version_and_bad_usage_open_no_window(self):
        env = {k: v for k, v in os.environ.items() if k not in ('DISPLAY', 'WAYLAND_DISPLAY')}
        with open(os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                               'CMakeLists.txt')) as f:
            version = f.read().split('project(sivia', 1)[1].split('VERSION', 1)[1].split(')')[0].strip()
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
