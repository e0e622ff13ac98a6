#!/usr/bin/env python3
"""The three quantified sets with known answers, by both methods, on one thread and on
many: time, leaves, the inside and undetermined areas against the exact area, beside the
peer libraries' projection separators as measured at epsilon 1e-2 and 1e-3.

Runs BUILD_DIR/bench/methods_bench (one paving by the programs' own path, counted and not
painted) once per set, epsilon, method and thread count, best of --runs, and prints a
Markdown table. The set's area lies between the inside area and the inside plus the
undetermined area; the exact area is printed beside them.

    bench/quantifiers.py [BUILD_DIR] [--runs N] [--eps E ...] [--threads N]

BUILD_DIR: a tree with the benchmarks (default: build-bench, build-release or build, the
first that has bench/methods_bench). --threads: the many threads' count (default: the
machine's cores).
"""

import argparse
import math
import os
import re
import subprocess

import benchlib

# name, formula, box (holding the whole set), exact area,
# {eps: ((pyIbex seconds, undetermined area), (Codac 2 seconds, undetermined area))} as measured
SETS = [
    ("the ball's shadow", "exists z in [-1, 1]: x^2 + y^2 + z^2 <= 1", "-1.5,1.5,-1.5,1.5", math.pi,
     {"1e-2": ((0.36, 0.0168), (2.4, 0.0175)), "1e-3": ((9.8, None), (67, None))}),
    ("the stadium", "exists t in [0, 1]: (x - 2*t)^2 + (y - t)^2 <= 0.25", "-1,3,-1,2",
     math.sqrt(5) + math.pi / 4,
     {"1e-2": ((0.21, 0.046), (1.4, 0.039)), "1e-3": ((6.1, None), (32, None))}),
    ("the robust disc", "forall t in [0, 2*pi]: x*cos(t) + y*sin(t) <= 1", "-1.5,1.5,-1.5,1.5", math.pi,
     {"1e-2": ((1.0, 0.032), (5.4, 0.018)), "1e-3": ((31, None), (100, None))}),
]
LINE = re.compile(r"leaves (\d+) .* area_undetermined (\S+) seconds (\S+) .* area_inside (\S+)")


def pave(bench, formula, box, eps, method, threads, runs):
    """(seconds, leaves, inside area, undetermined area), the fastest of runs."""
    best = None
    for _ in range(runs):
        out = subprocess.run([bench, "--set", formula, "--box=" + box, "--eps", eps, "--method", method,
                              "--threads", str(threads)], capture_output=True, text=True, check=True).stdout
        leaves, undetermined, seconds, inside = LINE.search(out).groups()
        run = (float(seconds), int(leaves), float(inside), float(undetermined))
        best = run if best is None or run[0] < best[0] else best
    return best


def peers_shown(peers):
    shown = []
    for name, (seconds, area) in zip(("pyIbex", "Codac 2"), peers):
        more = "more than " if name == "Codac 2" and seconds >= 100 else ""
        shown.append("%s %s%.3g s%s" % (name, more, seconds, "" if area is None else ", %.3g" % area))
    return "; ".join(shown)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", nargs="?")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--eps", nargs="+", default=["1e-2", "1e-3"])
    parser.add_argument("--threads", type=int, default=os.cpu_count() or 1)
    args = parser.parse_args()
    bench = os.path.join(benchlib.build_dir(args.build, "bench/methods_bench"), "bench", "methods_bench")
    if benchlib.TINY:
        args.runs, args.eps = 1, args.eps[:1]
    print("| set | eps | method | threads | time | leaves | inside area | undetermined area | exact area "
          "| peers (time, undetermined area) |")
    print("|---|---|---|---:|---:|---:|---:|---:|---:|---|")
    for name, formula, box, exact, peers in SETS:
        for eps in args.eps:
            for method in ("bisection", "separator"):
                for threads in sorted({1, args.threads}):
                    seconds, leaves, inside, undetermined = pave(bench, formula, box, eps, method, threads, args.runs)
                    assert inside <= exact <= inside + undetermined + 1e-9, (formula, eps, method)
                    shown = peers_shown(peers[eps]) if eps in peers and method == "separator" and threads == 1 else ""
                    print(f"| `{formula}` ({name}, box {box}) | {eps} | {method} | {threads} | {seconds:.3g} s "
                          f"| {leaves} | {inside:.5f} | {undetermined:.3g} | {exact:.5f} | {shown} |", flush=True)


if __name__ == "__main__":
    main()
