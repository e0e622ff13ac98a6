#!/usr/bin/env python3
"""sivia-render from the outside: its options, its errors and the files it writes."""
import csv
import os
import re
import resource
import shlex
import shutil
import signal
import socket
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zlib
from fractions import Fraction

RENDER = os.environ.get("SIVIA_RENDER", "sivia-render")
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# Address-space limits and sanitizers do not mix: the shadow memory alone exceeds them.
SANITIZED = os.environ.get("SIVIA_SANITIZED") == "1"


def run(*args, cwd=None):
    return subprocess.run([RENDER, *args], capture_output=True, text=True, cwd=cwd, timeout=60)


def read_png(path):
    """Width, height and rows of RGB byte triples of an 8-bit RGB PNG."""
    with open(path, "rb") as f:
        return decode_png(f.read())


def decode_png(data):
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour = header[:4]
    assert (depth, colour) == (8, 2), "expected 8-bit RGB"
    raw, stride, rows, prev = zlib.decompress(idat), width * 3, [], bytearray(width * 3)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 3] if i >= 3 else 0
            b, c = prev[i], prev[i - 3] if i >= 3 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, rows


class Options(unittest.TestCase):
    def test_help_prints_usage_and_succeeds(self):
        for flag in ("--help", "-h"):
            r = run(flag)
            self.assertEqual(r.returncode, 0)
            self.assertIn("Usage: sivia-render", r.stdout)
            self.assertIn("--leaves", r.stdout)
            self.assertIn(".svg", r.stdout)
            self.assertIn("--version", r.stdout)

    def test_the_examples_of_the_help_and_the_manual_page_run(self):
        examples = re.findall(r"^  (--set '[^']*'.*)$", run("--help").stdout, re.M)
        with open(os.path.join(SOURCE, "packaging", "man", "sivia-render.1.scd")) as f:
            examples += [line.replace("\\*", "*") for line in re.findall(r"^\*sivia-render (--set .*)\*$", f.read(), re.M)]
        # The README's commands, sivia's too: both programs read the same options.
        with open(os.path.join(SOURCE, "README.md")) as f:
            readme = re.findall(r"^(?:sivia-render|sivia) (--set .*)$", f.read(), re.M)
        self.assertGreaterEqual(len(readme), 2)
        examples += readme
        self.assertGreaterEqual(len(examples), 10)
        with tempfile.TemporaryDirectory() as d:
            for example in examples:
                with self.subTest(example=example):
                    args = shlex.split(example) + ["--size", "16x16", "--eps", "0.05", "--output", f"{d}/p.png"]
                    r = run(*args)
                    self.assertEqual(r.returncode, 0, r.stderr)
                    self.assertRegex(r.stdout, r"[1-9][0-9]* inside, [1-9][0-9]* outside")

    def test_version_is_the_projects(self):
        with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
            version = re.search(r"project\(sivia\b[^)]*\bVERSION ([0-9.]+)", f.read()).group(1)
        r = run("--version")
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, f"sivia-render {version}\n", ""))

    def test_help_and_version_that_cannot_be_written_fail(self):
        for flag in ("--help", "--version"):
            with open("/dev/full", "w") as full:
                r = subprocess.run([RENDER, flag], stdout=full, stderr=subprocess.PIPE, text=True, timeout=60)
            self.assertEqual(r.returncode, 1)
            self.assertIn("cannot write to standard output: No space left on device", r.stderr)

    def test_bad_usage_exits_2_with_one_clear_line(self):
        cases = [
            (["--size", "0x10"], "bad size"),
            (["--size", "10x0"], "bad size"),
            (["--size", "-5x10"], "bad size"),
            (["--size", "16385x10"], "bad size"),
            (["--size", "10x16385"], "bad size"),
            (["--size", "12"], "bad size"),
            (["--size", "12x"], "bad size"),
            (["--size", "axb"], "bad size"),
            (["--size", "1e3x10"], "bad size"),
            (["--size=12x12x"], "bad size"),
            (["--size"], "needs a value"),
            (["--output", ""], "needs a file name"),
            (["--frobnicate"], "unknown option"),
            (["--output", "ring.jpg"], "must end in .png, .svg or .pdf"),
            (["--output", "ring.svgz"], "must end in .png, .svg or .pdf"),
            (["--output", "ring"], "must end in .png, .svg or .pdf"),
            (["--output", "ring.png/"], "must end in .png, .svg or .pdf"),
            (["extra"], "unknown option"),
            (["--box", "1,-1,0,1"], "bad box '1,-1,0,1'"),
            (["--box", "0,1,0,0"], "bad box"),
            (["--box", "0,1,0"], "bad box"),
            (["--box", "0,1,0,inf"], "bad box"),
            (["--box", "nan,1,0,1"], "bad box"),
            (["--box=0,1,0,1,"], "bad box"),
            (["--box"], "option '--box' needs a value"),
            (["--eps", "0"], "bad eps '0'"),
            (["--eps", "-1e-3"], "bad eps"),
            (["--eps", "inf"], "bad eps"),
            (["--eps=1e400"], "bad eps"),
            (["--eps"], "needs a value"),
            (["--set"], "needs a value"),
            (["--set", "x <="], "column 5: expected"),
            (["--set", "x^2 + y^2"], "column 10: expected a relation"),
            (["--set", ""], "column 1: "),
            (["--set", "foo(x) < 1"], "column 1: "),
            (["--set", "min(x) < 1"], "column "),
            (["--set", "x < 1e999"], "column 5: "),
        ]
        with tempfile.TemporaryDirectory() as d:
            for args, message in cases:
                with self.subTest(args=args):
                    r = run(*args, cwd=d)
                    self.assertEqual(r.returncode, 2, r.stderr)
                    self.assertIn(message, r.stderr.splitlines()[0])
                    self.assertEqual(os.listdir(d), [])  # nothing written

    def test_largest_and_smallest_sizes_are_accepted(self):
        with tempfile.TemporaryDirectory() as d:
            for size, w, h in (("1x1", 1, 1), ("16384x2", 16384, 2)):
                out = os.path.join(d, "p.png")
                r = run("--size=" + size, "--output", out)
                self.assertEqual(r.returncode, 0, r.stderr)
                width, height, _ = read_png(out)
                self.assertEqual((width, height), (w, h))


