#!/usr/bin/env python3
"""sivia-render from the outside: its options, its errors and the files it writes."""
import csv
import os
import stat
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

RENDER = os.environ.get("SIVIA_RENDER", "sivia-render")


def run(*args, cwd=None):
    return subprocess.run([RENDER, *args], capture_output=True, text=True, cwd=cwd, timeout=60)


def read_png(path):
    """Width, height and rows of RGB byte triples of an 8-bit RGB PNG."""
    with open(path, "rb") as f:
        data = f.read()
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
            (["extra"], "unknown option"),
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
            cases = [
                ["--output", os.path.join(d, "missing", "p.png")],
                ["--output", d],  # a directory: the rename fails after a complete write
                ["--output", os.path.join(d, "ok.png"), "--leaves", os.path.join(d, "missing", "l.csv")],
                ["--output", os.path.join(d, "missing", "p.png"), "--leaves", os.path.join(d, "l.csv")],
            ]
            for args in cases:
                with self.subTest(args=args):
                    r = run("--size", "16x16", *args)
                    self.assertEqual(r.returncode, 1)
                    self.assertIn("cannot write", r.stderr)
                    self.assertEqual(os.listdir(d), [])

    def test_an_existing_file_is_replaced_whole(self):
        with tempfile.TemporaryDirectory() as d:
            out = os.path.join(d, "p.png")
            with open(out, "wb") as f:
                f.write(b"old" * 100000)
            self.assertEqual(run("--size", "10x10", "--output", out).returncode, 0)
            self.assertEqual(read_png(out)[:2], (10, 10))
            self.assertEqual(os.listdir(d), ["p.png"])


def current_umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
