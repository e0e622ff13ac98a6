#!/usr/bin/env python3
"""sivia-render with a table of measurements (--vars, --data, --outliers): the leaves
checked in exact fractions against models linear in their unknowns, the q-relaxed set
against counting rows at sample points, the extra columns of the leaves CSV, and every
misuse refused with its message and status, nothing written."""
import csv
import os
import random
import subprocess
import tempfile
import unittest
from fractions import Fraction

RENDER = os.environ.get("SIVIA_RENDER", "sivia-render")
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DECAY = os.path.join(SOURCE, "docs", "decay.csv")
METHODS = ("bisection", "separator")

# y = a + b*t measured within 0.5 at five times; with --outliers 1, the row at t = 4 is wild.
LINE = "# y = a + b*t\nt,y\n0,0.5\n1,1.25\n2,1.5\n3,2.5\n"
LINE_WILD = LINE + "4,0.1\n"
LINE_SET = "y - 0.5 <= a + b*t <= y + 0.5"
LINE_BOX = (-2, 3, -1, 2)


def run(*args, cwd=None):
    return subprocess.run([RENDER, *args], capture_output=True, text=True, cwd=cwd, timeout=120)


def table_rows(text):
    """The rows of a table as dictionaries of exact fractions (each cell as written)."""
    lines = [line for line in text.splitlines() if line.strip() and not line.startswith("#")]
    names = lines[0].split(",")
    return [dict(zip(names, (Fraction(v) for v in line.split(",")))) for line in lines[1:]]


def line_holds(row, a, b):
    return row["y"] - Fraction(1, 2) <= a + b * row["t"] <= row["y"] + Fraction(1, 2)


def pave(table_text, *args):
    """The leaves and the status line of a paving of LINE_SET over the table, each leaf
    (class, x_lo, x_hi, y_lo, y_hi, extra columns as text)."""
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "t.csv")
        with open(path, "w") as f:
            f.write(table_text)
        r = run("--vars", "a,b", "--data", path, "--set", LINE_SET, "--box", ",".join(map(str, LINE_BOX)),
                "--size", "32x32", "--output", os.path.join(d, "p.png"), "--leaves", os.path.join(d, "l.csv"), *args)
        assert r.returncode == 0, r.stderr
        with open(os.path.join(d, "l.csv"), newline="") as f:
            lines = list(csv.reader(f))
    assert lines[0] == ["class", "x_lo", "x_hi", "y_lo", "y_hi", "rows_true", "rows_possible", "rows_false"], lines[0]
    return [(l[0], *(Fraction(float(v)) for v in l[1:5]), *l[5:]) for l in lines[1:]], r.stdout


def clip(polygon, a, b, c):
    """The part of a convex polygon (vertices in order) where a*x + b*y <= c, exactly."""
    out = []
    for k, p in enumerate(polygon):
        q = polygon[(k + 1) % len(polygon)]
        fp, fq = a * p[0] + b * p[1] - c, a * q[0] + b * q[1] - c
        if fp <= 0:
            out.append(p)
        if (fp < 0 < fq) or (fq < 0 < fp):
            s = fp / (fp - fq)
            out.append((p[0] + s * (q[0] - p[0]), p[1] + s * (q[1] - p[1])))
    return out


def feasible(rows, x0, x1, y0, y1):
    """The closed polygon of the (a, b) in the box agreeing with every row: a + b*t
    within [y - 1/2, y + 1/2]."""
    polygon = [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]
    for row in rows:
        t, y = row["t"], row["y"]
        polygon = clip(polygon, 1, t, y + Fraction(1, 2))
        polygon = clip(polygon, -1, -t, -(y - Fraction(1, 2)))
    return polygon


def area(polygon):
    return abs(sum(p[0] * q[1] - q[0] * p[1] for p, q in zip(polygon, polygon[1:] + polygon[:1]))) / 2


