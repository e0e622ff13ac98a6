#!/usr/bin/env python3
"""Separator paving against bisection, on one thread and on all of them.

Runs BUILD_DIR/bench/methods_bench (one paving by the programs' own path, each leaf counted,
nothing painted) once per set, epsilon, method and thread count, best of --runs, and
prints Markdown tables: time, undetermined area, leaves and peak resident set for each
case on one thread and on all the cores; then the speed-up curve of one case over 1 to
the machine's cores.

With --speedup, only the speed-up of the ring by separator at 1e-4 and 1e-5 and by
bisection at 1e-5 on --threads threads, pinned to --cpus (a thread count above their
number runs on all the cores), beside what the machine gave at the same time: as many
one-thread pavings of the ring by separator at 1e-4 side by side, each on a core of its
own, the slowest of them against one alone. On a shared machine that is the speed-up a
perfect paver could have shown.

    bench/pave-methods.py [BUILD_DIR] [--runs N] [--eps E ...] [--curve-eps E]
    bench/pave-methods.py [BUILD_DIR] --speedup [--runs N] [--threads 1,2,...] [--cpus 2-13]

BUILD_DIR: a tree with the benchmarks (default: build-bench, build-release or build, the
first that has bench/methods_bench); docs/performance.md shows the command that builds it.
"""

import argparse
import os
import re
import subprocess

import benchlib

SETS = [
    ("ring", "1 <= x^2 + y^2 + x*y <= 2", "-3,3,-3,3"),
    ("lemniscate", "(x^2 + y^2)^2 <= 2*(x^2 - y^2)", "-2,2,-1,1"),
    ("sine or disc", "y <= sin(3*x) or x^2 + y^2 <= 1", "-3,3,-3,3"),
]
LINE = re.compile(r"leaves (\d+) .* area_undetermined (\S+) seconds (\S+) peak_rss_kib (\d+)")


def command(bench, formula, box, eps, method, threads, cpus=None):
    pin = ["taskset", "-c", cpus] if cpus else []
    return pin + [bench, "--set", formula, "--box=" + box, "--eps", eps, "--method", method, "--threads", str(threads)]


def parse(out):
    leaves, area, seconds, rss = LINE.search(out).groups()
    return dict(leaves=int(leaves), area=float(area), seconds=float(seconds), rss=int(rss) / 1024)


def pave(bench, formula, box, eps, method, threads, runs, cpus=None):
    best = None
    for _ in range(runs):
        out = subprocess.run(command(bench, formula, box, eps, method, threads, cpus), capture_output=True,
                             text=True, check=True).stdout
        run = parse(out)
        if best is None or run["seconds"] < best["seconds"]:
            best = run
    return best


def cpu_list(listed):
    """The CPU numbers of a list such as 2-13,15, as taskset takes it."""
    cpus = []
    for item in listed.split(","):
        lo, _, hi = item.partition("-")
        cpus += range(int(lo), int(hi or lo) + 1)
    return cpus


def side_by_side(bench, formula, box, eps, cpus, runs):
    """The slowest of len(cpus) one-thread separator pavings started together, each pinned
    to its cpu (None: not pinned), best of runs."""
    best = None
    for _ in range(runs):
        procs = [subprocess.Popen(command(bench, formula, box, eps, "separator", 1, None if c is None else str(c)),
                                  stdout=subprocess.PIPE, text=True) for c in cpus]
        slowest = max(parse(p.communicate()[0])["seconds"] for p in procs)
        best = slowest if best is None else min(best, slowest)
    return best


def speedup(bench, runs, threads, cpus):
    name, formula, box = SETS[0]
    cases = [("separator", "1e-4"), ("separator", "1e-5"), ("bisection", "1e-5")]
    if benchlib.TINY:
        cases = [("separator", "1e-2"), ("bisection", "1e-2")]
    pinned = cpu_list(cpus)
    machine_eps = "1e-2" if benchlib.TINY else "1e-4"
    print("| threads | " + " | ".join(f"{name}, {m}, {e}" for m, e in cases) + " | the machine |")
    print("|---:|" + "---:|" * (len(cases) + 1))
    base = {}
    for t in threads:
        pin = cpus if t <= len(pinned) else None
        row = [f"{t}"]
        for method, eps in cases:
            s = pave(bench, formula, box, eps, method, t, runs, pin)["seconds"]
            base.setdefault((method, eps), s)
            row.append(f"{s * 1000:.0f} ms, {base[(method, eps)] / s:.2f}")
        alone = base.setdefault("alone", side_by_side(bench, formula, box, machine_eps, pinned[:1], runs))
        together = side_by_side(bench, formula, box, machine_eps, pinned[:t] if t <= len(pinned) else [None] * t, runs)
        row.append(f"{t * alone / together:.2f}")
        print("| " + " | ".join(row) + " |", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", nargs="?")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--eps", nargs="+", default=["1e-2", "1e-3", "1e-4"])
    parser.add_argument("--curve-eps", default="1e-4")
    parser.add_argument("--speedup", action="store_true")
    parser.add_argument("--threads", default="1,2,4,8,12,15")
    parser.add_argument("--cpus", default="2-13")
    args = parser.parse_args()
    bench = os.path.join(benchlib.build_dir(args.build, "bench/methods_bench"), "bench", "methods_bench")
    cores = os.cpu_count()
    if benchlib.TINY:
        args.runs, args.eps, args.curve_eps, args.threads, args.cpus = 1, args.eps[:1], "1e-2", "1,2", "0"
        cores = min(cores, 2)
    with open("/proc/loadavg") as f:
        load = f.read().split()[0]
    print(f"{cores} cores, load average {load} at the start, best of {args.runs} runs\n")
    if args.speedup:
        speedup(bench, args.runs, [int(t) for t in args.threads.split(",")], args.cpus)
        with open("/proc/loadavg") as f:
            print(f"\nload average {f.read().split()[0]} at the end")
        return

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
