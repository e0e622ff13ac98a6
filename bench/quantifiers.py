#!/usr/bin/env python3
"""Quantified sets of known area: both methods, one thread and all the cores.

Runs BUILD_DIR/bench/methods_bench (one paving by the programs' own path, each leaf
counted, nothing painted) on the ball's shadow, the robust disc and the stadium at eps
1e-2 and 1e-3, best of --runs, and prints a Markdown table: time, leaves, the inside
area and the undetermined area against the exact area (inside <= exact <= inside +
undetermined, checked), beside the peer libraries' figures measured here at 1e-2 (and
pyIbex's times at 1e-3) and the goal: a tenth of the fastest peer's time, an
undetermined area (separator) no larger than the best peer's.

    bench/quantifiers.py [BUILD_DIR] [--runs N] [--eps E ...]

BUILD_DIR: a tree with the benchmarks (default: build-bench, build-release or build, the
first that has bench/methods_bench); docs/performance.md shows the command that builds it.
"""

import argparse
import math
import os
import re
import subprocess
import sys

import benchlib

# name, formula, box, exact area, peers: {eps: [(peer, seconds, undetermined or None)]}
SETS = [
    ("ball's shadow", "exists z in [-1, 1]: x^2 + y^2 + z^2 <= 1", "-1.5,1.5,-1.5,1.5", math.pi,
     {"0.01": [("pyIbex", 0.36, 0.0168), ("Codac 2", 2.4, 0.0175)], "0.001": [("pyIbex", 9.8, None)]}),
    ("robust disc", "forall t in [0, 2*pi]: x*cos(t) + y*sin(t) <= 1", "-1.5,1.5,-1.5,1.5", math.pi,
     {"0.01": [("pyIbex", 1.0, 0.032), ("Codac 2", 5.4, 0.018)], "0.001": [("pyIbex", 31.0, None)]}),
    ("stadium", "exists t in [0, 1]: (x - 2*t)^2 + (y - t)^2 <= 0.25", "-1,3,-1,2", math.pi / 4 + math.sqrt(5),
     {"0.01": [("pyIbex", 0.21, 0.046), ("Codac 2", 1.4, 0.039)], "0.001": [("pyIbex", 6.1, None)]}),
]
LINE = re.compile(r"leaves (\d+) .* area_undetermined (\S+) seconds (\S+) .* area_inside (\S+)")


def pave(bench, formula, box, eps, method, threads, runs):
    best = None
    for _ in range(runs):
        out = subprocess.run([bench, "--set", formula, "--box=" + box, "--eps", eps, "--method", method,
                              "--threads", str(threads)], capture_output=True, text=True, check=True).stdout
        leaves, undetermined, seconds, inside = LINE.search(out).groups()
        run = dict(leaves=int(leaves), undetermined=float(undetermined), seconds=float(seconds), inside=float(inside))
        if best is None or run["seconds"] < best["seconds"]:
            best = run
    return best


def goal(peers, method, run):
    """Whether the run meets the goal against the peers' figures at its epsilon."""
    fastest = min(p[1] for p in peers)
    areas = [p[2] for p in peers if p[2] is not None]
    fast = run["seconds"] * 10 <= fastest
    sharp = method != "separator" or not areas or run["undetermined"] <= min(areas)
    return "yes" if fast and sharp else "no (%s)" % ", ".join(
        w for w, bad in (("time", not fast), ("area", not sharp)) if bad)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build", nargs="?", help="the build tree (default: the first that has the benchmark)")
    parser.add_argument("--runs", type=int, default=3, help="runs per case, the fastest kept (default 3)")
    parser.add_argument("--eps", nargs="+", default=["0.01", "0.001"], help="epsilons (default 0.01 0.001)")
    a = parser.parse_args()
    if a.runs < 1:
        parser.error("--runs must be at least 1")
    build = benchlib.build_dir(a.build, os.path.join("bench", "methods_bench"))
    bench = os.path.join(build, "bench", "methods_bench")
    runs, epsilons = (1, [max(a.eps, key=float)]) if benchlib.TINY else (a.runs, a.eps)
    cores = 1 if benchlib.TINY else os.cpu_count() or 1
    print("| set | eps | method | threads | seconds | leaves | inside | undetermined | exact area | peers | goal |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    wrong = 0
    for name, formula, box, exact, peers in SETS:
        for eps in epsilons:
            known = peers.get(eps, [])
            said = "; ".join("%s %.3g s%s" % (p, s, "" if u is None else ", %.3g" % u) for p, s, u in known) or "-"
            for method in ("bisection", "separator"):
                for threads in sorted({1, cores}):
                    r = pave(bench, formula, box, eps, method, threads, runs)
                    # Guaranteed: the inside leaves hold no point outside, the others hold the rest.
                    holds = r["inside"] <= exact * (1 + 1e-12) and exact <= (r["inside"] + r["undetermined"]) * (1 + 1e-12)
                    wrong += not holds
                    print("| %s | %s | %s | %d | %.4f | %d | %.5f | %.5f | %.5f%s | %s | %s |" % (
                        name, eps, method, threads, r["seconds"], r["leaves"], r["inside"], r["undetermined"], exact,
                        "" if holds else " (not within!)", said, goal(known, method, r) if known else "-"))
    if wrong:
        sys.exit("%d runs whose areas do not bracket the exact area" % wrong)


if __name__ == "__main__":
    main()
