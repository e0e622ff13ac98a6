#!/usr/bin/env python3
"""The figures of docs/performance.md, measured afresh, each table with the command that gives it.

Runs the headless benchmarks of a build tree (the interval operations, one box classified,
the paving against the built-in ring path, the paving and the click against their floors,
memory as epsilon shrinks, separator against bisection, the six sets the peer libraries were
measured on, the quantified sets, the tables of measurements) and prints them as Markdown. With
--write FILE the text between the lines `<!-- report:begin -->` and `<!-- report:end -->`
of FILE is replaced by it, so that a release refreshes its tables in one run.

    bench/report.py [BUILD_DIR] [--write docs/performance.md]

BUILD_DIR: a tree with the benchmarks (default: build-bench, build-release or build, the
first that has them); docs/performance.md shows the command that builds it. The window,
Wine and browser latencies need a display and are measured by their own scripts
(docs/performance.md).
"""

import argparse
import json
import os
import platform
import re
import subprocess
import sys
import time

import benchlib

BEGIN, END = '<!-- report:begin -->', '<!-- report:end -->'
BENCHES = ('bench/rinterval_bench', 'bench/set_bench', 'bench/pave_bench', 'bench/sivia_bench')


def shown(build, argv):
    """argv as a reader types it from the source folder."""
    rel = os.path.relpath(build, benchlib.ROOT)
    return ' '.join(a.replace(build, rel) if a.startswith(build) else a for a in argv)


def benchmark(build, name, *flags):
    """(the command as shown, {benchmark name: its JSON entry}) of one Google Benchmark run;
    with repetitions, the medians."""
    argv = [os.path.join(build, 'bench', name), *flags]
    if benchlib.TINY:
        argv = [argv[0], '--benchmark_min_time=0.01']
    out = subprocess.run(argv + ['--benchmark_format=json'], capture_output=True, text=True, check=True).stdout
    entries = {}
    for b in json.loads(out)['benchmarks']:
        if b.get('aggregate_name', 'median') == 'median':
            entries[b.get('run_name', b['name'])] = b
    return shown(build, argv), entries


def ns(entry):
    scale = {'ns': 1, 'us': 1e3, 'ms': 1e6, 's': 1e9}[entry['time_unit']]
    return entry['real_time'] * scale


def duration(seconds):
    for unit, scale in (('s', 1), ('ms', 1e-3), ('µs', 1e-6), ('ns', 1e-9)):
        if seconds >= scale or unit == 'ns':
            return '%.3g %s' % (seconds / scale, unit)


def operations(build):
    command, b = benchmark(build, 'rinterval_bench', '--benchmark_repetitions=3',
                           '--benchmark_report_aggregates_only=true')
    rows = [(name, duration(ns(b[name]) * 1e-9)) for name in b if name not in ('RingPaving', 'RingPavingNearest')]
    return 'One outward-rounded interval operation, time per call', command, ('operation', 'time'), rows


def classify(build):
    command, b = benchmark(build, 'set_bench', '--benchmark_repetitions=5', '--benchmark_report_aggregates_only=true')
    rows = [(name, duration(1 / e['items_per_second'])) for name, e in b.items() if 'items_per_second' in e]
    return 'One box classified, over the boxes the default paving tests', command, ('test', 'time per box'), rows


def general_path(build):
    command, b = benchmark(build, 'pave_bench', '--benchmark_min_time=0.5')
    rows = [(name.replace('/real_time', ''), '%.2f×' % e['ratio'] if 'ratio' in e else
             '%s, %.3g million leaves/s' % (duration(ns(e) * 1e-9), e['leaves/s'] / 1e6) if 'leaves/s' in e else
             duration(ns(e) * 1e-9)) for name, e in b.items()]
    return ('The paving of the ring: the built-in path, the general paver with the ring\'s own test, and the '
            'ring as a set (Ratio: back to back against the built-in path; Leaves: paving alone, on every core)',
            command, ('benchmark', 'figure'), rows)


def floors(build):
    argv = [os.path.join(build, 'bench', 'sivia_bench'), '--benchmark_repetitions=10',
            '--benchmark_enable_random_interleaving=true']
    if benchlib.TINY:
        argv = [argv[0], '--benchmark_min_time=0.01']
    out = subprocess.run(argv, capture_output=True, text=True, check=True).stdout
    summary = out[out.index('ratios, from'):] if 'ratios, from' in out else out
    return 'The paving and the click against their floors', shown(build, argv), None, summary.rstrip()


def script(build, title, name, *args):
    argv = [sys.executable, os.path.join(benchlib.ROOT, 'bench', name), build, *args]
    out = subprocess.run(argv, capture_output=True, text=True, check=True).stdout
    return title, ' '.join(['python3', 'bench/' + name, os.path.relpath(build, benchlib.ROOT), *args]), None, out.rstrip()


def markdown(section):
    title, command, header, rows = section
    text = ['### %s' % title, '', '`%s`' % command, '']
    if header is None:
        body = rows if rows.lstrip().startswith('|') else '```\n%s\n```' % rows
        text.append(body)
    else:
        text.append('| %s |' % ' | '.join(header))
        text.append('|---|' + '---:|' * (len(header) - 1))
        text += ['| %s |' % ' | '.join(row) for row in rows]
    return '\n'.join(text) + '\n'


def write_between(path, text):
    with open(path, encoding='utf-8') as f:
        page = f.read()
    pattern = re.compile(re.escape(BEGIN) + '.*?' + re.escape(END), re.S)
    if not pattern.search(page):
        sys.exit('%s has no %s ... %s lines to replace' % (path, BEGIN, END))
    page = pattern.sub(lambda _: BEGIN + '\n' + text + END, page)
    with open(path, 'w', encoding='utf-8') as f:
        f.write(page)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('build', nargs='?')
    parser.add_argument('--write', metavar='FILE', help='replace the report between the markers of FILE')
    args = parser.parse_args()
    build = os.path.abspath(benchlib.build_dir(args.build, *BENCHES))

    with open('/proc/loadavg') as f:
        load = f.read().split()[0]
    head = ('Measured by `bench/report.py` on %s, %d cores, %s, load average %s at the start.\n'
            % (time.strftime('%Y-%m-%d'), os.cpu_count(), platform.machine(), load))
    sections = [operations(build), classify(build), general_path(build), floors(build),
                script(build, 'Leaves, time and peak memory as epsilon shrinks, on one thread',
                       'pave-scale.py', '--runs', '3', '--no-csv', '--threads', '1'),
                script(build, 'The same on every core', 'pave-scale.py', '--runs', '3', '--no-csv'),
                script(build, 'Separator against bisection, one thread and every core',
                       'pave-methods.py', '--runs', '5'),
                script(build, 'Against the peer libraries, one core (their figures as measured side by side)',
                       'peers.py', '--runs', '5'),
                script(build, 'Quantified sets: the three known answers against their exact areas and the peers',
                       'quantifiers.py', '--runs', '3'),
                script(build, 'Tables of measurements: the cost against the rows, and the ten-row estimate',
                       'pave-rows.py')]
    text = head + '\n' + '\n'.join(markdown(s) for s in sections)
    if args.write:
        write_between(args.write, text)
    else:
        print(text, end='')


if __name__ == '__main__':
    main()
