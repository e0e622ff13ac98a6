#!/usr/bin/env python3
"""Separator paving against bisection, on one thread and on all of them.

Runs build/bench/methods_bench (one paving by the programs' own path, each leaf counted,
nothing painted) once per set, epsilon, method and thread count, best of --runs, and
prints Markdown tables: time, undetermined area, leaves and peak resident set for each
case on one thread and on all the cores; then the speed-up curve of one case over 1 to
the machine's cores.

    bench/pave-methods.py [BUILD_DIR] [--runs N] [--eps E ...] [--curve-eps E]
"""

import argparse
import os
import re
import subprocess

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SETS = [
    ("ring", "1 <= x^2 + y^2 + x*y <= 2", "-3,3,-3,3"),
    ("lemniscate", "(x^2 + y^2)^2 <= 2*(x^2 - y^2)", "-2,2,-1,1"),
    ("sine or disc", "y <= sin(3*x) or x^2 + y^2 <= 1", "-3,3,-3,3"),
]
LINE = re.compile(r"leaves (\d+) .* area_undetermined (\S+) seconds (\S+) peak_rss_kib (\d+)")


def pave(bench, formula, box, eps, method, threads, runs):
    best = None
    for _ in range(runs):
        out = subprocess.run([bench, "--set", formula, "--box=" + box, "--eps", eps, "--method", method,
                              "--threads", str(threads)], capture_output=True, text=True, check=True).stdout
        leaves, area, seconds, rss = LINE.search(out).groups()
        run = dict(leaves=int(leaves), area=float(area), seconds=float(seconds), rss=int(rss) / 1024)
        if best is None or run["seconds"] < best["seconds"]:
            best = run
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", nargs="?", default=os.path.join(ROOT, "build"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--eps", nargs="+", default=["1e-2", "1e-3", "1e-4"])
    parser.add_argument("--curve-eps", default="1e-4")
    args = parser.parse_args()
    bench = os.path.join(args.build, "bench", "methods_bench")
    cores = os.cpu_count()
    with open("/proc/loadavg") as f:
        load = f.read().split()[0]
    print(f"{cores} cores, load average {load} at the start, best of {args.runs} runs\n")

    print(f"| set | eps | method | leaves | undetermined area | 1 thread | {cores} threads | speed-up "
          f"| peak RSS, 1 / {cores} threads |")
    print("|---|---|---|---:|---:|---:|---:|---:|---:|")
    for name, formula, box in SETS:
        for eps in args.eps:
            for method in ("bisection", "separator"):
                one = pave(bench, formula, box, eps, method, 1, args.runs)
                many = pave(bench, formula, box, eps, method, cores, args.runs)
                assert (one["leaves"], one["area"]) == (many["leaves"], many["area"]), "threads changed the paving"
                print(f"| {name} | {eps} | {method} | {one['leaves']} | {one['area']:.4g} "
                      f"| {one['seconds'] * 1000:.1f} ms | {many['seconds'] * 1000:.1f} ms "
                      f"| {one['seconds'] / many['seconds']:.1f} | {one['rss']:.1f} / {many['rss']:.1f} MiB |")

    name, formula, box = SETS[0]
    print(f"\nSpeed-up, {name} by separator at {args.curve_eps}:\n")
    print("| threads | time | speed-up | of perfect |")
    print("|---:|---:|---:|---:|")
    base = None
    for threads in range(1, cores + 1):
        t = pave(bench, formula, box, args.curve_eps, "separator", threads, args.runs)["seconds"]
        base = base or t
        print(f"| {threads} | {t * 1000:.0f} ms | {base / t:.2f} | {base / t / threads:.0%} |")
    with open("/proc/loadavg") as f:
        print(f"\nload average {f.read().split()[0]} at the end")


if __name__ == "__main__":
    main()
