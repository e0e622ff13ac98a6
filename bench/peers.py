#!/usr/bin/env python3
"""Our separator on one core against the peer libraries' figures, on the six sets they were
measured on, at epsilon 1e-2, 1e-3 and 1e-4.

Runs BUILD_DIR/bench/methods_bench (pavings by the programs' own path, counted and not
painted) per set, epsilon and method on one thread: five pavings in one process, the fastest
taken (the paving alone, in a steady state, as a library's own loop times it), best of --runs
processes; and prints a Markdown
table: our time and undetermined area by bisection and by separator, the fastest peer's time
and the best peer's undetermined area where they were measured (Codac 2 and pyIbex, built from
source and run side by side with this project on one machine; the versions were not recorded),
and whether the separator meets the goal: at least 5 times faster than the fastest peer, with
an undetermined area no larger than the best peer's.

    bench/peers.py [BUILD_DIR] [--runs N] [--eps E ...]

BUILD_DIR: a tree with the benchmarks (default: build-bench, build-release or build, the
first that has bench/methods_bench).
"""

import argparse
import os
import re
import subprocess

import benchlib

# name, formula, box, {eps: (fastest peer's seconds, best peer's undetermined area)} as measured
SETS = [
    ("ring", "1 <= x^2 + y^2 + x*y <= 2", "-3,3,-3,3", {"1e-2": (0.027, None)}),
    ("lemniscate", "(x^2 + y^2)^2 <= 2*(x^2 - y^2)", "-2,2,-1,1", {}),
    ("domain edge", "y <= sqrt(1 - x^2)", "-1.5,1.5,-1.5,1.5",
     {"1e-2": (0.00093, 0.0083), "1e-3": (0.0099, None), "1e-4": (0.102, 0.000075)}),
    ("exp and product", "exp(-x^2-y^2) >= 0.5 and x*y <= 0.2", "-2,2,-2,2",
     {"1e-2": (0.0059, 0.0124), "1e-3": (0.060, None), "1e-4": (0.578, None)}),
    ("atan and cube", "atan(y) + x^3 in [-0.5, 0.5]", "-2,2,-2,2",
     {"1e-2": (0.014, 0.0183), "1e-3": (0.132, 0.00196), "1e-4": (1.44, None)}),
    ("under a sine", "-1 <= y <= sin(x)", "-6.4,6.4,-1.5,1.5",
     {"1e-2": (0.027, 0.059), "1e-3": (0.312, None), "1e-4": (2.81, None)}),
]
LINE = re.compile(r"leaves (\d+) .* area_undetermined (\S+) seconds (\S+)")


def pave(bench, formula, box, eps, method, runs):
    best = None
    for _ in range(runs):
        out = subprocess.run([bench, "--repeat", "5", "--set", formula, "--box=" + box, "--eps", eps, "--method", method,
                              "--threads", "1"], capture_output=True, text=True, check=True).stdout
        leaves, area, seconds = LINE.search(out).groups()
        run = (float(seconds), float(area), int(leaves))
        best = run if best is None or run[0] < best[0] else best
    return best


def goal(ours, peer):
    """Whether the separator's (seconds, area) meets the goal against the peer's, where known."""
    seconds, area = peer
    if seconds is None:
        return "no peer figure"
    fast = ours[0] * 5 <= seconds
    sharp = area is None or ours[1] <= area
    return "%.1f× faster%s: %s" % (seconds / ours[0], "" if area is None else ", area %.3g" % area,
                                   "met" if fast and sharp else "MISSED")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", nargs="?")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--eps", nargs="+", default=["1e-2", "1e-3", "1e-4"])
    args = parser.parse_args()
    bench = os.path.join(benchlib.build_dir(args.build, "bench/methods_bench"), "bench", "methods_bench")
    if benchlib.TINY:
        args.runs, args.eps = 1, args.eps[:1]
    print("| set | box | eps | bisection: time, undetermined area | separator: time, undetermined area "
          "| fastest peer | the goal |")
    print("|---|---|---|---:|---:|---:|---|")
    for name, formula, box, peers in SETS:
        for eps in args.eps:
            bis = pave(bench, formula, box, eps, "bisection", args.runs)
            sep = pave(bench, formula, box, eps, "separator", args.runs)
            peer = peers.get(eps, (None, None))
            shown = "%.3g ms" % (peer[0] * 1000) if peer[0] else ""
            print(f"| `{formula}` ({name}) | {box} | {eps} | {bis[0] * 1000:.3g} ms, {bis[1]:.3g} "
                  f"| {sep[0] * 1000:.3g} ms, {sep[1]:.3g} | {shown} | {goal(sep, peer)} |", flush=True)


if __name__ == "__main__":
    main()