def leaves_of(*args):
    """The leaves sivia-render writes for these options, as (class, x_lo, x_hi, y_lo, y_hi)
    with the bounds exact fractions."""
    with tempfile.TemporaryDirectory() as d:
        r = run(*args, "--size", "32x32", "--output", os.path.join(d, "p.png"), "--leaves", os.path.join(d, "l.csv"))
        assert r.returncode == 0, r.stderr
        with open(os.path.join(d, "l.csv"), newline="") as f:
            rows = list(csv.reader(f))[1:]
    return [(row[0], *(Fraction(float(v)) for v in row[1:])) for row in rows]


def square_bounds(lo, hi):
    """The least and greatest t^2 over t in [lo, hi]."""
    low = 0 if lo <= 0 <= hi else min(lo * lo, hi * hi)
    return low, max(lo * lo, hi * hi)


class Sets(unittest.TestCase):
    """Pavings of sets whose answers are known, checked in exact arithmetic: the leaves
    partition the box, a leaf called inside holds only points of the set, one called
    outside none, every undetermined leaf is narrower than eps, and the exact area lies
    between inside and inside + undetermined.

    An undetermined leaf is not tested itself: its parent was, and could not be decided.
    Where the formula's interval evaluation is exact (each variable once, as in these
    half-plane, disc and domain edge), that parent meets the boundary, so the leaf grown
    by its own size on every side does too."""

    def check_paving(self, args, box, eps, inside, outside, area=None, exact=True):
        """inside(l) / outside(l): whether all / none of leaf l's points are in the set
        (exactly). Returns the leaves."""
        leaves = leaves_of(*args, "--box", ",".join(map(str, box)), "--eps", str(eps))
        x0, x1, y0, y1 = (Fraction(v) for v in box)
        areas = {"inside": 0, "outside": 0, "undetermined": 0}
        for leaf in leaves:
            cls, xl, xh, yl, yh = leaf
            self.assertTrue(x0 <= xl < xh <= x1 and y0 <= yl < yh <= y1, leaf)
            areas[cls] += (xh - xl) * (yh - yl)
            if cls == "inside":
                self.assertTrue(inside(leaf), leaf)
            elif cls == "outside":
                self.assertTrue(outside(leaf), leaf)
            else:
                self.assertLess(max(xh - xl, yh - yl), Fraction(eps), leaf)
                if exact:
                    grown = (cls, 2 * xl - xh, 2 * xh - xl, 2 * yl - yh, 2 * yh - yl)
                    self.assertFalse(inside(grown) or outside(grown), leaf)  # near the boundary
        self.assertEqual(sum(areas.values()), (x1 - x0) * (y1 - y0))  # a partition: no overlap, no gap
        self.assertGreater(areas["inside"], 0)
        self.assertGreater(areas["outside"], 0)
        if area is not None:
            self.assertLessEqual(areas["inside"], area)
            self.assertGreaterEqual(areas["inside"] + areas["undetermined"], area)
        return leaves

    def test_a_half_plane(self):
        # x + 2y <= 1/2 over [-1, 1]²: the line meets x = -1 at y = 3/4 and x = 1 at
        # y = -1/4, so the part below it is a trapezoid 2 wide with sides 7/4 and 3/4.
        c = Fraction(1, 2)
        self.check_paving(["--set", "x + 2*y <= 0.5"], (-1, 1, -1, 1), 0.05,
                          inside=lambda l: l[2] + 2 * l[4] <= c, outside=lambda l: l[1] + 2 * l[3] > c,
                          area=2 * (Fraction(7, 4) + Fraction(3, 4)) / 2)

    def test_a_disc(self):
        def d2(l):
            return [a + b for a, b in zip(square_bounds(l[1], l[2]), square_bounds(l[3], l[4]))]
        leaves = self.check_paving(["--set", "x^2 + y^2 <= 1"], (-1.5, 1.5, -1.5, 1.5), 0.02,
                                   inside=lambda l: d2(l)[1] <= 1, outside=lambda l: d2(l)[0] > 1)
        # The area is pi: bound it by the exact sums (pi between 3.14159 and 3.1416).
        inside = sum((l[2] - l[1]) * (l[4] - l[3]) for l in leaves if l[0] == "inside")
        maybe = sum((l[2] - l[1]) * (l[4] - l[3]) for l in leaves if l[0] == "undetermined")
        self.assertLess(inside, Fraction(314159, 100000))
        self.assertGreater(inside + maybe, Fraction(31416, 10000))

    def test_a_domain_edge(self):
        # sqrt(x) + y <= 1 holds for x >= 0 and y <= 1 - sqrt(x); where x < 0 the square
        # root is undefined, so the relation is false there.
        def inside(l):
            return l[1] >= 0 and l[4] <= 1 and l[2] <= (1 - l[4]) ** 2

        def outside(l):
            return l[2] < 0 or l[3] > 1 or max(l[1], 0) > (1 - l[3]) ** 2
        self.check_paving(["--set", "sqrt(x) + y <= 1"], (-1, 2, -1, 2), 0.05, inside, outside)

    def test_or_and_not(self):
        # The unit disc or the half-plane y <= -1/2, written with not; minus the small
        # square |x|, |y| < 1/4 (and not).
        def d2(l):
            return [a + b for a, b in zip(square_bounds(l[1], l[2]), square_bounds(l[3], l[4]))]
        q = Fraction(1, 4)
        def in_hole(l):
            return -q < l[1] and l[2] < q and -q < l[3] and l[4] < q
        def meets_hole(l):
            return l[1] < q and l[2] > -q and l[3] < q and l[4] > -q
        self.check_paving(["--set", "(x^2 + y^2 <= 1 or not (y > -0.5)) and not (abs(x) < 0.25 and abs(y) < 0.25)"],
                          (-2, 2, -2, 2), 0.05,
                          inside=lambda l: (d2(l)[1] <= 1 or l[4] <= Fraction(-1, 2)) and not meets_hole(l),
                          outside=lambda l: (d2(l)[0] > 1 and l[3] > Fraction(-1, 2)) or in_hole(l), exact=False)

    def test_the_ring_as_a_set_is_the_default_leaf_for_leaf_and_pixel_for_pixel(self):
        with tempfile.TemporaryDirectory() as d:
            files = {}
            for name, args in (("default", []), ("set", ["--set", "1 <= x^2 + y^2 + x*y <= 2"]),
                               ("spelled", ["--set", "x^2 + y^2 + x*y in [1, 2]", "--box", "-3,3,-3,3",
                                            "--eps", "0.01"])):
                for ext in ("png", "svg"):
                    out, csv_path = os.path.join(d, f"{name}.{ext}"), os.path.join(d, f"{name}.{ext}.csv")
                    r = run(*args, "--size", "301x203", "--output", out, "--leaves", csv_path)
                    self.assertEqual(r.returncode, 0, r.stderr)
                    self.assertIn("16346 leaves, 3124 inside, 3326 outside, 9896 undetermined", r.stdout)
                    files[name, ext] = (read(out), read(csv_path))
            for ext in ("png", "svg"):
                self.assertEqual(files["set", ext], files["default", ext])
                self.assertEqual(files["spelled", ext], files["default", ext])

    def test_a_formula_that_does_not_parse_shows_it_with_a_caret(self):
        with tempfile.TemporaryDirectory() as d:
            r = run("--set", "x^2 + (y <= 1", "--output", os.path.join(d, "p.png"))
            self.assertEqual(r.returncode, 2)
            self.assertEqual(os.listdir(d), [])
            lines = r.stderr.splitlines()
            self.assertRegex(lines[0], r"^sivia-render: column \d+: expected ")
            column = int(re.search(r"column (\d+)", lines[0]).group(1))
            self.assertEqual(lines[1], "  x^2 + (y <= 1")
            self.assertEqual(lines[2], " " * (1 + column) + "^")
            self.assertEqual(lines[3], "Try 'sivia-render --help'.")


