#!/usr/bin/env python3
"""The Windows executable as built: PE32 for i386, GUI subsystem, importing only
system DLLs, and carrying the MAINICON icon, one 32 x 32 image of 4 bits per pixel
whose picture is kAppIcon's.

    exe_test.py SIVIA_EXE OBJDUMP MAKE_ICON
"""

import os
import re
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'e2e'))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from xsession import CONVERT, first_difference  # noqa: E402
from wine import run_script  # noqa: E402

# DLLs every 32-bit Windows has.
SYSTEM_DLLS = {'kernel32.dll', 'user32.dll', 'gdi32.dll', 'msvcrt.dll', 'advapi32.dll', 'shell32.dll',
               'ole32.dll', 'comctl32.dll', 'comdlg32.dll', 'ws2_32.dll'}


def run(args, **kw):
    res = subprocess.run(args, capture_output=True, timeout=60, **kw)
    if res.returncode != 0:
        raise AssertionError('%s failed (%d): %s' % (' '.join(args), res.returncode,
                                                     res.stderr.decode(errors='replace').strip()))
    return res.stdout


def check_pe(exe, objdump):
    headers = run([objdump, '-p', exe]).decode()
    assert 'file format pei-i386' in headers, 'not a PE image for i386'
    assert re.search(r'^Magic\s+010b\s', headers, re.M), 'not PE32 (optional header magic 0x10b)'
    assert re.search(r'^Subsystem\s+00000002\s', headers, re.M), 'not the Windows GUI subsystem'
    dlls = {d.lower() for d in re.findall(r'DLL Name:\s*(\S+)', headers)}
    assert dlls, 'no imported DLLs found'
    assert dlls <= SYSTEM_DLLS, 'imports DLLs that Windows does not ship: %s' % sorted(dlls - SYSTEM_DLLS)
    print('   PE32 i386, GUI; imports', ', '.join(sorted(dlls)))


def check_icon(exe, make_icon):
    listing = run(['wrestool', '-l', exe]).decode()
    groups = re.findall(r"--type=14 --name='?([^' ]+)'?", listing)
    icons = re.findall(r'--type=3 ', listing)
    assert groups == ['MAINICON'], 'icon groups %s, want MAINICON alone:\n%s' % (groups, listing)
    assert len(icons) == 1, '%d icon images, want one:\n%s' % (len(icons), listing)

    ico = run(['wrestool', '-x', '--type=14', '--name=MAINICON', exe])
    reserved, kind, count = struct.unpack_from('<HHH', ico, 0)
    assert (reserved, kind, count) == (0, 1, 1), 'icon directory %s, want one icon image' % ((reserved, kind, count),)
    width, height, colours, _, planes, bits, size, offset = struct.unpack_from('<BBBBHHII', ico, 6)
    assert (width, height, bits) == (32, 32, 4), 'icon entry %dx%d, %d bits, want 32x32, 4 bits' % (
        width, height, bits)
    _, bw, bh, _, bbits = struct.unpack_from('<IiiHH', ico, offset)
    assert (bw, bh, bbits) == (32, 64, 4), 'icon bitmap %dx%d/2, %d bits, want 32x32, 4 bits' % (bw, bh, bbits)

    with tempfile.TemporaryDirectory(prefix='sivia-icon-') as tmp:
        want_path = os.path.join(tmp, 'want.rgb')
        run([make_icon, '--rgb', want_path])
        with open(want_path, 'rb') as f:
            want = f.read()
    got = run([CONVERT, 'ico:-', '-alpha', 'off', '-depth', '8', 'rgb:-'], input=ico)
    diff = first_difference(got, want, 32)
    assert diff is None, 'the icon in the executable is not kAppIcon: %s' % diff
    print('   MAINICON: 32x32, 4 bits per pixel, kAppIcon\'s picture')


def main(exe, objdump, make_icon):
    print('-- the executable', flush=True)
    check_pe(exe, objdump)
    print('-- its icon resource', flush=True)
    check_icon(exe, make_icon)
    print('ok')


if __name__ == '__main__':
    run_script(main, __doc__, 3)
