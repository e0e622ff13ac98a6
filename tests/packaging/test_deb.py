"""The Debian package as a user gets it: built with CPack from the build tree, unpacked
with dpkg-deb into a scratch directory, its programs run from there, its dependencies
resolved by apt, and its files checked by the tools a distribution checks them with.

Needs in the environment: CMAKE and CPACK (the cmake and cpack programs), BUILD_DIR (a configured and built
tree), SOURCE_DIR, VERSION (the project's), APPSTREAM_ID and SIVIA_RENDER (the build
tree's renderer).
"""

import gzip
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET
import zlib

ENV = {k: os.environ.get(k, '')
       for k in ('CMAKE', 'CPACK', 'BUILD_DIR', 'SOURCE_DIR', 'VERSION', 'APPSTREAM_ID', 'SIVIA_RENDER')}
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
PROGRAMS = ('sivia', 'sivia-render')

EXPECTED_FILES = {
    'usr/bin/sivia', 'usr/bin/sivia-render',
    'usr/share/applications/sivia.desktop',
    'usr/share/metainfo/%s.metainfo.xml' % ENV['APPSTREAM_ID'],
    'usr/share/man/man1/sivia.1.gz', 'usr/share/man/man1/sivia-render.1.gz',
    'usr/share/doc/sivia/copyright', 'usr/share/doc/sivia/changelog.gz',
} | {'usr/share/icons/hicolor/%dx%d/apps/sivia.png' % (n, n) for n in ICON_SIZES}


def run(args, **kwargs):
    kwargs.setdefault('timeout', 300)
    return subprocess.run(args, capture_output=True, text=True, **kwargs)