class Progress(unittest.TestCase):
    """A long paving shows its progress on standard error only where that is a terminal."""

    def run_with_stderr(self, stderr, **kw):
        env = dict(os.environ, SIVIA_PROGRESS_AFTER="0")
        with tempfile.TemporaryDirectory() as d:
            return subprocess.run([RENDER, "--size", "16x16", "--eps", "1e-3", "--output", os.path.join(d, "p.png")],
                                  stdout=subprocess.PIPE, stderr=stderr, env=env, timeout=60, **kw)

    @staticmethod
    def read_terminal(leader, until=None):
        """What the terminal shows, up to where until(shown) holds or to its close."""
        shown = b""
        while until is None or not until(shown):
            try:
                chunk = os.read(leader, 65536)
            except OSError:  # EIO: the terminal's other side is closed
                break
            if not chunk:
                break
            shown += chunk
        return shown

    def test_on_a_terminal_a_line_rewritten_in_place_and_erased(self):
        import pty
        leader, follower = pty.openpty()
        try:
            r = self.run_with_stderr(follower)
            os.close(follower)
            follower = -1
            shown = self.read_terminal(leader)
        finally:
            if follower >= 0:
                os.close(follower)
            os.close(leader)
        self.assertEqual(r.returncode, 0)
        lines = re.findall(rb"\rsivia-render: (\d+) leaves, [0-9.]+ s\x1b\[K", shown)
        self.assertTrue(lines, shown)
        self.assertTrue(all(0 < int(n) <= 131638 for n in lines), lines)
        self.assertTrue(shown.endswith(b"\r\x1b[K"), shown[-40:])  # erased at the end
        self.assertIn(b"131638 leaves", r.stdout)

    def test_ctrl_c_erases_the_line_before_exiting(self):
        """Ctrl-C typed on the terminal, the program in its foreground: the line (and the
        terminal's ^C echo) is erased, so the prompt starts a clean line; files untouched."""
        import fcntl
        import pty
        import termios
        leader, follower = pty.openpty()

        def on_the_terminal():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        with tempfile.TemporaryDirectory() as d:
            png = os.path.join(d, "p.png")
            write(png)
            try:
                p = subprocess.Popen([RENDER, "--size", "16x16", "--eps", "1e-7", "--output", png],
                                     stdin=follower, stdout=subprocess.PIPE, stderr=follower,
                                     env=dict(os.environ, SIVIA_PROGRESS_AFTER="0"), preexec_fn=on_the_terminal)
                os.close(follower)
                follower = -1
                shown = self.read_terminal(leader, until=lambda s: re.search(rb"leaves, [0-9.]+ s\x1b\[K", s))
                os.write(leader, b"\x03")
                shown += self.read_terminal(leader)
                p.communicate(timeout=60)
            finally:
                if follower >= 0:
                    os.close(follower)
                os.close(leader)
            self.assertEqual(p.returncode, 128 + signal.SIGINT)
            self.assertIn(b"leaves, ", shown)
            self.assertTrue(shown.endswith(b"\r\x1b[K"), shown[-60:])
            self.assertEqual(os.listdir(d), ["p.png"])
            same_bytes(d, "p.png")

    def test_never_in_a_pipe_or_a_file(self):
        r = self.run_with_stderr(subprocess.PIPE)
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        with tempfile.TemporaryFile() as f:
            self.assertEqual(self.run_with_stderr(f).returncode, 0)
            f.seek(0)
            self.assertEqual(f.read(), b"")


