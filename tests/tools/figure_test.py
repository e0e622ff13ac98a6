#!/usr/bin/env python3
"""sivia-render's figures and formats: --axes around the paving's own pixels, the areas on
the status line and in the legend, PDF, and --aspect equal."""
import csv
import math
import os
import re
import shlex
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET
import zlib
from fractions import Fraction

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sivia_render_test import run  # noqa: E402

SVG = "{http://www.w3.org/2000/svg}"
INK = b"\x20\x20\x20"
DISC = ["--set", "x^2 + y^2 <= 1", "--box", "-1.5,1.5,-1.5,1.5", "--eps", "0.02"]
AREAS = re.compile(r"areas (\S+) inside, (\S+) outside, (\S+) undetermined "
                   r"\(the set's area within the box is (\S+) to (\S+)\)")


def rgb(path):
    """Width, height and the RGB bytes of a picture, decoded by ImageMagick."""
    size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True, check=True)
    w, h = map(int, size.stdout.split())
    data = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    return w, h, data


def crop(picture, left, top, w, h):
    width, _, data = picture
    return b"".join(data[((top + y) * width + left) * 3:((top + y) * width + left + w) * 3] for y in range(h))


def render(d, name, *args):
    path = os.path.join(d, name)
    r = run(*args, "--output", path)
    assert r.returncode == 0, r.stderr
    return path, r.stdout


def svg_figure(path):
    """The plot's place in an SVG figure, its tick labels {class: [(value, x, y)]} and the
    legend's texts."""
    root = ET.parse(path).getroot()
    plot = root.find(SVG + "g")
    left, top = map(int, re.fullmatch(r"translate\((\d+) (\d+)\)", plot.get("transform")).groups())
    ticks = {"xtick": [], "ytick": []}
    for t in root.iter(SVG + "text"):
        if t.get("class") in ticks:
            ticks[t.get("class")].append((float(t.text), float(t.get("x")), float(t.get("y"))))
    legend = [t.text for t in root.iter(SVG + "text") if t.get("class") == "legend"]
    return (left, top), ticks, legend


def uniform_around(picture, x, y, r):
    """Whether the pixels within r of (x, y) all have its colour."""
    w, h, data = picture
    c = data[(y * w + x) * 3:(y * w + x) * 3 + 3]
    return all(data[(yy * w + xx) * 3:(yy * w + xx) * 3 + 3] == c
               for yy in range(max(0, y - r), min(h, y + r + 1)) for xx in range(max(0, x - r), min(w, x + r + 1)))


