"""What the bench scripts share: where to find the programs they time, and the tiny
workload that checks that a script runs at all.

A script's BUILD_DIR argument names the tree to take programs from. Without it, the first
of the trees the docs build that holds what the script needs: build-bench (docs/performance.md),
build-release (the README's build), build (./scripts/test).
"""

import os
import select
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TREES = ('build-bench', 'build-release', 'build')

# SIVIA_BENCH_TINY=1 makes every script run the smallest workload that still goes through
# all of its steps (one run, the largest epsilon): a check that the command works, not a
# measurement.
TINY = os.environ.get('SIVIA_BENCH_TINY', '') not in ('', '0')


def build_dir(given, *needs):
    """The tree to take the programs `needs` (paths inside a tree) from: `given` if set,
    else the first of TREES under the source that holds them all. Exits with a message
    naming the command that builds them when there is none."""
    if given:
        missing = [n for n in needs if not os.path.exists(os.path.join(given, n))]
        if missing:
            sys.exit('%s not found in %s: build it first (docs/performance.md says how)' % (missing[0], given))
        return given
    for tree in TREES:
        path = os.path.join(ROOT, tree)
        if all(os.path.exists(os.path.join(path, n)) for n in needs):
            return path
    sys.exit('%s not found in %s: build it first, e.g. with\n'
             '  cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build-bench'
             % (needs[0], ', '.join(TREES)))


def damage_times(d, wid, quiet, timeout):
    """Arrival times of the X DAMAGE events on window wid (d a python-xlib display with
    the extension's events selected) until `quiet` seconds pass without one, or `timeout`."""
    times, last = [], time.monotonic()
    deadline = last + timeout
    while True:
        now = time.monotonic()
        if now - last >= quiet or now >= deadline:
            return times
        while d.pending_events():
            e = d.next_event()
            if e.type == d.extension_event.DamageNotify and e.drawable.id == wid:
                last = time.monotonic()
                times.append(last)
        select.select([d.fileno()], [], [], min(quiet - (now - last), deadline - now, 0.05))