class Output(unittest.TestCase):
    def test_writes_the_picture_and_the_leaves_in_paint_order(self):
        with tempfile.TemporaryDirectory() as d:
            png, leaves = os.path.join(d, "ring.png"), os.path.join(d, "leaves.csv")
            r = run("--size", "64x48", "--output", png, "--leaves", leaves)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual(len(r.stdout.splitlines()), 1)
            self.assertIn("16346 leaves, 3124 inside, 3326 outside, 9896 undetermined", r.stdout)

            width, height, rows = read_png(png)
            self.assertEqual((width, height), (64, 48))
            colours = {rows[y][3 * x:3 * x + 3] for y in range(height) for x in range(width)}
            self.assertLessEqual(colours, {b"\xff\x00\x00", b"\x80\x00\x80", b"\x00\x00\xff", b"\x80\x80\x00",
                                           b"\xff\xff\x00"})
            self.assertEqual(rows[0][:3], b"\x80\x80\x00")  # the first outside leaf's olive outline

            with open(leaves, newline="") as f:
                table = list(csv.reader(f))
            self.assertEqual(table[0], ["class", "x_lo", "x_hi", "y_lo", "y_hi"])
            self.assertEqual(table[1], ["outside", "-3", "-1.5", "-3", "0"])
            self.assertEqual(table[2], ["outside", "-1.5", "0", "-3", "-1.5"])
            body = table[1:]
            self.assertEqual(len(body), 16346)
            self.assertEqual(sum(1 for row in body if row[0] == "undetermined"), 9896)
            # Shortest round-trip numbers: every bound is a multiple of 6/1024 and reads back exactly.
            for row in body:
                for v in row[1:]:
                    self.assertEqual(repr(float(v)).removesuffix(".0"), v)
                    self.assertEqual(float(v) * 1024 / 6 % 1, 0)

    def test_default_output_is_sivia_png_in_the_current_directory(self):
        with tempfile.TemporaryDirectory() as d:
            r = run("--size", "8x8", cwd=d)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual(os.listdir(d), ["sivia.png"])
            mode = stat.S_IMODE(os.stat(os.path.join(d, "sivia.png")).st_mode)
            self.assertEqual(mode, 0o666 & ~current_umask())

    def test_unwritable_target_exits_1_and_leaves_no_file_behind(self):
        with tempfile.TemporaryDirectory() as d:
            os.mkdir(os.path.join(d, "dir.png"))
            os.mkdir(os.path.join(d, "dir.svg"))
            cases = [
                ["--output", os.path.join(d, "missing", "p.png")],
                ["--output", os.path.join(d, "missing", "p.svg")],
                ["--output", os.path.join(d, "dir.png")],
                ["--output", os.path.join(d, "dir.svg")],
                ["--output", os.path.join(d, "ok.png"), "--leaves", os.path.join(d, "missing", "l.csv")],
                ["--output", os.path.join(d, "ok.svg"), "--leaves", os.path.join(d, "missing", "l.csv")],
                ["--output", os.path.join(d, "missing", "p.png"), "--leaves", os.path.join(d, "l.csv")],
            ]
            for args in cases:
                with self.subTest(args=args):
                    r = run("--size", "16x16", *args)
                    self.assertEqual(r.returncode, 1)
                    self.assertRegex(r.stderr, r"^sivia-render: cannot write '[^']+': (No such file or directory|"
                                               r"Is a directory)\n$")
                    self.assertEqual(sorted(os.listdir(d)), ["dir.png", "dir.svg"])

    def test_an_existing_file_is_replaced_whole(self):
        with tempfile.TemporaryDirectory() as d:
            out = os.path.join(d, "p.png")
            with open(out, "wb") as f:
                f.write(b"old" * 100000)
            self.assertEqual(run("--size", "10x10", "--output", out).returncode, 0)
            self.assertEqual(read_png(out)[:2], (10, 10))
            self.assertEqual(os.listdir(d), ["p.png"])


