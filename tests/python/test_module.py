"""The Python module sivia against the program: the same leaves as sivia-render --leaves,
the same pictures, the same errors; the GIL released and Ctrl-C honoured.

Needs in the environment: SIVIA_PYTHONPATH (the folder holding the built module) and
SIVIA_RENDER (the build tree's renderer).
"""

import decimal
import math
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
sys.path.insert(0, os.environ.get('SIVIA_PYTHONPATH', ''))

import numpy as np  # noqa: E402
import sivia  # noqa: E402
from testkit import png_to_rgb  # noqa: E402

RENDER = os.environ.get('SIVIA_RENDER', 'sivia-render')
CLASS_NAMES = {sivia.INSIDE: 'inside', sivia.OUTSIDE: 'outside', sivia.UNDETERMINED: 'undetermined'}

# (sivia.pave's keywords, sivia-render's options) for the same paving.
PAVINGS = [
    ({}, []),
    ({'eps': 0.05, 'threads': 1}, ['--eps', '0.05', '--threads', '1']),
    ({'method': 'separator'}, ['--method', 'separator']),
    ({'formula': 'x^2 + y^2 <= 1', 'box': (-1.5, 1.5, -1.5, 1.5), 'eps': 0.01, 'method': 'separator'},
     ['--set', 'x^2 + y^2 <= 1', '--box', '-1.5,1.5,-1.5,1.5', '--eps', '0.01', '--method', 'separator']),
    ({'formula': '0 <= y <= sin(x)', 'box': (0, 6.3, -1.2, 1.2), 'eps': 1e-3 / 3},
     ['--set', '0 <= y <= sin(x)', '--box', '0,6.3,-1.2,1.2', '--eps', repr(1e-3 / 3)]),
]


def shortest(v):
    """A double as std::to_chars writes it: the shortest digits that read back, in fixed or
    scientific notation, whichever is shorter (fixed on a tie); an integer in fixed notation
    is written exactly."""
    sign, digits, exp = decimal.Decimal(repr(v)).normalize().as_tuple()
    digits = ''.join(map(str, digits))
    point = len(digits) + exp  # where the decimal point falls among the digits
    if point <= 0:
        fixed = '0.' + '0' * -point + digits
    elif point >= len(digits):  # an integer: written exactly, its digits past the shortest ones too
        fixed = str(abs(int(v)))
    else:
        fixed = digits[:point] + '.' + digits[point:]
    e = point - 1
    sci = digits[0] + ('.' + digits[1:] if len(digits) > 1 else '') + 'e%s%02d' % ('-' if e < 0 else '+', abs(e))
    return ('-' if sign else '') + (fixed if len(fixed) <= len(sci) else sci)


def leaves_csv(p):
    lines = ['class,x_lo,x_hi,y_lo,y_hi']
    for box, cls in zip(p.boxes.tolist(), p.classes.tolist()):
        lines.append(','.join([CLASS_NAMES[cls]] + [shortest(v) for v in box]))
    return ('\n'.join(lines) + '\n').encode()


def render(options, *extra):
    with tempfile.TemporaryDirectory() as tmp:
        out, leaves = os.path.join(tmp, 'p.png'), os.path.join(tmp, 'leaves.csv')
        args = [RENDER, *options, '--output', out, '--leaves', leaves, *extra]
        res = subprocess.run(args, capture_output=True, timeout=120)
        if res.returncode != 0:
            raise AssertionError('%s: %s' % (args, res.stderr.decode()))
        with open(out, 'rb') as f, open(leaves, 'rb') as g:
            return f.read(), g.read()


