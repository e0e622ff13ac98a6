#!/usr/bin/env python3
"""GDI under 32-bit Wine against the shared rasteriser: rect-probe.exe draws a table of
rectangles and the paving at several client sizes through the Windows backend's
GdiPainter into memory bitmaps; the Linux rect-probe draws the same through the
rasteriser. Every picture must be equal, byte for byte.

    gdi_test.py RECT_PROBE_EXE RECT_PROBE
"""

import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))

from xsession import XSession  # noqa: E402
from wine import Wine, run_script  # noqa: E402


def pictures(listing, raw):
    """[(name, width, height, pixels)] from rect-probe's listing and its file."""
    out, offset = [], 0
    for line in listing.splitlines():
        name, w, h = line.split()
        w, h = int(w), int(h)
        out.append((name, w, h, raw[offset:offset + 4 * w * h]))
        offset += 4 * w * h
    if offset != len(raw):
        raise AssertionError('the pictures take %d bytes, the file has %d' % (offset, len(raw)))
    return out


def describe(name, w, h, got, want):
    """Where the GDI picture first differs, and for a small one both pictures."""
    gp, wp = struct.unpack('<%dI' % (w * h), got), struct.unpack('<%dI' % (w * h), want)
    i = next(k for k in range(w * h) if gp[k] != wp[k])
    text = '%s (%dx%d): GDI differs first at (%d, %d): #%06x, the rasteriser has #%06x' % (
        name, w, h, i % w, i // w, gp[i], wp[i])
    if w * h <= 400:
        rows = [' '.join('%06x' % p for p in gp[y * w:(y + 1) * w]) + '  |  ' +
                ' '.join('%06x' % p for p in wp[y * w:(y + 1) * w]) for y in range(h)]
        text += '\n  GDI  |  rasteriser\n  ' + '\n  '.join(rows)
    return text


def main(probe_exe, probe):
    with tempfile.TemporaryDirectory(prefix='sivia-gdi-') as tmp:
        res = subprocess.run([probe, os.path.join(tmp, 'raster.raw')], capture_output=True, text=True, timeout=120)
        assert res.returncode == 0, 'rect-probe failed: %s' % res.stderr
        with open(os.path.join(tmp, 'raster.raw'), 'rb') as f:
            want = pictures(res.stdout, f.read())

        with XSession(wm=False) as x, Wine(x) as wine:
            proc = wine.start(probe_exe, 'gdi.raw', cwd=tmp)
            status = proc.wait(timeout=240)
            assert status == 0, 'rect-probe.exe ended with status %d: %s' % (status, wine.log())
        with open(os.path.join(tmp, 'gdi.raw'), 'rb') as f:
            got = f.read()

    names = [p[0] for p in want]
    got = pictures(''.join('%s %d %d\n' % p[:3] for p in want), got)
    failures = [describe(n, w, h, g[3], p) for (n, w, h, p), g in zip(want, got) if g[3] != p]
    for f in failures:
        print('FAIL:', f)
    print('%d of %d pictures equal: %s' % (len(names) - len(failures), len(names), ', '.join(names)))
    if failures:
        sys.exit(1)
    print('ok')


if __name__ == '__main__':
    run_script(main, __doc__, 2)