OLD = b"the old file, which must survive\n"
SMALL = ["--size", "32x24"]


def write(path, data=OLD, mode=None):
    with open(path, "wb") as f:
        f.write(data)
    if mode is not None:
        os.chmod(path, mode)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def needs_root():
    if os.geteuid() != 0:
        raise unittest.SkipTest("needs root")


# Each case prepares a scratch directory d and says how to run and what must hold after:
# the exit status, a pattern the messages must match, every name in d (and in any
# subdirectory listed in `also`), and `after(d, r)` for the targets' type, contents and mode.
def same_name(d):
    return dict(args=["--output", f"{d}/x.png", "--leaves", f"{d}/x.png"], status=2,
                message=r"^sivia-render: --output and --leaves name the same file '[^']*x.png'\n$", listing=[])


def same_through_dot_dot(d):
    os.mkdir(f"{d}/sub")
    return dict(args=["--output", f"{d}/x.png", "--leaves", f"{d}/sub/./../x.png"], status=2,
                message="name the same file", listing=["sub"])


def same_through_symlink(d):
    write(f"{d}/x.png")
    os.symlink("x.png", f"{d}/l.csv")
    return dict(args=["--output", f"{d}/x.png", "--leaves", f"{d}/l.csv"], status=2, message="name the same file",
                listing=["l.csv", "x.png"], after=lambda d, r: same_bytes(d, "x.png"))


def same_through_dangling_symlink(d):
    os.symlink("new.png", f"{d}/l.csv")
    return dict(args=["--output", f"{d}/new.png", "--leaves", f"{d}/l.csv"], status=2,
                message="name the same file", listing=["l.csv"])


def same_inode(d):
    write(f"{d}/x.png")
    os.link(f"{d}/x.png", f"{d}/h.csv")
    return dict(args=["--output", f"{d}/x.png", "--leaves", f"{d}/h.csv"], status=2, message="name the same file",
                listing=["h.csv", "x.png"], after=lambda d, r: same_bytes(d, "x.png"))


def character_device(d):
    needs_root()
    try:
        os.mknod(f"{d}/null.png", stat.S_IFCHR | 0o666, os.makedev(1, 3))
    except PermissionError:
        raise unittest.SkipTest("mknod not permitted here")

    def after(d, r):
        st = os.lstat(f"{d}/null.png")
        assert stat.S_ISCHR(st.st_mode) and st.st_rdev == os.makedev(1, 3), "the device was replaced"
    return dict(args=["--output", f"{d}/null.png", "--leaves", f"{d}/l.csv"], status=0, message="-> ",
                listing=["l.csv", "null.png"], after=after)


def fifo_with_reader(d):
    os.mkfifo(f"{d}/pipe")
    received = []
    reader = threading.Thread(target=lambda: received.append(read(f"{d}/pipe")), daemon=True)
    reader.start()

    def after(d, r):
        reader.join(10)
        assert stat.S_ISFIFO(os.lstat(f"{d}/pipe").st_mode), "the FIFO was replaced"
        assert decode_png(received[0])[:2] == (32, 24)
    return dict(args=["--output", f"{d}/pipe"], status=0, message="-> ", listing=["pipe"], after=after)


def unix_socket(d):
    listener = socket.socket(socket.AF_UNIX)
    listener.bind(f"{d}/sock.png")

    def after(d, r):
        listener.close()
        assert stat.S_ISSOCK(os.lstat(f"{d}/sock.png").st_mode), "the socket was replaced"
    return dict(args=["--output", f"{d}/sock.png"], status=1, listing=["sock.png"], after=after,
                message=r"^sivia-render: cannot write '[^']*/sock.png': No such device or address\n$")


