"""The Python module sivia against the program: the same leaves as sivia-render --leaves,
the same pictures, the same errors; the GIL released and Ctrl-C honoured.

Needs in the environment: SIVIA_PYTHONPATH (the folder holding the built module) and
SIVIA_RENDER (the build tree's renderer).
"""

import decimal
import doctest
import fractions
import io
import math
import pathlib
import re
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import warnings

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
sys.path.insert(0, os.environ.get('SIVIA_PYTHONPATH', ''))

import numpy as np  # noqa: E402
import sivia  # noqa: E402
from testkit import png_to_rgb  # noqa: E402

RENDER = os.environ.get('SIVIA_RENDER', 'sivia-render')
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')
CLASS_NAMES = {sivia.INSIDE: 'inside', sivia.OUTSIDE: 'outside', sivia.UNDETERMINED: 'undetermined'}


def read_table(path):
    """(column names, rows of floats) of a CSV table without quotes."""
    with open(path) as f:
        lines = [line.strip() for line in f if line.strip() and not line.startswith('#')]
    return tuple(lines[0].split(',')), [tuple(float(c) for c in line.split(',')) for line in lines[1:]]


# Six measurements of a decay, one of them (t = 2) wild: empty with no outlier, a region
# near a = 2, b = 0.35 with one.
DECAY = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'decay.csv')
DECAY_COLUMNS, DECAY_ROWS = read_table(DECAY)
DECAY_SET = 'y in [a*exp(-b*t) - 0.1, a*exp(-b*t) + 0.1]'
DECAY_PAVING = {'formula': DECAY_SET, 'vars': ('a', 'b'), 'data': DECAY, 'box': (1.5, 2.5, 0.2, 0.5), 'eps': 0.005}
DECAY_OPTIONS = ['--set', DECAY_SET, '--vars', 'a,b', '--data', DECAY, '--box', '1.5,2.5,0.2,0.5', '--eps', '0.005']

