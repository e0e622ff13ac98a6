#!/usr/bin/env python3
"""The Python module against the program on the same pavings.

For each case, best of --runs: sivia-render's own time for its click ("painted in", at
--size 1x1 so that painting costs next to nothing), the programs' paving alone with each
leaf only counted (build/bench/methods_bench), and sivia.pave() in a fresh interpreter,
which keeps every leaf in its arrays (33 bytes a leaf), with the peak resident set of each
process. Then how long a KeyboardInterrupt takes to stop a long paving, from the signal
to the exception, over --runs tries. Prints Markdown tables.

    bench/library-pave.py [BUILD_DIR] [--runs N] [--threads N]
"""

import argparse
import os
import re
import subprocess
import sys

import benchlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PYTHON = '/usr/bin/python3'
RING = '1 <= x^2 + y^2 + x*y <= 2'
CASES = [
    # (name, formula or None for the ring's own test, box, eps, method)
    ('ring, its own test', None, (-3, 3, -3, 3), 0.01, 'bisection'),
    ('ring by separator', RING, (-3, 3, -3, 3), 0.01, 'separator'),
    ('ring by separator', RING, (-3, 3, -3, 3), 1e-3, 'separator'),
    ('ring by separator', RING, (-3, 3, -3, 3), 1e-4, 'separator'),
    ('ring by bisection', RING, (-3, 3, -3, 3), 1e-4, 'bisection'),
    ('sine', '0 <= y <= sin(x)', (0, 6.3, -1.2, 1.2), 1e-4, 'separator'),
]

PAVE = r'''
import resource, sys, time
sys.path.insert(0, sys.argv[1])
import sivia
formula, box, eps, method, threads, runs = eval(sys.argv[2])
best = None
for _ in range(runs):
    start = time.perf_counter()
    p = sivia.pave(formula, box=box, eps=eps, method=method, threads=threads)
    t = time.perf_counter() - start
    best = t if best is None else min(best, t)
    n = len(p)
    del p
print(n, best, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
'''

INTERRUPT = r'''
import os, signal, sys, threading, time
sys.path.insert(0, sys.argv[1])
import sivia
sent = []
def send():
    sent.append(time.perf_counter())
    os.kill(os.getpid(), signal.SIGINT)
threading.Timer(0.2, send).start()
try:
    sivia.pave('sin(x*y) <= cos(x + y)', box=(-20, 20, -20, 20), eps=0.01, method='separator', threads=int(sys.argv[2]))
    print('not interrupted')
except KeyboardInterrupt:
    print(time.perf_counter() - sent[0])
'''


def options(formula, box, eps, method, threads):
    return (['--set', formula] if formula else []) + ['--box=' + ','.join(map(repr, map(float, box))),
                                                      '--eps', repr(eps), '--method', method, '--threads', str(threads)]


def time_of(command, pattern, runs):
    """Best of runs: (seconds, peak RSS in KiB) from the command's output and /usr/bin/time."""
    best = None
    for _ in range(runs):
        res = subprocess.run(['/usr/bin/time', '-f', 'rss %M'] + command, capture_output=True, text=True, check=True)
        seconds = float(re.search(pattern, res.stdout).group(1))
        rss = int(re.search(r'rss (\d+)', res.stderr).group(1))
        best = (seconds, rss) if best is None or seconds < best[0] else best
    return best


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('build', nargs='?', default=os.path.join(ROOT, 'build'))
    ap.add_argument('--runs', type=int, default=5)
    ap.add_argument('--threads', type=int, default=1)
    a = ap.parse_args()
    cases = CASES[:2] if benchlib.TINY else CASES
    if benchlib.TINY:
        a.runs = 1
    render = os.path.join(a.build, 'sivia-render')
    bench = os.path.join(a.build, 'bench', 'methods_bench')
    module = os.path.join(a.build, 'python')

    print('On %d thread(s), best of %d; times in ms, peak RSS in MiB.\n' % (a.threads, a.runs))
    print('| case | eps | leaves | sivia-render | paving alone | sivia.pave | RSS render | RSS pave |')
    print('|---|---|---|---|---|---|---|---|')
    for name, formula, box, eps, method in cases:
        opts = options(formula, box, eps, method, a.threads)
        r_ms, r_rss = time_of([render, *opts, '--size', '1x1', '--output', '/dev/null'], r'painted in (\S+) ms', a.runs)
        b_s, _ = time_of([bench, *opts], r'seconds (\S+)', a.runs)
        args = repr((formula, tuple(map(float, box)), eps, method, a.threads, a.runs))
        res = subprocess.run([PYTHON, '-c', PAVE, module, args], capture_output=True, text=True, check=True)
        n, p_s, p_rss = res.stdout.split()
        print('| %s | %g | %s | %.2f | %.2f | %.2f | %.1f | %.1f |' % (
            name, eps, n, float(r_ms), 1e3 * b_s, 1e3 * float(p_s), r_rss / 1024, int(p_rss) / 1024))

    print('\nKeyboardInterrupt on a long paving (sin(x*y) <= cos(x + y) over [-20, 20]², separator at 0.01):')
    for threads in (1, 0):
        delays = []
        for _ in range(a.runs):
            res = subprocess.run([PYTHON, '-c', INTERRUPT, module, str(threads)], capture_output=True, text=True,
                                 check=True)
            delays.append(float(res.stdout))
        print('- threads %d: from the signal to the exception %.1f ms at most, %.1f ms median, over %d tries'
              % (threads, 1e3 * max(delays), 1e3 * sorted(delays)[len(delays) // 2], len(delays)))


if __name__ == '__main__':
    sys.exit(main())