def standard_output(d):
    # /dev/stdout is this same link; one in d keeps a faulty build from replacing the system's.
    os.symlink("/proc/self/fd/1", f"{d}/stdout")

    def after(d, r):
        assert os.readlink(f"{d}/stdout") == "/proc/self/fd/1"
        assert decode_png(r.stdout)[:2] == (32, 24), "standard output is not the PNG alone"
    return dict(args=["--output", f"{d}/stdout"], status=0, message="32x24: 16346 leaves", listing=["stdout"],
                after=after, picture_on_stdout=True)


def standard_output_redirected_to_a_file(d):
    # `--output /dev/stdout > pic.png`: the picture lands in pic.png, the status line on
    # standard error.
    os.symlink("/proc/self/fd/1", f"{d}/stdout")

    def after(d, r):
        assert read_png(f"{d}/pic.png")[:2] == (32, 24)
    return dict(args=["--output", f"{d}/stdout"], status=0, message="32x24: 16346 leaves", stdout=f"{d}/pic.png",
                listing=["pic.png", "stdout"], after=after)


def standard_output_closed_early(d):
    # The reader of the picture goes away: the leaves, complete by then, must not stay
    # behind as a temporary, and the old CSV must stay as it was.
    os.symlink("/proc/self/fd/1", f"{d}/stdout")
    write(f"{d}/l.csv")
    return dict(args=["--output", f"{d}/stdout", "--leaves", f"{d}/l.csv"], status=1, stdout="closed pipe",
                message=r"^sivia-render: cannot write '[^']*/stdout': Broken pipe\n$", listing=["l.csv", "stdout"],
                after=lambda d, r: same_bytes(d, "l.csv"))


def file_size_limit(d):
    write(f"{d}/p.png")
    write(f"{d}/l.csv")
    limit = lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (500, 500))
    return dict(args=["--output", f"{d}/p.png", "--leaves", f"{d}/l.csv"], status=1, preexec=limit,
                message=r"^sivia-render: cannot write '[^']*/(p.png|l.csv)': File too large\n$",
                listing=["l.csv", "p.png"], after=lambda d, r: same_bytes(d, "p.png") or same_bytes(d, "l.csv"))


def symlinks(d):
    os.mkdir(f"{d}/pic")
    write(f"{d}/pic/t.png", mode=0o640)
    os.symlink("pic/t.png", f"{d}/l.png")
    os.symlink("pic/new.csv", f"{d}/l.csv")  # dangling: the file is made where it points

    def after(d, r):
        assert os.readlink(f"{d}/l.png") == "pic/t.png" and os.readlink(f"{d}/l.csv") == "pic/new.csv"
        assert read_png(f"{d}/pic/t.png")[:2] == (32, 24)
        assert stat.S_IMODE(os.stat(f"{d}/pic/t.png").st_mode) == 0o640
        assert read(f"{d}/pic/new.csv").startswith(b"class,")
    return dict(args=["--output", f"{d}/l.png", "--leaves", f"{d}/l.csv"], status=0, message="-> ",
                listing=["l.csv", "l.png", "pic"], also={"pic": ["new.csv", "t.png"]}, after=after)


def private_file(d):
    write(f"{d}/p.svg", mode=0o600)
    if os.geteuid() == 0:
        os.chown(f"{d}/p.svg", 4321, 4322)

    def after(d, r):
        st = os.stat(f"{d}/p.svg")
        assert stat.S_ISREG(st.st_mode) and stat.S_IMODE(st.st_mode) == 0o600, oct(st.st_mode)
        assert os.geteuid() != 0 or (st.st_uid, st.st_gid) == (4321, 4322), (st.st_uid, st.st_gid)
        assert read(f"{d}/p.svg").startswith(b"<svg ")
    return dict(args=["--output", f"{d}/p.svg"], status=0, message="-> ", listing=["p.svg"], after=after)


def leaves_into_a_directory(d):
    write(f"{d}/p.png", b"\x89PNG an older picture")
    os.mkdir(f"{d}/l.csv")
    return dict(args=["--output", f"{d}/p.png", "--leaves", f"{d}/l.csv"], status=1,
                message=r"^sivia-render: cannot write '[^']*/l.csv': Is a directory\n$",
                listing=["l.csv", "p.png"], after=lambda d, r: same_bytes(d, "p.png", b"\x89PNG an older picture"))


def immutable_leaves(d):
    """The last rename fails: the picture already renamed into place gets its old file back."""
    needs_root()
    write(f"{d}/p.png")
    write(f"{d}/l.csv")
    if subprocess.run(["chattr", "+i", f"{d}/l.csv"], capture_output=True).returncode != 0:
        raise unittest.SkipTest("chattr +i not supported here")

    def after(d, r):
        same_bytes(d, "p.png")
        same_bytes(d, "l.csv")
    return dict(args=["--output", f"{d}/p.png", "--leaves", f"{d}/l.csv"], status=1,
                message=r"^sivia-render: cannot write '[^']*/l.csv': Operation not permitted\n$",
                listing=["l.csv", "p.png"], after=after,
                cleanup=lambda: subprocess.run(["chattr", "-i", f"{d}/l.csv"]))