class Axes(unittest.TestCase):
    CASES = [
        ("ring", ["--size", "200x150"]),
        ("disc, odd size", [*DISC, "--size", "97x61"]),
        ("one pixel", ["--size", "1x1"]),
        ("a box one subnormal wide", ["--box", "0,5e-324,0,1", "--size", "50x40"]),
        ("a box near the largest doubles", ["--box", "-8e307,8e307,-8e307,8e307", "--eps", "1e306", "--size", "50x40"]),
        ("far from zero", ["--set", "y <= x", "--box", "1000.1,1000.35,-0.002,0.003", "--size", "300x200"]),
    ]

    def test_the_plot_area_is_the_render_without_axes_pixel_for_pixel(self):
        with tempfile.TemporaryDirectory() as d:
            for name, args in self.CASES:
                with self.subTest(name):
                    w, h = map(int, args[args.index("--size") + 1].split("x"))
                    plain, _ = render(d, "plain.png", *args)
                    framed, out = render(d, "framed.png", *args, "--axes")
                    svg, _ = render(d, "framed.svg", *args, "--axes")
                    (left, top), _, _ = svg_figure(svg)
                    picture = rgb(framed)
                    self.assertIn(f"{w}x{h} (in a {picture[0]}x{picture[1]} figure):", out)
                    self.assertGreater(picture[0], w + 40)
                    self.assertGreater(picture[1], h + 40)
                    self.assertEqual(crop(picture, left, top, w, h), rgb(plain)[2])
                    # The SVG figure, rendered at 1:1, has the same plot.
                    shot = os.path.join(d, "framed-svg.png")
                    subprocess.run(["rsvg-convert", svg, "-o", shot], check=True, timeout=120)
                    self.assertEqual(crop(rgb(shot), left, top, w, h), rgb(plain)[2])
                    # The frame lies just outside the plot: the plot keeps every pixel.
                    self.assertEqual(crop(picture, left - 1, top + h, w + 2, 1), INK * (w + 2))
                    self.assertEqual(crop(picture, left - 1, top - 1, 1, h + 2), INK * (h + 2))

    def test_ticks_are_round_numbers_inside_the_box_in_order_at_their_pixels(self):
        cases = [
            ([], 400, 300, (-3, 3, -3, 3)),
            (["--box", "1000.1,1000.35,-0.002,0.003"], 300, 200, (1000.1, 1000.35, -0.002, 0.003)),
            (["--box", "-7e6,1.3e7,0,1e-6"], 640, 90, (-7e6, 1.3e7, 0, 1e-6)),
        ]
        with tempfile.TemporaryDirectory() as d:
            for args, w, h, (xlo, xhi, ylo, yhi) in cases:
                with self.subTest(args=args):
                    args = [*args, "--size", f"{w}x{h}", "--axes", "--eps", "0.5"]
                    (left, top), ticks, _ = svg_figure(render(d, "t.svg", *args)[0])
                    picture = rgb(render(d, "t.png", *args)[0])
                    for cls, lo, hi in (("xtick", xlo, xhi), ("ytick", ylo, yhi)):
                        values = [v for v, _, _ in ticks[cls]]
                        self.assertGreaterEqual(len(values), 2, cls)
                        self.assertEqual(values, sorted(values))
                        self.assertTrue(all(lo <= v <= hi for v in values), (cls, values))
                        steps = {round(b - a, 12) for a, b in zip(values, values[1:])}
                        self.assertEqual(len({f"{s:.6g}" for s in steps}), 1, (cls, values))
                        step = min(steps)
                        mantissa = step / 10 ** math.floor(math.log10(step) + 1e-9)
                        self.assertIn(round(mantissa, 6), (1, 2, 5), (cls, step))
                        for v in values:
                            self.assertAlmostEqual(v / step, round(v / step), places=6)
                    for v, x, _ in ticks["xtick"]:
                        want = left + w * (v - xlo) / (xhi - xlo)
                        self.assertLessEqual(abs(x - want), 1, v)
                        # Its mark in the raster, under the plot's bottom edge.
                        self.assertIn(INK, crop(picture, int(want) - 1, top + h + 2, 3, 1), v)
                    for v, _, y in ticks["ytick"]:
                        want = top + h * (yhi - v) / (yhi - ylo)
                        self.assertLessEqual(abs(y - want), 1, v)
                        self.assertIn(INK, crop(picture, left - 3, int(want) - 1, 1, 3), v)

    def test_names_title_and_legend_are_text_in_the_svg(self):
        with tempfile.TemporaryDirectory() as d:
            path, _ = render(d, "n.svg", "--set", "x < 1 and y > 0", "--size", "120x90", "--axes")
            root = ET.parse(path).getroot()
            texts = {t.get("class"): [] for t in root.iter(SVG + "text")}
            for t in root.iter(SVG + "text"):
                texts[t.get("class")].append(t.text)
            self.assertEqual(texts["name"], ["x", "y"])
            self.assertEqual(texts["title"], ["x < 1 and y > 0"])
            self.assertEqual([t.split(",")[0] for t in texts["legend"][:3]], ["inside", "undetermined", "outside"])
            # A formula too long for a line is cut, and the figure stays a picture's size.
            long = " or ".join(f"x^2 + y^2 <= {k}" for k in range(1, 60))
            path, out = render(d, "long.svg", "--set", long, "--size", "120x90", "--axes")
            title = [t.text for t in ET.parse(path).getroot().iter(SVG + "text") if t.get("class") == "title"][0]
            self.assertEqual(title, long[:197] + "...")
            self.assertLess(int(re.search(r"in a (\d+)x", out).group(1)), 2000)

    def test_a_box_a_few_ulps_wide_gets_distinct_ticks_at_once(self):
        # Round steps finer than the doubles there: 1 / step is past 2^53, where counting the
        # multiples of the step one by one never ends.
        with tempfile.TemporaryDirectory() as d:
            for box in ("1,1.0000000000000004,0,1", "1e15,1000000000000000.2,-1,1", "-1e-300,1e-300,5,5.000000000000002"):
                with self.subTest(box):
                    r = run("--box", box, "--size", "4000x2000", "--eps", "1e300", "--axes",
                            "--output", os.path.join(d, "t.svg"))
                    self.assertEqual(r.returncode, 0, r.stderr)
                    lo = list(map(float, box.split(",")))
                    root = ET.parse(os.path.join(d, "t.svg")).getroot()
                    for cls, (a, b) in (("xtick", lo[:2]), ("ytick", lo[2:])):
                        values = [float(t.text) for t in root.iter(SVG + "text") if t.get("class") == cls]
                        self.assertTrue(all(a <= v <= b for v in values), values)
                        self.assertEqual(len(set(values)), len(values), values)


