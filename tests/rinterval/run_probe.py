"""Runs the interval probe of one target on the checker's cases and checks its results
against MPFR; with a second probe (the native one), also that both give the same bits.

    run_probe.py MPFR_CHECK native|wasm|win32 PROBE [NATIVE_PROBE]

wasm runs the module with node (SIVIA_NODE, else node); win32 runs the executable with
32-bit Wine in a fresh prefix, offline and silent.
"""

import os
import shutil
import subprocess
import sys
import tempfile


def run_probe(target, probe, cases, results, workdir):
    env = dict(os.environ)
    if target == 'native':
        cmd = [probe]
    elif target == 'wasm':
        cmd = [os.environ.get('SIVIA_NODE', 'node'), '--no-warnings',
               os.path.join(os.path.dirname(os.path.abspath(__file__)), 'wasi_run.mjs'), probe]
    elif target == 'win32':
        env = {k: v for k, v in os.environ.items() if k not in ('DISPLAY', 'WAYLAND_DISPLAY')}
        env.update(WINEPREFIX=os.path.join(workdir, 'wine'), WINEARCH='win32', WINEDEBUG='-all',
                   WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d')
        cmd = ['wine', os.path.abspath(probe)]
    else:
        sys.exit('unknown target %r' % target)
    try:
        with open(cases, 'rb') as fin, open(results, 'wb') as fout:
            res = subprocess.run(cmd, stdin=fin, stdout=fout, stderr=subprocess.PIPE, env=env, timeout=240)
    finally:
        if target == 'win32':
            subprocess.run(['wineserver', '-k'], env=env, capture_output=True, timeout=60)
    if res.returncode == 77:  # a probe built for instructions this processor lacks
        print('skipped: %s does not run on this processor' % probe)
        sys.exit(77)
    if res.returncode != 0:
        sys.exit('FAIL: %s exited with %d: %s' % (' '.join(cmd), res.returncode,
                                                   res.stderr.decode(errors='replace')[-2000:]))
    with open(results, 'rb') as f:  # Windows' text mode writes CR LF
        data = f.read().replace(b'\r\n', b'\n')
    with open(results, 'wb') as f:
        f.write(data)
    return data


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    check, target, probe = sys.argv[1:4]
    workdir = tempfile.mkdtemp(prefix='sivia-rinterval-')
    try:
        cases = os.path.join(workdir, 'cases.txt')
        with open(cases, 'wb') as f:
            subprocess.run([check, 'cases'], stdout=f, check=True)
        results = os.path.join(workdir, 'results.txt')
        data = run_probe(target, probe, cases, results, workdir)
        res = subprocess.run([check, 'check', cases, results], capture_output=True, text=True)
        print(res.stdout, end='')
        print(res.stderr, end='', file=sys.stderr)
        if res.returncode != 0:
            sys.exit('FAIL: results outside the exact values (above)')
        if len(sys.argv) == 5:
            native = run_probe('native', sys.argv[4], cases, os.path.join(workdir, 'native.txt'), workdir)
            if data != native:
                with open(cases) as f:
                    lines = f.read().splitlines()
                for i, (a, b) in enumerate(zip(data.splitlines(), native.splitlines())):
                    if a != b:
                        sys.exit('FAIL: %s and native differ first at case %d (%s): %s vs %s'
                                 % (target, i + 1, lines[i], a.decode(), b.decode()))
                sys.exit('FAIL: %s and native give different numbers of results' % target)
            print('%s results equal the native ones bit for bit' % target)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == '__main__':
    main()
