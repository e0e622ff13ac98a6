#!/usr/bin/env python3
"""Sets from tables of measurements: the cost of a paving against the number of rows.

Writes tables of an exponential decay y = 2*exp(-0.35*t) measured at 10, 100, 1,000 and
10,000 times t in [0, 9], each row within 0.1 of a noisy value and every fifth row wild,
and paves 'lo <= a*exp(-b*t) <= hi' over a,b in [1.5, 2.5] x [0.2, 0.5] with a fifth of
the rows outliers (--outliers), at eps 1e-3, by bisection and by the separator, on one
thread and on --threads, with BUILD_DIR/bench/methods_bench (the programs' own path, each
leaf counted, nothing painted), best of --runs. Prints a Markdown table: time, leaves,
microseconds per leaf and per leaf and row, undetermined area and peak resident set.

Then the worked example of docs/data.md (docs/decay.csv, ten rows, --outliers 2, eps
0.001) by each method on one thread: its time, inside and undetermined areas.

    bench/pave-rows.py [BUILD_DIR] [--runs N] [--threads N]
"""

import argparse
import os
import random
import re
import subprocess
import tempfile

import benchlib

FORMULA = "lo <= a*exp(-b*t) <= hi"
BOX = "1.5,2.5,0.2,0.5"
LINE = re.compile(r"leaves (\d+) .* area_undetermined (\S+) seconds (\S+) peak_rss_kib (\d+) area_inside (\S+)")


def table(rows, path):
    rng = random.Random(rows)
    with open(path, "w") as f:
        f.write("t,lo,hi\n")
        for i in range(rows):
            t = 9 * i / max(rows - 1, 1)
            y = 2 * 2.718281828459045 ** (-0.35 * t) + rng.uniform(-0.05, 0.05)
            if i % 5 == 3:
                y += 0.5  # wild
            f.write("%.6f,%.6f,%.6f\n" % (t, y - 0.1, y + 0.1))


def pave(bench, data, outliers, eps, method, threads, runs):
    best = None
    for _ in range(runs):
        out = subprocess.run([bench, "--vars", "a,b", "--data", data, "--set", FORMULA, "--box=" + BOX,
                              "--outliers", str(outliers), "--eps", eps, "--method", method, "--threads", str(threads)],
                             capture_output=True, text=True, check=True).stdout
        leaves, undetermined, seconds, rss, inside = LINE.search(out).groups()
        run = dict(leaves=int(leaves), inside=float(inside), undetermined=float(undetermined), seconds=float(seconds),
                   rss=int(rss) / 1024)
        if best is None or run["seconds"] < best["seconds"]:
            best = run
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build", nargs="?")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--threads", type=int, default=min(os.cpu_count() or 1, 6))
    args = parser.parse_args()
    bench = os.path.join(benchlib.build_dir(args.build, "bench/methods_bench"), "bench/methods_bench")
    runs = 1 if benchlib.TINY else args.runs
    sizes = (10, 100) if benchlib.TINY else (10, 100, 1000, 10000)
    eps = "0.01" if benchlib.TINY else "0.001"
    print("| rows | method | threads | time | leaves | µs per leaf | ns per leaf and row | undetermined | peak RSS |")
    print("|---:|---|---:|---:|---:|---:|---:|---:|---:|")
    with tempfile.TemporaryDirectory() as d:
        for rows in sizes:
            data = os.path.join(d, "rows%d.csv" % rows)
            table(rows, data)
            for method in ("bisection", "separator"):
                for threads in (1, args.threads):
                    r = pave(bench, data, rows // 5, eps, method, threads, runs)
                    per_leaf = r["seconds"] / r["leaves"] * 1e6
                    print("| %d | %s | %d | %.4g s | %d | %.3g | %.3g | %.3g | %.1f MiB |" % (
                        rows, method, threads, r["seconds"], r["leaves"], per_leaf, per_leaf * 1000 / rows,
                        r["undetermined"], r["rss"]))
    print()
    print("The worked example (docs/decay.csv, --outliers 2, eps 0.001, one thread):")
    print()
    print("| method | time | inside | undetermined |")
    print("|---|---:|---:|---:|")
    decay = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "docs", "decay.csv")
    for method in ("bisection", "separator"):
        r = pave(bench, decay, 2, "0.001", method, 1, max(runs, 1 if benchlib.TINY else 10))
        print("| %s | %.3g ms | %.5g | %.3g |" % (method, r["seconds"] * 1e3, r["inside"], r["undetermined"]))


if __name__ == "__main__":
    main()