def leaf_sums(path):
    """Each class's area, summed exactly over the leaves of a CSV file."""
    sums = {"inside": Fraction(0), "outside": Fraction(0), "undetermined": Fraction(0)}
    with open(path, newline="") as f:
        for row in list(csv.reader(f))[1:]:
            xlo, xhi, ylo, yhi = (Fraction(float(v)) for v in row[1:])
            sums[row[0]] += (xhi - xlo) * (yhi - ylo)
    return sums


class Areas(unittest.TestCase):
    def test_the_areas_printed_are_the_sums_over_the_leaves(self):
        cases = [("ring", [], None), ("disc", DISC, math.pi),
                 ("half plane", ["--set", "x + y <= 0.3", "--box", "-1,1,-1,1"], 4 - 1.7 ** 2 / 2),
                 ("nowhere", ["--set", "x > 2", "--box", "-1,1,-1,1"], 0)]
        with tempfile.TemporaryDirectory() as d:
            for name, args, exact in cases:
                with self.subTest(name):
                    csv_path = os.path.join(d, "l.csv")
                    for extra in ([], ["--axes"]):
                        svg, out = render(d, "a.svg", *args, "--size", "64x48", "--leaves", csv_path, *extra)
                        inside, outside, undetermined, low, high = map(Fraction, AREAS.search(out).groups())
                        sums = leaf_sums(csv_path)
                        for printed, total in ((inside, sums["inside"]), (outside, sums["outside"]),
                                               (undetermined, sums["undetermined"])):
                            self.assertLessEqual(abs(printed - total), Fraction(1, 10 ** 5) * max(1, total))
                        # The bounds hold in exact arithmetic, and are tight.
                        self.assertLessEqual(low, sums["inside"])
                        self.assertGreaterEqual(high, sums["inside"] + sums["undetermined"])
                        self.assertLessEqual(high - (sums["inside"] + sums["undetermined"]), high / 10 ** 5)
                        if exact is not None:
                            self.assertLessEqual(low, exact)
                            self.assertGreaterEqual(high, exact)
                    _, _, legend = svg_figure(svg)
                    self.assertLessEqual(abs(Fraction(legend[0].split()[-1]) - sums["inside"]), sums["inside"] / 10 ** 3)
                    lo, hi = map(Fraction, legend[-1].split(" to "))
                    self.assertLessEqual(lo, sums["inside"])
                    self.assertGreaterEqual(hi, sums["inside"] + sums["undetermined"])


