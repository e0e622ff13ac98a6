#!/usr/bin/env python3
"""The Windows executable and its release as built: one PE32 for i386, GUI subsystem,
importing only system DLLs; the MAINICON icon group with kAppIcon's 16 x 16 and
32 x 32 pictures at 4 bits per pixel; the application manifest (DPI awareness,
supported systems, common controls 6); the version resource with the project's
version; and the release zip with the executable, a README for Windows users (plain
text, CRLF, UTF-8 with a byte-order mark) and the licence.

    exe_test.py SIVIA_EXE OBJDUMP MAKE_ICON VERSION
"""

import os
import re
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))

from testkit import CONVERT, first_difference  # noqa: E402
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


def icon_rgb(make_icon, option):
    with tempfile.TemporaryDirectory(prefix='sivia-icon-') as tmp:
        path = os.path.join(tmp, 'want.rgb')
        run([make_icon, option, path])
        with open(path, 'rb') as f:
            return f.read()


def decode_icon_image(image):
    """(size, bits per pixel, RGB bytes rows top to bottom) of one 4-bit icon image: a
    BITMAPINFOHEADER, 16 palette entries, the colour rows bottom up, then the mask."""
    _, w, h2, _, bits = struct.unpack_from('<IiiHH', image, 0)
    assert h2 == 2 * w and bits == 4, 'icon image %dx%d/2 of %d bits, want square, 4 bits' % (w, h2, bits)
    palette = [image[40 + 4 * i:40 + 4 * i + 3][::-1] for i in range(16)]  # B, G, R -> R, G, B
    row = (w // 2 + 3) // 4 * 4
    rows = []
    for y in range(w):
        data = image[40 + 64 + y * row:40 + 64 + y * row + w // 2]
        rows.append(b''.join(palette[b >> 4] + palette[b & 15] for b in data))
    return w, bits, b''.join(reversed(rows))


def check_icon(exe, make_icon):
    listing = run(['wrestool', '-l', exe]).decode()
    groups = re.findall(r"--type=14 --name='?([^' ]+)'?", listing)
    icons = re.findall(r'--type=3 --name=(\d+)', listing)
    assert groups == ['MAINICON'], 'icon groups %s, want MAINICON alone:\n%s' % (groups, listing)

    group = run(['wrestool', '-x', '--raw', '--type=14', '--name=MAINICON', exe])
    reserved, kind, count = struct.unpack_from('<HHH', group, 0)
    assert (reserved, kind) == (0, 1), 'not an icon group'
    entries = [struct.unpack_from('<BBBBHHIH', group, 6 + 14 * i) for i in range(count)]
    sizes = sorted((e[0], e[5]) for e in entries)
    assert sizes == [(16, 4), (32, 4)], 'icon group holds %s (size, bits), want 16x16 and 32x32 of 4 bits' % sizes
    assert sorted(icons) == sorted(str(e[7]) for e in entries), 'icon images %s, the group names %s' % (
        icons, [e[7] for e in entries])

    want = {16: icon_rgb(make_icon, '--rgb-small'), 32: icon_rgb(make_icon, '--rgb')}
    for e in entries:
        image = run(['wrestool', '-x', '--raw', '--type=3', '--name=%d' % e[7], exe])
        size, _, got = decode_icon_image(image)
        assert size == e[0], 'icon image %d is %dx%d, its group entry says %d' % (e[7], size, size, e[0])
        diff = first_difference(got, want[size], size)
        assert diff is None, 'the %dx%d icon in the executable is not kAppIcon\'s: %s' % (size, size, diff)
    # And as a whole icon file, read by another decoder: the 32 x 32 one, unchanged.
    ico = run(['wrestool', '-x', '--type=14', '--name=MAINICON', exe])
    got = run([CONVERT, 'ico:-[1]', '-alpha', 'off', '-depth', '8', 'rgb:-'], input=ico)
    diff = first_difference(got, want[32], 32)
    assert diff is None, 'the 32x32 icon read by ImageMagick is not kAppIcon\'s: %s' % diff
    print('   MAINICON: 16x16 and 32x32, 4 bits per pixel, kAppIcon\'s pictures')


NS = {'asm1': 'urn:schemas-microsoft-com:asm.v1', 'asm3': 'urn:schemas-microsoft-com:asm.v3',
      'compat': 'urn:schemas-microsoft-com:compatibility.v1',
      'ws2005': 'http://schemas.microsoft.com/SMI/2005/WindowsSettings',
      'ws2016': 'http://schemas.microsoft.com/SMI/2016/WindowsSettings'}
SUPPORTED_OS = {'{e2011457-1546-43c5-a5fe-008deee3d3f0}', '{35138b9a-5d96-4fbd-8e2d-a2440225f93a}',
                '{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}', '{1f676c76-80e1-4239-95bb-83d0f6d0da78}',
                '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}'}  # Vista, 7, 8, 8.1, 10 and 11


def check_manifest(exe, version):
    listing = run(['wrestool', '-l', exe]).decode()
    assert re.search(r'--type=24 --name=1 ', listing), 'no manifest (RT_MANIFEST 1):\n' + listing
    root = ET.fromstring(run(['wrestool', '-x', '--raw', '--type=24', '--name=1', exe]))
    identity = root.find('asm1:assemblyIdentity', NS)
    assert identity is not None and identity.get('version') == version_quad(version), \
        'manifest identity %s, want version %s' % (identity.attrib if identity is not None else None,
                                                   version_quad(version))
    settings = root.find('asm3:application/asm3:windowsSettings', NS)
    assert settings is not None, 'the manifest has no windowsSettings'
    awareness = settings.findtext('ws2016:dpiAwareness', '', NS)
    assert [a.strip() for a in awareness.split(',')] == ['PerMonitorV2', 'PerMonitor'], \
        'dpiAwareness %r, want "PerMonitorV2, PerMonitor"' % awareness
    aware = settings.findtext('ws2005:dpiAware', '', NS).strip()
    assert aware == 'true/pm', 'dpiAware %r, want true/pm (per monitor, else system)' % aware
    oses = {e.get('Id') for e in root.findall('compat:compatibility/compat:application/compat:supportedOS', NS)}
    assert oses == SUPPORTED_OS, 'supportedOS %s, want Vista to 11: %s' % (sorted(oses), sorted(SUPPORTED_OS))
    deps = [e.attrib for e in root.findall('asm1:dependency/asm1:dependentAssembly/asm1:assemblyIdentity', NS)]
    assert any(d.get('name') == 'Microsoft.Windows.Common-Controls' and d.get('version') == '6.0.0.0'
               for d in deps), 'no dependency on the common controls 6: %s' % deps
    print('   manifest: per-monitor v2 / per-monitor / system DPI awareness, Vista to 11, common controls 6')


def version_quad(version):
    parts = [int(p) for p in version.split('.')]
    return '.'.join(str(p) for p in parts + [0] * (4 - len(parts)))


def version_nodes(data, offset=0, end=None):
    """The VS_VERSIONINFO tree: [(key, value bytes, children)] from offset to end."""
    end = len(data) if end is None else end
    nodes = []
    while offset + 6 <= end:
        length, value_length, kind = struct.unpack_from('<HHH', data, offset)
        if length == 0:
            break
        k = offset + 6
        key_end = k
        while data[key_end:key_end + 2] != b'\0\0':
            key_end += 2
        key = data[k:key_end].decode('utf-16-le')
        v = (key_end + 2 + 3) // 4 * 4
        value_bytes = value_length * 2 if kind == 1 else value_length
        value = data[v:v + value_bytes]
        children = version_nodes(data, (v + value_bytes + 3) // 4 * 4, offset + length)
        nodes.append((key, value, children))
        offset = (offset + length + 3) // 4 * 4
    return nodes


def check_version(exe, version):
    data = run(['wrestool', '-x', '--raw', '--type=16', '--name=1', exe])
    [(key, fixed, children)] = version_nodes(data)
    assert key == 'VS_VERSION_INFO', 'version resource %r' % key
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from('<6I', fixed, 0)
    assert signature == 0xFEEF04BD, 'no VS_FIXEDFILEINFO'
    quad = lambda ms, ls: '%d.%d.%d.%d' % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    assert quad(file_ms, file_ls) == quad(product_ms, product_ls) == version_quad(version), \
        'file version %s, product version %s, want %s' % (quad(file_ms, file_ls), quad(product_ms, product_ls),
                                                         version_quad(version))
    tables = [c for k, _, cs in children if k == 'StringFileInfo' for c in cs]
    assert tables, 'no StringFileInfo'
    strings = {k: v.decode('utf-16-le').rstrip('\0') for k, v, _ in tables[0][2]}
    want = {'ProductName': 'Sivia', 'FileVersion': version, 'ProductVersion': version,
            'OriginalFilename': 'sivia.exe'}
    got = {k: strings.get(k) for k in want}
    assert got == want, 'version strings %s, want %s' % (got, want)
    assert strings.get('FileDescription'), 'no FileDescription'
    print('   version %s: %s, "%s"' % (version, strings['ProductName'], strings['FileDescription']))


def windows_text(path, version):
    """A text file of the source as the zip holds it: @PROJECT_VERSION@ filled in, CRLF."""
    with open(path, 'rb') as f:
        text = f.read().replace(b'@PROJECT_VERSION@', version.encode())
    return text.replace(b'\r\n', b'\n').replace(b'\n', b'\r\n')


def check_windows_readme(data, version):
    """The zip's README.txt: plain text for Windows users, not the project's README."""
    assert data.startswith(b'\xef\xbb\xbf'), 'README.txt has no UTF-8 byte-order mark'
    text = data[3:].decode('utf-8')
    assert '\n' not in text.replace('\r\n', ''), 'README.txt has a line end other than CRLF'
    assert text.endswith('\r\n'), 'README.txt does not end its last line'
    assert text.startswith('sivia %s for Windows\r\n' % version), 'README.txt does not name the version'
    for needed in ('sivia.exe', 'LICENSE.txt', 'left click', 'MIT licence', '≤'):
        assert needed in text, 'README.txt does not say %r' % needed
    # Nothing that belongs to the source tree's README: Markdown, Linux commands, the
    # picture and the renderer, which the zip does not hold.
    for line in text.split('\r\n'):
        for foreign in ('```', '](', '![', 'apt-get', 'cmake', 'sivia-render', '.png', '`'):
            assert foreign not in line, 'README.txt has %r: %s' % (foreign, line)


def check_zip(exe, version):
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')
    name = 'sivia-%s-win32' % version
    path = os.path.join(os.path.dirname(exe), name + '.zip')
    assert os.path.exists(path), 'no %s (cmake --build BUILD --target package)' % path
    with zipfile.ZipFile(path) as z:
        files = sorted(i.filename for i in z.infolist() if not i.is_dir())
        want = sorted(name + '/' + f for f in ('sivia.exe', 'README.txt', 'LICENSE.txt'))
        assert files == want, '%s holds %s, want %s' % (os.path.basename(path), files, want)
        with open(exe, 'rb') as f:
            assert z.read(name + '/sivia.exe') == f.read(), 'the zip\'s sivia.exe is not the one built'
        readme = z.read(name + '/README.txt')
        check_windows_readme(readme, version)
        assert readme == b'\xef\xbb\xbf' + windows_text(os.path.join(root, 'packaging', 'README-windows.txt'), version), \
            'README.txt is not packaging/README-windows.txt as Windows text'
        assert z.read(name + '/LICENSE.txt') == windows_text(os.path.join(root, 'LICENSE'), version), \
            'LICENSE.txt is not LICENSE with Windows line ends'
    print('   %s: %s' % (os.path.basename(path), ', '.join(files)))


def main(exe, objdump, make_icon, version):
    print('-- the executable', flush=True)
    check_pe(exe, objdump)
    print('-- its icon resource', flush=True)
    check_icon(exe, make_icon)
    print('-- its manifest and version resource', flush=True)
    check_manifest(exe, version)
    check_version(exe, version)
    print('-- the release zip', flush=True)
    check_zip(exe, version)
    print('ok')


if __name__ == '__main__':
    run_script(main, __doc__, 4)