# (sivia.pave's keywords, sivia-render's options) for the same paving.
PAVINGS = [
    ({}, []),
    ({'eps': 0.05, 'threads': 1}, ['--eps', '0.05', '--threads', '1']),
    ({'method': 'separator'}, ['--method', 'separator']),
    ({'formula': 'x^2 + y^2 <= 1', 'box': (-1.5, 1.5, -1.5, 1.5), 'eps': 0.01, 'method': 'separator'},
     ['--set', 'x^2 + y^2 <= 1', '--box', '-1.5,1.5,-1.5,1.5', '--eps', '0.01', '--method', 'separator']),
    ({'formula': '0 <= y <= sin(x)', 'box': (0, 6.3, -1.2, 1.2), 'eps': 1e-3 / 3},
     ['--set', '0 <= y <= sin(x)', '--box', '0,6.3,-1.2,1.2', '--eps', repr(1e-3 / 3)]),
    ({'formula': 'u^2 + v^2 <= 1', 'vars': ('u', 'v'), 'eps': 0.05},
     ['--set', 'u^2 + v^2 <= 1', '--vars', 'u,v', '--eps', '0.05']),
    (dict(DECAY_PAVING, outliers=1, method='separator'), DECAY_OPTIONS + ['--outliers', '1', '--method', 'separator']),
    # The same rows in memory, as floats, against the program reading their file.
    ({'formula': 'abs(y - a*exp(-b*t)) <= 0.1', 'vars': 'a,b', 'data': np.array(DECAY_ROWS), 'columns': DECAY_COLUMNS,
      'outliers': 1, 'box': (1.5, 2.5, 0.2, 0.5), 'eps': 0.005, 'threads': 1},
     ['--set', 'abs(y - a*exp(-b*t)) <= 0.1', '--vars', 'a,b', '--data', DECAY, '--outliers', '1',
      '--box', '1.5,2.5,0.2,0.5', '--eps', '0.005', '--threads', '1']),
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


def leaves_csv(p, rows=False):
    """The leaves as sivia-render --leaves writes them; with rows, the counts of a table's
    rows it adds with --data."""
    lines = ['class,x_lo,x_hi,y_lo,y_hi' + (',rows_true,rows_possible,rows_false' if rows else '')]
    for i, (box, cls) in enumerate(zip(p.boxes.tolist(), p.classes.tolist())):
        line = ','.join([CLASS_NAMES[cls]] + [shortest(v) for v in box])
        if rows:
            if cls == sivia.OUTSIDE:
                line += ',,,'
            else:
                true, possible, false = p.row_counts(i)
                line += ',%d,%d,%s' % (true, possible, ' '.join(map(str, false)))
        lines.append(line)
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
                rows = '--data' in options
                if rows:
                    self.assertTrue(csv.startswith(b'class,x_lo,x_hi,y_lo,y_hi,rows_true,'))
                self.assertEqual(leaves_csv(p, rows), csv)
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

    def test_an_eps_below_the_doubles_spacing_warns_as_the_program_does(self):
        # Near 1e15 the doubles are 0.125 apart: eps 0.01 cannot be reached there.
        box, eps = (1e15, 1e15 + 8, 0, 1), 0.01
        res = subprocess.run([RENDER, '--set', 'x <= 1', '--box', ','.join(map(repr, box)), '--eps', repr(eps),
                              '--size', '4x4', '--output', '/dev/null'], capture_output=True, text=True)
        self.assertEqual(res.returncode, 0, res.stderr)
        program = res.stderr.splitlines()[0]
        self.assertTrue(program.startswith('sivia-render: warning: eps 0.01 is not above'), program)
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter('always')
            p = sivia.pave('x <= 1', box=box, eps=eps)
            sivia.pave('x <= 1', box=box, eps=1)
        self.assertEqual(len(p), 1)
        self.assertEqual([(w.category, str(w.message)) for w in caught],
                         [(RuntimeWarning, 'sivia: ' + program[len('sivia-render: warning: '):])])
        with warnings.catch_warnings():
            warnings.simplefilter('error')
            with self.assertRaises(RuntimeWarning):
                sivia.pave('x <= 1', box=box, eps=eps)

    def test_a_leaf_index_is_taken_as_a_sequence_takes_it(self):
        p = sivia.pave(DECAY_SET, vars=('a', 'b'), data=DECAY, box=(1.5, 2.5, 0.2, 0.5), eps=0.1, outliers=2)
        self.assertEqual(p.row_counts(np.int64(len(p) - 1)), p.row_counts(-1))
        for index, error in [(len(p), IndexError), (-len(p) - 1, IndexError), (2**70, IndexError),
                             (-2**70, IndexError), (0.0, TypeError), ('0', TypeError)]:
            with self.subTest(index=index):
                with self.assertRaises(error):
                    p.row_counts(index)

    def test_help_shows_the_language(self):
        doc = sivia.pave.__doc__
        for word in ('formula', 'box', 'eps', 'separator', 'threads', 'sqrt', 'not S', 'KeyboardInterrupt'):
            self.assertIn(word, doc)
        for name in ('Paving', 'SetError'):
            self.assertTrue(getattr(sivia, name).__doc__)


def same_leaves(p, q):
    return np.array_equal(p.boxes, q.boxes) and np.array_equal(p.classes, q.classes)


class Tables(unittest.TestCase):

    def test_outliers_relax_the_set(self):
        for method in ('bisection', 'separator'):
            with self.subTest(method=method):
                strict = sivia.pave(method=method, **DECAY_PAVING).areas()
                relaxed = sivia.pave(method=method, outliers=1, **DECAY_PAVING).areas()
                self.assertEqual(strict['inside'] + strict['undetermined'], 0)  # the wild row empties it
                self.assertGreater(relaxed['inside'], 0.01)
                # Without the wild row the rows agree: an inside, which q = 1 keeps.
                rows = [r for r in DECAY_ROWS if r[0] != 2]
                tame = sivia.pave(method=method, **dict(DECAY_PAVING, data=rows, columns=DECAY_COLUMNS)).areas()
                self.assertGreater(tame['inside'], 0)
                self.assertLessEqual(tame['inside'], relaxed['inside'] + relaxed['undetermined'])

    def test_every_form_of_a_table_gives_the_same_leaves(self):
        with open(DECAY) as f:
            text = f.read()
        in_str = [tuple(line.split(',')) for line in text.splitlines()[2:]]
        dyadic = [(0, 2), (1, 1.375), (2, 1), (3, 0.6875)]  # exact in float32
        file = open(DECAY, 'rb')
        self.addCleanup(file.close)
        # (what, the table, the same table in another form)
        for what, table, same in [
                ('a pathlib.Path', pathlib.Path(DECAY), DECAY),
                ('a bytes path', os.fsencode(DECAY), DECAY),
                ('a file object', file, DECAY),
                ('text in a file object', io.StringIO(text), DECAY),
                ('tuples of floats', (DECAY_ROWS, DECAY_COLUMNS), DECAY),
                ('lists of NumPy scalars', ([[np.int64(t), np.float64(y)] for t, y in DECAY_ROWS], list(DECAY_COLUMNS)),
                 DECAY),
                ('decimals in str', (in_str, DECAY_COLUMNS), DECAY),
                ('an array of str', (np.array(in_str), DECAY_COLUMNS), DECAY),
                ('a float32 array', (np.array(dyadic, np.float32), ('t', 'y')), (dyadic, ('t', 'y'))),
                ('an int array', (np.array([[0, 2], [2, 1]], np.uint8), ('t', 'y')),
                 ([('0', '2'), ('2', '1')], ('t', 'y')))]:
            with self.subTest(what):
                def pave(table):
                    data, columns = table if isinstance(table, tuple) else (table, None)
                    return sivia.pave(**dict(DECAY_PAVING, data=data, columns=columns, outliers=1, method='separator'))
                want = pave(same)
                self.assertGreater(want.areas()['inside'], 0)
                self.assertTrue(same_leaves(pave(table), want))

    def test_a_cell_means_the_decimal_it_is_written_as(self):
        # (cell, the literal it means, the nearest literal it does not mean, box): the leaves
        # of x < c at the box's dyadic splits tell one ulp apart.
        unit, two, wide = (0, 1, 0, 1), (0, 2, 0, 1), (0, 2**54, 0, 1)
        for cell, means, not_means, box in [
                (1 + 2**-52, '1.0000000000000002', '1', two),  # a float, as its shortest digits (17)
                (np.array([[1 + 2**-52]]), '1.0000000000000002', '1', two),
                ('0.5000000000000000001', '0.5000000000000000001', '0.5', unit),  # a str, as written
                (2**53 + 1, '9007199254740993', '9007199254740992', wide),  # an int, exactly
                (np.array([[2**53 + 1]]), '9007199254740993', '9007199254740992', wide)]:
            with self.subTest(cell=cell):
                def pave(formula, **table):
                    return sivia.pave(formula, box=box, eps=(box[1] - box[0]) / 4, **table)
                data = cell if isinstance(cell, np.ndarray) else [(cell,)]
                p = pave('x < c', data=data, columns=('c',))
                self.assertTrue(same_leaves(p, pave('x < ' + means)))
                self.assertFalse(same_leaves(p, pave('x < ' + not_means)))

    def test_a_bool_cell_is_the_number_it_stands_for(self):
        # As in an array of bools, whose cells are 0 and 1.
        for data in ([(True,), (False,)], np.array([[True], [False]])):
            with self.subTest(data=data):
                p = sivia.pave('x < c', data=data, columns=('c',), box=(0, 2, 0, 1), eps=0.25)
                self.assertTrue(same_leaves(p, sivia.pave('x < 1 and x < 0', box=(0, 2, 0, 1), eps=0.25)))

    def test_a_bad_table_raises_the_programs_message(self):
        for table, extra in [('t,y\n0,2\n1\n', {}), ('t,y\n0,x3\n', {}), ('t,t\n0,1\n', {}), ('t,2y\n0,1\n', {}),
                             ('t,y,a\n0,1,2\n', {}), ('t,y\n', {}), ('t,y\n0,"1\n', {}),
                             ('t,y\n0,1\n', {'outliers': 1}),
                             ('t,y\n0,1\n', {'vars': ('a', 'exp')}), ('t,y\n0,1\n', {'vars': ('a', 'a')})]:
            with self.subTest(table=table, **extra), tempfile.TemporaryDirectory() as tmp:
                path = os.path.join(tmp, 'rows.csv')
                with open(path, 'w') as f:
                    f.write(table)
                kwargs = dict(DECAY_PAVING, data=path, **extra)
                with self.assertRaises(ValueError) as caught:
                    sivia.pave(**kwargs)
                self.assertNotIsInstance(caught.exception, sivia.SetError)
                options = ['--set', DECAY_SET, '--vars', ','.join(kwargs['vars']), '--data', path,
                           '--outliers', str(kwargs.get('outliers', 0)), '--output', os.path.join(tmp, 'p.png')]
                res = subprocess.run([RENDER, *options], capture_output=True, text=True)
                self.assertEqual(res.returncode, 2)
                message = str(caught.exception)
                self.assertTrue(message.startswith('sivia: '))
                self.assertEqual(res.stderr.splitlines()[0], 'sivia-render: ' + message[len('sivia: '):])
        with self.assertRaises(FileNotFoundError):
            sivia.pave(**dict(DECAY_PAVING, data=os.path.join(SOURCE, 'no such table.csv')))

    def test_rows_in_memory_are_named_by_their_index(self):
        nan = math.nan
        for rows, columns, message in [
                ([(0, 1), (1,)], ('t', 'y'), 'data[1] has 1 cells where columns has 2 names'),
                ([(0, 1), (1, nan)], ('t', 'y'), "data[1]: column 'y': 'nan' is not a finite number"),
                ([(0, 1), (1, '1,5')], ('t', 'y'), "data[1]: column 'y': '1,5' is not a finite number"),
                ([(0, fractions.Fraction(1, 3))], ('t', 'y'), 'data[0][1]: a cell is an int, a float or a decimal'),
                ([(0, np.longdouble(1))], ('t', 'y'), 'data[0][1]: a cell is an int, a float or a decimal'),
                (np.ones((2, 2), np.longdouble), ('t', 'y'),
                 'data is an array of %s, which a double cannot hold' % np.dtype(np.longdouble)),
                (np.ones((2, 3)), ('t', 'y'), 'each row of data has 3 cells where columns has 2 names'),
                (np.ones(2), ('t', 'y'), 'data is a 2-D array of rows, not a 1-D one'),
                (['t1'], ('t', 'y'), "data[0]: a row is a sequence of cells, not 't1'"),
                ([], ('t', 'y'), 'data has no rows'),
                ([(0, 1)], ('t', 't'), "columns: the column name 't' is given twice"),
                ([(0, 1)], ('t', 'b'), "columns: column 2: 'b' is an unknown (--vars a,b): rename the column"),
                ([(0, 1)], ('t', 'y,z'), "columns: column 2: 'y,z' is not a name"),
                ([(0, 1)], (), 'columns names no column'),
                ([(0, 1)], 't,y', 'columns is a sequence of names'),
                ([(0, 1)], None, 'rows in memory need their names'),
                ([(0, 1)], ('t', 'y'), '--outliers 1 with 1 row in data: expected fewer outliers than rows (0 to 0)')]:
            with self.subTest(rows=rows, columns=columns):
                with self.assertRaises(ValueError) as caught:
                    sivia.pave(**dict(DECAY_PAVING, data=rows, columns=columns,
                                      outliers=1 if message.startswith('--outliers') else 0))
                self.assertNotIsInstance(caught.exception, sivia.SetError)
                self.assertIn('sivia: ' + message, str(caught.exception))

    def test_options_without_their_table_or_formula_are_refused(self):
        for kwargs in [{'formula': 'x <= 1', 'outliers': 1}, {'formula': 'x <= 1', 'columns': ('t',)},
                       {'data': DECAY}, {'vars': ('a', 'b')}, {'formula': 'a <= b', 'vars': 'ab'},
                       {'formula': 'a <= b', 'vars': ('a', 'b', 'c')}, {'formula': 'a <= b', 'vars': ('a', 'pi')},
                       dict(DECAY_PAVING, outliers=-1), dict(DECAY_PAVING, outliers=2**40),
                       dict(DECAY_PAVING, outliers=6), dict(DECAY_PAVING, data=42),
                       dict(DECAY_PAVING, columns=DECAY_COLUMNS)]:
            with self.subTest(**{k: v for k, v in kwargs.items() if k != 'box'}):
                with self.assertRaises(ValueError) as caught:
                    sivia.pave(**kwargs)
                self.assertNotIsInstance(caught.exception, sivia.SetError)

    def test_a_formula_error_over_a_table_has_the_programs_column(self):
        for formula in ['y in [a*exp(-b*t) - 0.1, a*exp(-b*t) + (0.1]', 'y <= c*t', 'y <= a*x']:
            with self.subTest(formula=formula):
                with self.assertRaises(sivia.SetError) as caught:
                    sivia.pave(**dict(DECAY_PAVING, formula=formula))
                res = subprocess.run([RENDER, '--vars', 'a,b', '--data', DECAY, '--set', formula,
                                      '--output', '/dev/null'], capture_output=True, text=True)
                self.assertEqual(res.returncode, 2)
                self.assertIn('column %d: %s\n' % (caught.exception.column, caught.exception.message), res.stderr)
                self.assertIn(str(caught.exception).rstrip('\n'), res.stderr)

    def test_help_shows_the_table_options(self):
        for word in ('vars', 'data', 'columns', 'outliers', 'OSError', 'repr()'):
            self.assertIn(word, sivia.pave.__doc__)


class TheDocsSessions(unittest.TestCase):
    """The Python sessions of docs/library.md and of help(sivia.pave), run as written from
    the source tree (where docs/decay.csv is)."""

    class Checker(doctest.OutputChecker):
        def check_output(self, want, got, optionflags):  # an error's text ends in a newline of its own
            return super().check_output(want.rstrip('\n') + '\n', got.rstrip('\n') + '\n', optionflags)

    def run_examples(self, text, name):
        test = doctest.DocTestParser().get_doctest(text, {'sivia': sivia}, name, name, 0)
        out = io.StringIO()
        runner = doctest.DocTestRunner(checker=self.Checker(), optionflags=doctest.ELLIPSIS)
        cwd = os.getcwd()
        os.chdir(SOURCE)
        try:
            runner.run(test, out=out.write)
        finally:
            os.chdir(cwd)
        self.assertGreater(runner.tries, 0, name)
        self.assertEqual(runner.failures, 0, out.getvalue())

    def test_the_sessions_give_what_they_show(self):
        with open(os.path.join(SOURCE, 'docs', 'library.md'), encoding='utf-8') as f:
            sessions = re.findall(r'^```python\n(>>> .*?)^```', f.read(), re.S | re.M)
        self.assertGreaterEqual(len(sessions), 2)
        for k, session in enumerate(sessions):
            with self.subTest(session=k):
                self.run_examples(session, 'docs/library.md, session %d' % k)
        self.run_examples(sivia.pave.__doc__, 'sivia.pave.__doc__')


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