def tiny_filesystem(d):
    needs_root()
    os.mkdir(f"{d}/full")
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16k", "tmpfs", f"{d}/full"],
                      capture_output=True).returncode != 0:
        raise unittest.SkipTest("cannot mount a tmpfs here")
    return f"{d}/full"


def full_for_the_png(d):
    full = tiny_filesystem(d)
    write(f"{full}/p.png")
    return dict(args=["--size", "1024x768", "--output", f"{full}/p.png"], status=1,
                message=r"^sivia-render: cannot write '[^']*/full/p.png': No space left on device\n$",
                listing=["full"], also={"full": ["p.png"]}, after=lambda d, r: same_bytes(d, "full/p.png"),
                cleanup=lambda: subprocess.run(["umount", full]))


def full_for_the_csv(d):
    full = tiny_filesystem(d)
    write(f"{d}/p.png")
    return dict(args=["--output", f"{d}/p.png", "--leaves", f"{full}/l.csv"], status=1,
                message=r"^sivia-render: cannot write '[^']*/full/l.csv': No space left on device\n$",
                listing=["full", "p.png"], also={"full": []}, after=lambda d, r: same_bytes(d, "p.png"),
                cleanup=lambda: subprocess.run(["umount", full]))


def out_of_memory(d):
    if SANITIZED:
        raise unittest.SkipTest("an address-space limit does not fit the sanitizers")
    limit = lambda: resource.setrlimit(resource.RLIMIT_AS, (600_000 * 1024, 600_000 * 1024))
    return dict(args=["--size", "16384x16384", "--output", f"{d}/p.png"], status=1, preexec=limit,
                message=r"^sivia-render: out of memory for a 16384x16384 picture\n$", listing=[])


def interrupted(signum, named):
    def case(d):
        write(f"{d}/p.png")
        write(f"{d}/l.csv")
        return dict(args=["--size", "4096x4096", "--output", f"{d}/p.png", "--leaves", f"{d}/l.csv"],
                    status=-signum if signum == signal.SIGKILL else 128 + signum, message=r"^$",
                    interrupt=signum, env={"SIVIA_RENDER_NO_TMPFILE": "1"} if named else {},
                    listing=["l.csv", "p.png"], after=lambda d, r: same_bytes(d, "p.png") or same_bytes(d, "l.csv"))
    case.__name__ = f"{signal.Signals(signum).name}_mid_write" + ("_named_temporaries" if named else "")
    return case


def status_line_to(where):
    def case(d):
        def after(d, r):
            assert read_png(f"{d}/p.png")[:2] == (32, 24)
        return dict(args=["--output", f"{d}/p.png"], status=1, stdout=where, listing=["p.png"], after=after,
                    message=r"^sivia-render: cannot write the status line: (No space left on device|"
                            r"Bad file descriptor)\n$")
    case.__name__ = f"status_line_to_{where}"
    return case


def same_bytes(d, name, data=OLD):
    assert read(os.path.join(d, name)) == data, f"{name} changed"


TARGET_CASES = [
    same_name, same_through_dot_dot, same_through_symlink, same_through_dangling_symlink, same_inode,
    character_device, fifo_with_reader, unix_socket, standard_output, standard_output_redirected_to_a_file,
    standard_output_closed_early, file_size_limit, symlinks, private_file, leaves_into_a_directory, immutable_leaves,
    full_for_the_png, full_for_the_csv, out_of_memory,
    interrupted(signal.SIGINT, named=False), interrupted(signal.SIGINT, named=True),
    interrupted(signal.SIGTERM, named=True), interrupted(signal.SIGHUP, named=True),
    interrupted(signal.SIGKILL, named=False), status_line_to("/dev/full"), status_line_to("closed"),
]