class Exact(unittest.TestCase):
    def test_a_line_through_four_rows_is_their_polygon(self):
        rows = table_rows(LINE)
        exact = area(feasible(rows, *map(Fraction, LINE_BOX)))
        self.assertGreater(exact, 0)
        for method in METHODS:
            with self.subTest(method):
                leaves, _ = pave(LINE, "--eps", "0.01", "--method", method)
                areas = {"inside": 0, "outside": 0, "undetermined": 0}
                for leaf in leaves:
                    cls, xl, xh, yl, yh = leaf[:5]
                    areas[cls] += (xh - xl) * (yh - yl)
                    if cls == "inside":  # the polygon is convex: its corners in it
                        for a in (xl, xh):
                            for b in (yl, yh):
                                self.assertTrue(all(line_holds(r, a, b) for r in rows), leaf)
                    elif cls == "outside":
                        self.assertEqual(area(feasible(rows, xl, xh, yl, yh)), 0, leaf)
                        self.assertLess(len(feasible(rows, xl, xh, yl, yh)), 3, leaf)
                self.assertEqual(sum(areas.values()), area(feasible([], *map(Fraction, LINE_BOX))))
                self.assertLessEqual(areas["inside"], exact)
                self.assertGreaterEqual(areas["inside"] + areas["undetermined"], exact)
                self.assertGreater(areas["inside"], exact * Fraction(9, 10))

    def test_the_relaxed_set_against_counting_rows_at_sample_points(self):
        rows = table_rows(LINE_WILD)
        n = len(rows)
        rng = random.Random(27)
        for q in (1, 2):
            for method in METHODS:
                with self.subTest(q=q, method=method):
                    leaves, _ = pave(LINE_WILD, "--eps", "0.02", "--method", method, "--outliers", str(q))
                    classes = {leaf[0] for leaf in leaves}
                    self.assertEqual(classes, {"inside", "outside", "undetermined"})
                    for leaf in leaves:
                        cls, xl, xh, yl, yh = leaf[:5]
                        samples = [(a, b) for a in (xl, xh) for b in (yl, yh)] + [((xl + xh) / 2, (yl + yh) / 2)]
                        samples += [(xl + (xh - xl) * Fraction(rng.random()), yl + (yh - yl) * Fraction(rng.random()))
                                    for _ in range(2)]
                        for a, b in samples:
                            held = [line_holds(r, a, b) for r in rows]
                            if cls == "inside":
                                self.assertGreaterEqual(sum(held), n - q, leaf)
                            elif cls == "outside":
                                self.assertLess(sum(held), n - q, leaf)
                            if cls != "outside":  # the counts: proven true <= held <= possible
                                proven, possible, failing = int(leaf[5]), int(leaf[6]), leaf[7].split()
                                self.assertLessEqual(proven, sum(held), leaf)
                                self.assertGreaterEqual(possible, sum(held), leaf)
                                self.assertEqual(possible, n - len(failing))
                                for k in failing:
                                    self.assertFalse(held[int(k) - 1], leaf)
                        if cls == "inside":
                            self.assertGreaterEqual(int(leaf[5]), n - q, leaf)
                        if cls == "outside":
                            self.assertEqual(list(leaf[5:]), ["", "", ""])

    def test_the_separator_leaves_no_more_undetermined_than_bisection(self):
        for q in ("0", "1", "2"):
            with self.subTest(q=q):
                undetermined = {}
                for method in METHODS:
                    leaves, _ = pave(LINE_WILD, "--eps", "0.01", "--method", method, "--outliers", q)
                    undetermined[method] = sum((l[2] - l[1]) * (l[4] - l[3]) for l in leaves if l[0] == "undetermined")
                self.assertLessEqual(undetermined["separator"], undetermined["bisection"])
                if q != "0":  # with q = 0 the wild row empties the set: nothing is left undetermined
                    self.assertLess(undetermined["separator"], undetermined["bisection"] / 2)

    def test_the_first_five_columns_are_those_of_the_rows_typed_as_one_formula(self):
        rows = table_rows(LINE)
        typed = " and ".join(f"({r['y']} - 0.5 <= a + b*{r['t']} <= {r['y']} + 0.5)" for r in rows)
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, "t.csv"), "w") as f:
                f.write(LINE)
            files = []
            for extra in (["--data", "t.csv", "--set", LINE_SET], ["--set", typed]):
                out = f"l{len(files)}.csv"
                r = run("--vars", "a,b", *extra, "--box", "-2,3,-1,2", "--eps", "0.01", "--size", "32x32",
                        "--output", "p.png", "--leaves", out, cwd=d)
                self.assertEqual(r.returncode, 0, r.stderr)
                with open(os.path.join(d, out)) as f:
                    files.append([",".join(line.rstrip("\n").split(",")[:5]) for line in f])
            self.assertGreater(len(files[0]), 100)
            self.assertEqual(files[0], files[1])