class SameAsTheProgram(unittest.TestCase):

    def test_shortest_matches_the_programs_notation(self):
        # What std::to_chars gives for each.
        for v, want in [(-3.0, '-3'), (0.1, '0.1'), (1e-05, '1e-05'), (1e-4, '1e-04'), (0.001, '0.001'),
                        (1e22, '1e+22'), (1e16, '1e+16'), (123456.0, '123456'), (1.5e-7, '1.5e-07'),
                        (2.0 ** -1074, '5e-324'), (12345678901234567890.0, '12345678901234567168')]:
            self.assertEqual(shortest(v), want)

    def test_leaves_and_pictures_are_sivia_renders(self):
        for kwargs, options in PAVINGS:
            with self.subTest(options=options):
                p = sivia.pave(**kwargs)
                png, csv = render(options, '--size', '97x61')
                self.assertTrue(p.complete)
                self.assertEqual(leaves_csv(p), csv)
                self.assertEqual(png_to_rgb(p.png(97, 61)), png_to_rgb(png))

    def test_svg_is_sivia_renders(self):
        kwargs, options = PAVINGS[2]
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, 'p.svg')
            subprocess.run([RENDER, *options, '--size', '120x90', '--output', out], check=True, capture_output=True)
            with open(out) as f:
                self.assertEqual(sivia.pave(**kwargs).svg(120, 90), f.read())

    def test_arrays_and_areas(self):
        p = sivia.pave()
        self.assertEqual((p.boxes.dtype, p.boxes.shape, p.classes.dtype, p.classes.shape),
                         (np.float64, (len(p), 4), np.int8, (len(p),)))
        self.assertFalse(p.boxes.flags.writeable)
        width, height = p.boxes[:, 1] - p.boxes[:, 0], p.boxes[:, 3] - p.boxes[:, 2]
        areas = p.areas()
        for cls, name in CLASS_NAMES.items():
            self.assertAlmostEqual(areas[name], float(np.sum((width * height)[p.classes == cls])), places=9)
        self.assertEqual(sum(areas.values()), 36.0)
        self.assertEqual(p._repr_png_(), p.png(640, 480))
        del p  # the arrays keep the paving alive
        boxes = sivia.pave(eps=0.1).boxes
        self.assertEqual(boxes[0].tolist(), [-3.0, -1.5, -3.0, 0.0])

    def test_threads_give_the_same_arrays(self):
        kwargs = {'formula': '(x^2 + y^2)^2 <= 2*(x^2 - y^2)', 'box': (-2, 2, -1, 1), 'eps': 0.001}
        for method in ('bisection', 'separator'):
            with self.subTest(method=method):
                one = sivia.pave(method=method, threads=1, **kwargs)
                for threads in (0, 3):
                    other = sivia.pave(method=method, threads=threads, **kwargs)
                    self.assertTrue(np.array_equal(one.boxes, other.boxes))
                    self.assertTrue(np.array_equal(one.classes, other.classes))


class Errors(unittest.TestCase):

    def test_set_error_has_the_programs_column(self):
        for formula in ['x^2 + (y', 'x + * y <= 1', 'sqrt(x <= 1', 'x <= 1 and', 'z <= 1', 'é + x <= 1']:
            with self.subTest(formula=formula):
                with self.assertRaises(sivia.SetError) as caught:
                    sivia.pave(formula)
                res = subprocess.run([RENDER, '--set', formula, '--output', '/dev/null'], capture_output=True, text=True)
                self.assertEqual(res.returncode, 2)
                self.assertIn('column %d: %s\n' % (caught.exception.column, caught.exception.message), res.stderr)
                self.assertIn(str(caught.exception).rstrip('\n'), res.stderr)
        with self.assertRaises(ValueError) as caught:  # a SetError is a ValueError
            sivia.pave('x^2 + (y')
        self.assertEqual(caught.exception.column, 9)

    def test_bad_options_raise_value_error(self):
        inf, nan = math.inf, math.nan
        for kwargs in [{'box': (1, 0, 0, 1)}, {'box': (0, 1, 1, 1)}, {'box': (0, 1, 2)}, {'box': (0, inf, 0, 1)},
                       {'box': (-1e308, 1e308, 0, 1)}, {'eps': 0}, {'eps': -1}, {'eps': nan}, {'eps': inf},
                       {'method': 'newton'}, {'threads': -1}, {'threads': 1025}, {'threads': 2**40}]:
            with self.subTest(**kwargs):
                with self.assertRaises(ValueError) as caught:
                    sivia.pave(**kwargs)
                self.assertNotIsInstance(caught.exception, sivia.SetError)
        p = sivia.pave(eps=0.5)
        for size in [(0, 10), (10, 0), (16385, 1), (2**32, 1), (1, -2**40)]:
            with self.assertRaises(ValueError):
                p.png(*size)
            with self.assertRaises(ValueError):
                p.svg(*size)

    def test_help_shows_the_language(self):
        doc = sivia.pave.__doc__
        for word in ('formula', 'box', 'eps', 'separator', 'threads', 'sqrt', 'not S', 'KeyboardInterrupt'):
            self.assertIn(word, doc)
        for name in ('Paving', 'SetError'):
            self.assertTrue(getattr(sivia, name).__doc__)


class Interrupts(unittest.TestCase):
    # About 2 s on one thread; a second, half a second.
    LONG = {'formula': 'sin(x*y) <= cos(x + y)', 'box': (-20, 20, -20, 20), 'eps': 5e-3, 'method': 'separator',
            'threads': 1}
    SECOND = dict(LONG, box=(-10, 10, -10, 10))

    def test_keyboard_interrupt_stops_a_long_paving(self):
        # The interrupt comes after 0.3 s.
        timer = threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT))
        start = time.monotonic()
        timer.start()
        with self.assertRaises(KeyboardInterrupt):
            sivia.pave(**self.LONG)
        self.assertLess(time.monotonic() - start, 2)
        timer.join()

    def test_other_threads_run_while_paving(self):
        ticks = []
        stop = threading.Event()

        def tick():
            while not stop.is_set():
                ticks.append(time.monotonic())
                time.sleep(0.005)
        t = threading.Thread(target=tick)
        t.start()
        try:
            before = len(ticks)
            sivia.pave(**self.SECOND)
            during = len(ticks) - before
        finally:
            stop.set()
            t.join()
        self.assertGreater(during, 3)


if __name__ == '__main__':
    unittest.main()