def decode_png(data):
    """(width, height, rows of (r, g, b, a)) of a non-interlaced, unfiltered palette PNG."""
    assert data[:8] == b'\x89PNG\r\n\x1a\n', 'not a PNG'
    chunks, pos = {}, 8
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        chunks.setdefault(kind, b'')
        chunks[kind] += data[pos + 8:pos + 8 + length]
        pos += 12 + length
    width, height, depth, colour_type, _, _, interlace = struct.unpack('>IIBBBBB', chunks[b'IHDR'])
    assert colour_type == 3 and depth in (4, 8) and interlace == 0, 'a palette PNG of 4 or 8 bits'
    plte = chunks[b'PLTE']
    alpha = chunks.get(b'tRNS', b'')
    palette = [tuple(plte[i:i + 3]) + (alpha[i // 3] if i // 3 < len(alpha) else 255,)
               for i in range(0, len(plte), 3)]
    raw = zlib.decompress(chunks[b'IDAT'])
    stride = (width * depth + 7) // 8
    rows = []
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        assert line[0] == 0, 'rows unfiltered, as libpng writes palette images'
        indices = line[1:] if depth == 8 else [v for byte in line[1:] for v in (byte >> 4, byte & 15)]
        rows.append([palette[i] for i in indices[:width]])
    return width, height, rows


def icon_pictures(source_dir):
    """The icon's two designed pictures from the program's data, as rows of (r, g, b, a)."""
    with open(os.path.join(source_dir, 'src', 'app', 'icon.cpp')) as f:
        text = f.read()
    palette = [int(v, 16) for v in re.findall(r'0x([0-9A-Fa-f]{6})',
                                               re.search(r'kPalette\[16\] = \{(.*?)\}', text, re.S).group(1))]

    def picture(name, size):
        rows = re.findall(r'"([0-9A-F]+)"', re.search(name + r'\[%d\] = \{(.*?)\};' % size, text, re.S).group(1))
        assert len(rows) == size and all(len(r) == size for r in rows), name
        return [[(palette[int(c, 16)] >> 16, palette[int(c, 16)] >> 8 & 255, palette[int(c, 16)] & 255, 255)
                 for c in row] for row in rows]
    return picture('kSmall', 16), picture('kLarge', 32)


class DebianPackageTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        missing = [k for k, v in ENV.items() if not v]
        if missing:
            raise unittest.SkipTest('needs ' + ', '.join(missing) + ' in the environment')
        cls.tmp = tempfile.TemporaryDirectory(prefix='sivia-deb-')
        out = os.path.join(cls.tmp.name, 'out')
        res = run([ENV['CPACK'], '-G', 'DEB', '--config', os.path.join(ENV['BUILD_DIR'], 'CPackConfig.cmake'),
                   '-B', out])
        if res.returncode != 0:
            raise AssertionError('cpack failed:\n' + res.stdout + res.stderr)
        arch = run(['dpkg', '--print-architecture']).stdout.strip()
        cls.deb_name = 'sivia_%s_%s.deb' % (ENV['VERSION'], arch)
        cls.deb = os.path.join(out, cls.deb_name)
        if not os.path.isfile(cls.deb):
            raise AssertionError('no %s in %s' % (cls.deb_name, os.listdir(out)))
        cls.root = os.path.join(cls.tmp.name, 'root')
        res = run(['dpkg-deb', '-x', cls.deb, cls.root])
        if res.returncode != 0:
            raise AssertionError('dpkg-deb -x failed: ' + res.stderr)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.root, name)

    def test_file_list_owners_and_modes(self):
        res = run(['dpkg-deb', '-c', self.deb])
        self.assertEqual(res.returncode, 0, res.stderr)
        files = {}
        for line in res.stdout.splitlines():
            mode, owner, _, _, _, name = line.split(None, 5)
            self.assertEqual(owner, 'root/root', line)
            if not mode.startswith('d'):
                files[name.removeprefix('./')] = mode
        self.assertEqual(set(files), EXPECTED_FILES)
        for name, mode in files.items():
            self.assertEqual(mode, '-rwxr-xr-x' if name.startswith('usr/bin/') else '-rw-r--r--', name)

    def test_cmake_install_puts_the_same_files_under_any_prefix(self):
        # The package is the install component sivia (the library's packages are the others).
        prefix = os.path.join(self.tmp.name, 'prefix')
        res = run([ENV['CMAKE'], '--install', ENV['BUILD_DIR'], '--prefix', prefix, '--component', 'sivia'])
        self.assertEqual(res.returncode, 0, res.stderr)
        installed = {os.path.relpath(os.path.join(d, f), prefix) for d, _, files in os.walk(prefix) for f in files}
        self.assertEqual(installed, {name.removeprefix('usr/') for name in EXPECTED_FILES})

    def test_control_fields(self):
        res = run(['dpkg-deb', '-f', self.deb])
        self.assertEqual(res.returncode, 0, res.stderr)
        fields = dict(re.findall(r'^(\S+): (.*)$', res.stdout, re.M))
        self.assertEqual(fields['Package'], 'sivia')
        self.assertEqual(fields['Version'], ENV['VERSION'])
        self.assertEqual(fields['Architecture'], run(['dpkg', '--print-architecture']).stdout.strip())
        # Computed from the binaries, with the versions their symbols need.
        depends = {d.split(' ')[0]: d for d in fields['Depends'].split(', ')}
        for lib in ('libc6', 'libpng16-16', 'libsdl2-2.0-0', 'libstdc++6'):
            self.assertRegex(depends.get(lib, ''), r'^%s \(>= [\w.:~+-]+\)$' % re.escape(lib), fields['Depends'])
        self.assertIn('libdecor-0-plugin-1-cairo', fields.get('Recommends', ''))

    def test_installed_programs_run(self):
        render = self.path('usr/bin/sivia-render')
        res = run([render, '--version'])
        self.assertEqual((res.returncode, res.stdout, res.stderr), (0, 'sivia-render %s\n' % ENV['VERSION'], ''))
        # A render from the package is the build tree's, byte for byte.
        pngs = []
        for program in (render, ENV['SIVIA_RENDER']):
            out = os.path.join(self.tmp.name, 'render-%d.png' % len(pngs))
            res = run([program, '--size', '97x61', '--output', out])
            self.assertEqual(res.returncode, 0, res.stderr)
            self.assertIn('97x61', res.stdout)
            with open(out, 'rb') as f:
                pngs.append(f.read())
        self.assertEqual(pngs[0][:8], b'\x89PNG\r\n\x1a\n')
        self.assertEqual(pngs[0], pngs[1])
        # The window program loads its libraries and says plainly that there is no display.
        env = {k: v for k, v in os.environ.items() if k not in ('DISPLAY', 'WAYLAND_DISPLAY')}
        res = run([self.path('usr/bin/sivia')], env=env, timeout=60)
        self.assertEqual(res.returncode, 1, res.stderr)
        self.assertIn('DISPLAY', res.stderr)

    def test_apt_resolves_the_dependencies(self):
        # apt sees the machine's packages without sivia, so the answer is the same whether
        # or not a sivia package (this one or another version) is installed here.
        status = os.path.join(self.tmp.name, 'status-without-sivia')
        with open('/var/lib/dpkg/status') as f:
            stanzas = f.read().split('\n\n')
        with open(status, 'w') as f:
            f.write('\n\n'.join(s for s in stanzas if not re.match(r'Package: sivia\n', s.lstrip('\n'))))
        res = run(['apt-get', 'install', '--simulate', '-o', 'Debug::NoLocking=1', '-o', 'Dir::State::status=' + status,
                   './' + self.deb_name], cwd=os.path.dirname(self.deb))
        self.assertEqual(res.returncode, 0, res.stdout + res.stderr)
        self.assertRegex(res.stdout, r'(?m)^Inst sivia \(%s ' % re.escape(ENV['VERSION']))

    def test_lintian_reports_no_error_or_warning(self):
        res = run(['lintian', '--fail-on', 'error,warning', self.deb])
        tags = [line for line in res.stdout.splitlines() if re.match(r'[EW]: ', line)]
        self.assertEqual((res.returncode, tags), (0, []), res.stdout + res.stderr)

    def test_desktop_entry_and_appstream_metadata(self):
        desktop = self.path('usr/share/applications/sivia.desktop')
        res = run(['desktop-file-validate', desktop])
        self.assertEqual((res.returncode, res.stdout + res.stderr), (0, ''))
        with open(desktop) as f:
            entry = dict(re.findall(r'^(\w+)=(.*)$', f.read(), re.M))
        self.assertEqual({k: entry.get(k) for k in ('Exec', 'Icon', 'StartupWMClass', 'Terminal')},
                         {'Exec': 'sivia', 'Icon': 'sivia', 'StartupWMClass': 'sivia', 'Terminal': 'false'})

        # The file alone, and the tree as a distribution's metadata tools see it (the
        # file named after the id, the desktop entry it launches).
        metainfo = self.path('usr/share/metainfo/%s.metainfo.xml' % ENV['APPSTREAM_ID'])
        for command in ('validate', 'validate-tree'):
            res = run(['appstreamcli', command, '--no-net', metainfo if command == 'validate' else self.root])
            self.assertEqual(res.returncode, 0, command + ': ' + res.stdout + res.stderr)
        component = ET.parse(metainfo).getroot()
        self.assertEqual(component.find('id').text, ENV['APPSTREAM_ID'])
        self.assertEqual(component.find('launchable[@type="desktop-id"]').text, 'sivia.desktop')
        self.assertEqual([r.get('version') for r in component.iter('release')], [ENV['VERSION']])
        self.assertEqual(sorted(b.text for b in component.iter('binary')), sorted(PROGRAMS))
        self.assertTrue(component.find('screenshots/screenshot/image').text.startswith('https://'))

    def test_manual_pages_render_without_warnings(self):
        options_of = {program: set(re.findall(r'--[a-z]+', run([self.path('usr/bin/' + program), '--help']).stdout))
                      for program in PROGRAMS}
        self.assertTrue({'--set', '--box', '--eps', '--size', '--output', '--leaves', '--help', '--version'}
                        <= options_of['sivia-render'], options_of)
        self.assertTrue({'--set', '--box', '--eps', '--help', '--version'} <= options_of['sivia'], options_of)
        for program in PROGRAMS:
            with self.subTest(program):
                page = self.path('usr/share/man/man1/%s.1.gz' % program)
                with gzip.open(page, 'rt') as f:
                    roff = f.read()
                res = run(['groff', '-ww', '-z', '-man'], input=roff)
                self.assertEqual((res.returncode, res.stderr), (0, ''))
                res = run(['man', '--warnings', '-l', page], env=dict(os.environ, MANWIDTH='80'))
                self.assertEqual((res.returncode, res.stderr), (0, ''))
                self.assertRegex(res.stdout, r'(?m)^NAME\n\s+%s - ' % re.escape(program))
                self.assertTrue(all(len(line) <= 80 for line in res.stdout.splitlines()))
                for option in options_of[program]:  # every option it has, documented
                    self.assertIn(option, res.stdout)
                self.assertRegex(res.stdout, r'(?s)EXIT STATUS.*\b0\b.*\b1\b.*\b2\b')

    def test_icons_are_the_pictures_scaled_without_blending(self):
        small, large = icon_pictures(ENV['SOURCE_DIR'])
        clear = None  # a transparent pixel, whatever its colour
        for size in ICON_SIZES:
            with self.subTest(size=size):
                with open(self.path('usr/share/icons/hicolor/%dx%d/apps/sivia.png' % (size, size)), 'rb') as f:
                    width, height, rows = decode_png(f.read())
                self.assertEqual((width, height), (size, size))
                if size == 24:  # the small picture itself, centred on a transparent square
                    want = [[clear] * 24 for _ in range(4)] + \
                           [[clear] * 4 + row + [clear] * 4 for row in small] + [[clear] * 24 for _ in range(4)]
                    rows = [[p if p[3] == 255 else (clear if p[3] == 0 else p) for p in row] for row in rows]
                else:  # nearest neighbour: the source pixel under each pixel's centre
                    picture = small if size < 32 else large
                    n = len(picture)
                    want = [[picture[(2 * y + 1) * n // (2 * size)][(2 * x + 1) * n // (2 * size)]
                             for x in range(size)] for y in range(size)]
                self.assertEqual(rows, want)

    def test_copyright_is_machine_readable_with_the_licence(self):
        with open(self.path('usr/share/doc/sivia/copyright')) as f:
            copyright_text = f.read()
        self.assertTrue(copyright_text.startswith(
            'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n'))
        self.assertRegex(copyright_text, r'(?m)^Files: \*\nCopyright: \d{4} the sivia authors\nLicense: Expat$')
        body = copyright_text.split('\nLicense: Expat\n')[-1]
        text = '\n'.join('' if line == ' .' else line[1:] for line in body.rstrip('\n').split('\n'))
        with open(os.path.join(ENV['SOURCE_DIR'], 'LICENSE')) as f:
            self.assertIn(text, f.read())
        self.assertIn('Permission is hereby granted', text)
        with gzip.open(self.path('usr/share/doc/sivia/changelog.gz'), 'rt') as f:
            self.assertTrue(f.read().startswith('sivia (%s) ' % ENV['VERSION']))


if __name__ == '__main__':
    unittest.main(argv=sys.argv[:1] + sys.argv[1:])