class WorkedExample(unittest.TestCase):
    """The decay of docs/data.md: empty with no outlier, a small region near a = 2,
    b = 0.35 with two, whose rows proven false there are the two wild ones."""

    def test_the_decay_with_two_wild_rows(self):
        args = ["--vars", "a,b", "--data", DECAY, "--set", "lo <= a*exp(-b*t) <= hi", "--box", "1.5,2.5,0.2,0.5",
                "--eps", "0.01", "--size", "64x64"]
        with tempfile.TemporaryDirectory() as d:
            r = run(*args, "--output", f"{d}/p.png")
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertIn(" 0 inside", r.stdout)
            self.assertIn(" 0 undetermined", r.stdout)
            for method in METHODS:
                r = run(*args, "--outliers", "2", "--method", method, "--output", f"{d}/p.png", "--leaves", f"{d}/l.csv")
                self.assertEqual(r.returncode, 0, r.stderr)
                with open(f"{d}/l.csv", newline="") as f:
                    inside = [l for l in csv.DictReader(f) if l["class"] == "inside"]
                self.assertTrue(inside)
                for leaf in inside:
                    a, b = (float(leaf["x_lo"]) + float(leaf["x_hi"])) / 2, (float(leaf["y_lo"]) + float(leaf["y_hi"])) / 2
                    self.assertTrue(1.8 < a < 2.2 and 0.25 < b < 0.45, leaf)
                    self.assertEqual(leaf["rows_false"].split(), ["4", "8"])  # t = 3 and t = 7
            # The figure names the unknowns, the table and the outliers allowed.
            r = run(*args, "--outliers", "2", "--axes", "--output", f"{d}/f.svg")
            self.assertEqual(r.returncode, 0, r.stderr)
            with open(f"{d}/f.svg") as f:
                svg = f.read()
            for text in (">a<", ">b<", "over the 10 rows of decay.csv,", "all but at most 2 rows"):
                self.assertIn(text, svg)


class Misuse(unittest.TestCase):
    SET = ["--vars", "a,b", "--set", "lo <= a*exp(-b*t) <= hi"]
    TABLES = [
        # (file's text, status, what the message holds)
        ("t,lo,lo\n1,2,3\n", 2, "t.csv:1: the column name 'lo' is given twice"),
        ("t,2lo,hi\n1,2,3\n", 2, "t.csv:1: column 2: '2lo' is not a name"),
        ("# c\nt,lo,hi\n1,2\n", 2, "t.csv:3: 2 fields where the header has 3"),
        ("t,lo,hi\n1,2,3\n\n1,2,x3\n", 2, "t.csv:4: column 'hi': 'x3' is not a finite number"),
        ("t,lo,hi\n1,2,0x3\n", 2, "t.csv:2: column 'hi': '0x3' is not a finite number"),
        ("t,lo,hi\n", 2, "t.csv:2: no rows after the header"),
        ("", 2, "t.csv:1: no header row"),
        ("t,lo,hi,a\n1,2,3,4\n", 2, "t.csv:1: column 4: 'a' is an unknown (--vars a,b)"),
        ("t,lo,hi,exp\n1,2,3,4\n", 2, "t.csv:1: column 4: 'exp' is a function"),
        ("t,lo,hi\n1,2,\"3\n", 2, "t.csv:2: a quoted field is not closed"),
    ]
    OPTIONS = [
        (["--data", "t.csv", "--outliers", "1"], 2, "--outliers 1 with 1 row in t.csv: expected fewer outliers than rows"),
        (["--outliers", "1"], 2, "--outliers needs a table (--data FILE.csv)"),
        (["--outliers", "-1", "--data", "t.csv"], 2, "bad outliers '-1'"),
        (["--outliers", "1.5", "--data", "t.csv"], 2, "bad outliers '1.5'"),
        (["--vars", "a,a"], 2, "bad --vars 'a,a': the two unknowns need different names"),
        (["--vars", "a"], 2, "bad --vars 'a'"),
        (["--vars", "sin,b"], 2, "'sin' is a function"),
        (["--vars", "a,pi"], 2, "'pi' is a constant"),
        (["--vars", "a,2b"], 2, "bad --vars 'a,2b'"),
        (["--data", ""], 2, "option '--data' needs a file name"),
        (["--data"], 2, "option '--data' needs a value"),
        (["--data", "missing.csv"], 1, "missing.csv: No such file or directory"),
        (["--data", "."], 1, ".: Is a directory"),
    ]

    def test_each_misuse_is_refused_with_its_message_and_nothing_is_written(self):
        cases = [(["--data", "t.csv"], text, status, message) for text, status, message in self.TABLES]
        cases += [(args, "t,lo,hi\n1,2,3\n", status, message) for args, status, message in self.OPTIONS]
        for args, text, status, message in cases:
            with self.subTest(args=args, table=text), tempfile.TemporaryDirectory() as d:
                with open(os.path.join(d, "t.csv"), "w") as f:
                    f.write(text)
                r = run(*self.SET, "--output", "p.png", "--leaves", "l.csv", *args, cwd=d)
                self.assertEqual(r.returncode, status, r.stderr)
                self.assertIn(message, r.stderr.splitlines()[0])
                self.assertEqual(r.stdout, "")
                self.assertEqual(os.listdir(d), ["t.csv"])  # nothing written

    def test_a_formula_naming_no_column_of_the_table_is_refused(self):
        with tempfile.TemporaryDirectory() as d:
            r = run("--vars", "a,b", "--data", DECAY, "--set", "lo <= a*exp(-b*s) <= hi", "--output", "p.png", cwd=d)
            self.assertEqual(r.returncode, 2)
            self.assertIn("unknown name 's'", r.stderr)
            self.assertEqual(os.listdir(d), [])


if __name__ == "__main__":
    unittest.main()