def pdf_streams(path):
    with open(path, "rb") as f:
        data = f.read()
    for m in re.finditer(rb"stream\r?\n(.*?)endstream", data, re.S):
        try:
            yield zlib.decompress(m.group(1))
        except zlib.error:
            pass


class Pdf(unittest.TestCase):
    def assert_matches_up_to_box_edges(self, got, want):
        """Every pixel of `want` two pixels or more from a change of colour is the same in
        `got`; what differs is the anti-aliasing of box edges."""
        w, h, data = want
        self.assertEqual(len(got[2]), len(data))
        bad = [(i % w, i // w) for i in range(w * h)
               if got[2][3 * i:3 * i + 3] != data[3 * i:3 * i + 3] and uniform_around(want, i % w, i // w, 2)]
        self.assertEqual(bad[:10], [])
        same = sum(got[2][i:i + 3] == data[i:i + 3] for i in range(0, len(data), 3))
        self.assertGreater(same, 0.8 * w * h)

    def test_the_pdf_parses_is_vector_and_rasterised_matches_the_png(self):
        with tempfile.TemporaryDirectory() as d:
            for args in (["--size", "160x120"], [*DISC, "--size", "97x61"]):
                for axes in ([], ["--axes"]):
                    with self.subTest(args=args, axes=axes):
                        png, _ = render(d, "p.png", *args, *axes)
                        pdf, out = render(d, "p.PDF", *args, *axes)
                        want = rgb(png)
                        info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, check=True).stdout
                        self.assertRegex(info, rf"Page size:\s+{want[0]} x {want[1]} pts")
                        self.assertIn("Pages:           1", info)
                        images = subprocess.run(["pdfimages", "-list", pdf], capture_output=True, text=True,
                                                check=True).stdout
                        self.assertEqual(len(images.splitlines()), 2, images)  # a header, no image
                        # Every leaf a rectangle of its own.
                        ops = sum(s.count(b" re") + s.count(b" l h") for s in pdf_streams(pdf))
                        self.assertGreater(ops, 300)
                        subprocess.run(["pdftoppm", "-r", "72", "-png", "-singlefile", pdf, os.path.join(d, "r")],
                                       check=True)
                        got = rgb(os.path.join(d, "r.png"))
                        if axes:
                            (left, top), _, _ = svg_figure(render(d, "p.svg", *args, *axes)[0])
                            w, h = map(int, args[args.index("--size") + 1].split("x"))
                            got = (w, h, crop(got, left, top, w, h))
                            want = (w, h, crop(want, left, top, w, h))
                        self.assert_matches_up_to_box_edges(got, want)

    def test_a_picture_that_cannot_be_written_fails(self):
        with tempfile.TemporaryDirectory() as d:
            for name in ("full.pdf", "full.svg", "full.png"):
                for axes in ([], ["--axes"]):
                    with self.subTest(name=name, axes=axes):
                        path = os.path.join(d, name)
                        if not os.path.lexists(path):
                            os.symlink("/dev/full", path)
                        r = run("--size", "64x48", "--output", path, *axes)
                        self.assertEqual(r.returncode, 1, r.stderr)
                        self.assertIn(f"cannot write '{path}'", r.stderr)
                        self.assertEqual(r.stdout, "")


class Aspect(unittest.TestCase):
    def test_equal_scales_widen_the_box_around_its_centre(self):
        cases = [("wide client", 300, 100, "-3,3,-3,3"), ("tall client", 90, 240, "-1,2,0,1"),
                 ("already equal", 200, 100, "0,2,5,6")]
        with tempfile.TemporaryDirectory() as d:
            for name, w, h, asked in cases:
                with self.subTest(name):
                    csv_path = os.path.join(d, "l.csv")
                    args = ["--set", "x^2 + y^2 <= 1", "--eps", "0.05", "--size", f"{w}x{h}"]
                    png, out = render(d, "e.png", *args, "--box", asked, "--aspect", "equal", "--leaves", csv_path)
                    box = re.search(r"equal scales on the box (\S+)\)", out).group(1)
                    xlo, xhi, ylo, yhi = map(float, box.split(","))
                    axlo, axhi, aylo, ayhi = map(float, asked.split(","))
                    self.assertAlmostEqual((xhi - xlo) / w, (yhi - ylo) / h, delta=1e-12 * (yhi - ylo) / h)
                    self.assertTrue(xlo <= axlo and axhi <= xhi and ylo <= aylo and ayhi <= yhi, box)
                    self.assertAlmostEqual(xlo + xhi, axlo + axhi, delta=1e-12)
                    self.assertAlmostEqual(ylo + yhi, aylo + ayhi, delta=1e-12)
                    if name == "already equal":
                        self.assertEqual(box, asked)
                    # The leaves cover the widened box.
                    with open(csv_path, newline="") as f:
                        rows = [list(map(float, row[1:])) for row in list(csv.reader(f))[1:]]
                    self.assertEqual((min(r[0] for r in rows), max(r[1] for r in rows),
                                      min(r[2] for r in rows), max(r[3] for r in rows)), (xlo, xhi, ylo, yhi))
                    # The picture is the stretched render of that box.
                    plain, _ = render(d, "b.png", *args, "--box", box)
                    self.assertEqual(rgb(png), rgb(plain))

    def test_the_default_stays_stretched_and_a_box_too_large_to_widen_is_refused(self):
        with tempfile.TemporaryDirectory() as d:
            stretched, out = render(d, "s.png", "--size", "300x100")
            self.assertNotIn("equal scales", out)
            named, _ = render(d, "n.png", "--size", "300x100", "--aspect", "stretch")
            self.assertEqual(rgb(stretched), rgb(named))
            for args, message in ((["--aspect", "square"], "bad aspect 'square'"),
                                  (["--aspect"], "needs a value"),
                                  (["--aspect=equal", "--box", "-8e307,8e307,0,1", "--size", "1x100"],
                                   "cannot be widened")):
                r = run("--output", os.path.join(d, "x.png"), *args)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(message, r.stderr.splitlines()[0])
            self.assertEqual(sorted(os.listdir(d)), ["n.png", "s.png"])

    def test_the_eps_warning_judges_the_widened_box(self):
        # [0, 1]² widened to 16384 x 1 is [-8191.5, 8192.5] x [0, 1], where the doubles are
        # 1.8e-12 apart: an eps of 1e-12 cannot stop the paving there, as without --aspect.
        with tempfile.TemporaryDirectory() as d:
            for args in (["--box", "0,1,0,1", "--aspect", "equal"], ["--box", "-8191.5,8192.5,0,1"]):
                with self.subTest(args[1]):
                    r = run("--set", "x < 1e9", "--size", "16384x1", "--eps", "1e-12",
                            "--output", os.path.join(d, "w.png"), *args)
                    self.assertEqual(r.returncode, 0, r.stderr)
                    self.assertIn("warning: eps 1e-12 is not above one ulp of the box (1.82e-12", r.stderr)



class Docs(unittest.TestCase):
    def test_the_docs_picture_is_what_its_command_makes(self):
        source = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
        with open(os.path.join(source, "docs", "renderer.md")) as f:
            commands = re.findall(r"^sivia-render (.*--output (docs/axes-\S+\.png))$", f.read(), re.M)
        self.assertTrue(commands)
        with tempfile.TemporaryDirectory() as d:
            for command, picture in commands:
                with self.subTest(picture):
                    args = shlex.split(command)
                    args[args.index("--output") + 1] = os.path.join(d, "p.png")
                    self.assertEqual(run(*args).returncode, 0)
                    self.assertEqual(rgb(os.path.join(d, "p.png")), rgb(os.path.join(source, picture)))

if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