def run_interrupted(args, d, signum, env):
    """Sends the signal once the process is writing a temporary in d, then waits."""
    p = subprocess.Popen([RENDER, *args], cwd=d, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    deadline = time.monotonic() + 60
    while p.poll() is None and time.monotonic() < deadline:
        try:
            fds = [os.path.join(f"/proc/{p.pid}/fd", n) for n in os.listdir(f"/proc/{p.pid}/fd")]
            if any(os.readlink(f).startswith(d + "/") and os.stat(f).st_size > 0 for f in fds):
                p.send_signal(signum)
                break
        except OSError:
            pass  # an fd closed while looking
        time.sleep(0.002)
    out, err = p.communicate(timeout=60)
    return subprocess.CompletedProcess(args, p.returncode, out, err)


class Targets(unittest.TestCase):
    def test_no_file_is_lost_or_clobbered_and_no_failure_reported_as_success(self):
        for setup in TARGET_CASES:
            with self.subTest(setup.__name__):
                d = tempfile.mkdtemp()
                plan = {}
                try:
                    plan = setup(d)
                    self.check(d, plan)
                finally:
                    if "cleanup" in plan:
                        plan["cleanup"]()
                    shutil.rmtree(d)

    def check(self, d, plan):
        args = SMALL + plan["args"] if "--size" not in plan["args"] else plan["args"]
        env = {**os.environ, **plan.get("env", {})}
        if "interrupt" in plan:
            r = run_interrupted(args, d, plan["interrupt"], env)
        else:
            where = plan.get("stdout")
            if where == "closed pipe":
                reader, out = os.pipe()
                os.close(reader)
            else:
                out = open(where, "wb") if where and where != "closed" else subprocess.PIPE
            closing = (lambda: os.close(1)) if where == "closed" else plan.get("preexec")
            r = subprocess.run([RENDER, *args], cwd=d, env=env, stdout=out, stderr=subprocess.PIPE,
                               preexec_fn=closing, timeout=120)
            if where == "closed pipe":
                os.close(out)
            elif out is not subprocess.PIPE:
                out.close()
        messages = r.stderr.decode()
        if plan.get("stdout") is None and not plan.get("picture_on_stdout"):
            messages += r.stdout.decode()
        self.assertEqual(r.returncode, plan["status"], messages)
        self.assertRegex(messages, plan["message"])
        self.assertEqual(sorted(os.listdir(d)), plan["listing"])
        for sub, names in plan.get("also", {}).items():
            self.assertEqual(sorted(os.listdir(os.path.join(d, sub))), names)
        if "after" in plan:
            plan["after"](d, r)


def pixels(path):
    """The RGBA bytes of a PNG, decoded by ImageMagick (much faster than decode_png)."""
    return subprocess.run(["convert", path, "-depth", "8", "rgba:-"], capture_output=True, check=True).stdout


def chromium_screenshot(svg, png, width, height):
    with tempfile.TemporaryDirectory() as profile:
        subprocess.run(["chromium", "--headless=new", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                        "--force-device-scale-factor=1", f"--user-data-dir={profile}", f"--window-size={width},{height}",
                        f"--screenshot={png}", "file://" + svg], capture_output=True, check=True, timeout=120)


class Vector(unittest.TestCase):
    def test_the_svg_rendered_1_to_1_is_the_png(self):
        # rsvg-convert is installed by the test command; Chromium is compared too where present.
        renderers = [("rsvg-convert", lambda svg, png, w, h: subprocess.run(["rsvg-convert", svg, "-o", png],
                                                                             check=True, timeout=120))]
        if shutil.which("chromium"):
            renderers.append(("chromium", chromium_screenshot))
        with tempfile.TemporaryDirectory() as d:
            for w, h in ((97, 61), (641, 479), (1024, 768)):
                png, svg = os.path.join(d, f"{w}.png"), os.path.join(d, f"{w}.SVG")
                self.assertEqual(run("--size", f"{w}x{h}", "--output", png).returncode, 0)
                r = run("--size", f"{w}x{h}", "--output", svg)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn(f"{w}x{h}: 16346 leaves", r.stdout)
                want = pixels(png)
                for name, render in renderers:
                    with self.subTest(renderer=name, size=(w, h)):
                        shot = os.path.join(d, f"{w}.{name}.png")
                        render(svg, shot, w, h)
                        got = pixels(shot)
                        self.assertEqual(len(got), len(want))
                        wrong = [i // 4 for i in range(0, len(want), 4) if got[i:i + 4] != want[i:i + 4]]
                        self.assertEqual(len(wrong), 0, f"first differing pixels (x, y): "
                                                    f"{[(i % w, i // w) for i in wrong[:10]]}")

    def test_the_svg_is_lean_and_scales(self):
        import xml.etree.ElementTree as ET
        with tempfile.TemporaryDirectory() as d:
            svg = os.path.join(d, "ring.svg")
            self.assertEqual(run("--size", "200x150", "--output", svg).returncode, 0)
            root = ET.parse(svg).getroot()
        ns = "{http://www.w3.org/2000/svg}"
        self.assertEqual(root.tag, ns + "svg")
        self.assertEqual({k: root.get(k) for k in ("width", "height", "viewBox", "shape-rendering")},
                         {"width": "200", "height": "150", "viewBox": "0 0 200 150",
                          "shape-rendering": "crispEdges"})
        style, *paths = list(root)
        self.assertEqual(style.tag, ns + "style")
        classes = dict(re.findall(r"\.(\w+)\{fill:(#[0-9a-f]{6})\}", style.text))
        self.assertEqual(len(set(classes.values())), len(classes))  # one class a colour
        self.assertLessEqual(set(classes.values()), {"#0000ff", "#800080", "#808000", "#f0f0f0", "#ff0000",
                                                     "#ffff00", "#ffffff"})
        for p in paths:
            self.assertEqual(p.tag, ns + "path")
            self.assertEqual(sorted(p.attrib), ["class", "d"])  # the colour only through the class
            self.assertIn(p.get("class"), classes)
        # A run of one colour is one element: no two neighbours share a class.
        self.assertTrue(all(a.get("class") != b.get("class") for a, b in zip(paths, paths[1:])))


def current_umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
