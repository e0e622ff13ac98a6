"""The library's Debian packages as a user gets them: libsivia1 (the shared library),
libsivia-dev (the header, the static library, the pkg-config and CMake files) and
python3-sivia (the module), built by CPack from the build tree with the programs' sivia,
unpacked with dpkg-deb into a scratch root; the example built there against them, by
CMake and by pkg-config, shared and static; the module imported from there; their
dependencies resolved by apt; lintian.

Needs in the environment: CMAKE, CPACK, BUILD_DIR, SOURCE_DIR, VERSION, SOVERSION and CXX
(the C++ compiler).
"""

import os
import re
import subprocess
import sys
import tempfile
import unittest

ENV = {k: os.environ.get(k, '') for k in ('CMAKE', 'CPACK', 'BUILD_DIR', 'SOURCE_DIR', 'VERSION', 'SOVERSION', 'CXX')}
PYTHON = '/usr/bin/python3'


def run(args, **kwargs):
    kwargs.setdefault('timeout', 300)
    return subprocess.run(args, capture_output=True, text=True, **kwargs)


def check(args, **kwargs):
    res = run(args, **kwargs)
    if res.returncode != 0:
        raise AssertionError('%s failed (%d):\n%s%s' % (' '.join(args), res.returncode, res.stdout, res.stderr))
    return res


def check_example_output(test, output):
    """What examples/areas.cpp prints: three bounds on the disc's area, each holding pi and
    each narrower than the one before, then the column and message of a formula's error."""
    lines = output.splitlines()
    test.assertEqual(len(lines), 4, lines)
    bounds = [tuple(map(float, re.search(r'([\d.]+) <= area <= ([\d.]+)$', line).groups())) for line in lines[:3]]
    for lo, hi in bounds:
        test.assertTrue(lo <= 3.14159265 <= hi, bounds)
    test.assertTrue(all(b[1] - b[0] > c[1] - c[0] for b, c in zip(bounds, bounds[1:])), bounds)
    test.assertRegex(lines[3], r"^column 16: expected '\)'")


class LibraryPackagesTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        missing = [k for k, v in ENV.items() if not v]
        if missing:
            raise unittest.SkipTest('needs ' + ', '.join(missing) + ' in the environment')
        cls.tmp = tempfile.TemporaryDirectory(prefix='sivia-lib-deb-')
        out = os.path.join(cls.tmp.name, 'out')
        check([ENV['CPACK'], '-G', 'DEB', '--config', os.path.join(ENV['BUILD_DIR'], 'CPackConfig.cmake'), '-B', out])
        cls.arch = check(['dpkg', '--print-architecture']).stdout.strip()
        cls.multiarch = check(['dpkg-architecture', '-qDEB_HOST_MULTIARCH']).stdout.strip()
        cls.lib = 'libsivia' + ENV['SOVERSION']
        cls.names = (cls.lib, 'libsivia-dev', 'python3-sivia')
        cls.debs = {name: os.path.join(out, '%s_%s_%s.deb' % (name, ENV['VERSION'], cls.arch)) for name in cls.names}
        for deb in cls.debs.values():
            if not os.path.isfile(deb):
                raise AssertionError('no %s in %s' % (deb, os.listdir(out)))
        cls.root = os.path.join(cls.tmp.name, 'root')
        for deb in cls.debs.values():
            check(['dpkg-deb', '-x', deb, cls.root])

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def fields(self, name):
        return dict(re.findall(r'^(\S+): (.*)$', check(['dpkg-deb', '-f', self.debs[name]]).stdout, re.M))

    def test_file_lists(self):
        libdir = 'usr/lib/' + self.multiarch
        so = 'libsivia.so.%s' % ENV['VERSION']
        docs = lambda name: {'usr/share/doc/%s/copyright' % name, 'usr/share/doc/%s/changelog.gz' % name}  # noqa: E731
        want = {
            self.lib: {libdir + '/' + so, libdir + '/libsivia.so.' + ENV['SOVERSION']} | docs(self.lib),
            'libsivia-dev': {'usr/include/sivia/sivia.h', libdir + '/libsivia.a', libdir + '/libsivia.so',
                             libdir + '/pkgconfig/sivia.pc', libdir + '/cmake/sivia/sivia-config.cmake',
                             libdir + '/cmake/sivia/sivia-config-version.cmake',
                             libdir + '/cmake/sivia/sivia-targets.cmake',
                             libdir + '/cmake/sivia/sivia-targets-release.cmake'} | docs('libsivia-dev'),
            'python3-sivia': {'usr/lib/python3/dist-packages/sivia.cpython-311-%s.so' % self.multiarch}
                             | docs('python3-sivia'),
        }
        for name in self.names:
            with self.subTest(name):
                files = set()
                for line in check(['dpkg-deb', '-c', self.debs[name]]).stdout.splitlines():
                    mode, owner, _, _, _, path = line.split(None, 5)
                    self.assertEqual(owner, 'root/root', line)
                    if not mode.startswith('d'):
                        files.add(path.removeprefix('./').split(' -> ')[0])
                self.assertEqual(files, want[name])

    def test_control_fields_and_the_shared_library(self):
        for name, section in zip(self.names, ('libs', 'libdevel', 'python')):
            fields = self.fields(name)
            self.assertEqual((fields['Package'], fields['Version'], fields['Architecture'], fields['Section']),
                             (name, ENV['VERSION'], self.arch, section))
        depends = lambda name: set(self.fields(name)['Depends'].split(', '))  # noqa: E731
        self.assertTrue({'%s (= %s)' % (self.lib, ENV['VERSION']), 'libpng-dev'} <= depends('libsivia-dev'))
        self.assertTrue({'python3-numpy', 'python3 (>= 3.11)', 'python3 (<< 3.12)'} <= depends('python3-sivia'))
        self.assertTrue(any(d.startswith('libpng16-16 (>= ') for d in depends(self.lib)))
        # The module carries the library inside: it needs no libsivia1.
        self.assertFalse(any(d.startswith('libsivia') for d in depends('python3-sivia')))

        control = os.path.join(self.tmp.name, 'control')
        check(['dpkg-deb', '-e', self.debs[self.lib], control])
        self.assertEqual(sorted(os.listdir(control)), ['control', 'md5sums', 'shlibs', 'triggers'])
        with open(os.path.join(control, 'shlibs')) as f:
            self.assertEqual(f.read().strip(), 'libsivia %s %s (= %s)' % (ENV['SOVERSION'], self.lib, ENV['VERSION']))
        with open(os.path.join(control, 'triggers')) as f:
            self.assertEqual(f.read().strip(), 'activate-noawait ldconfig')

        so = os.path.join(self.root, 'usr/lib', self.multiarch, 'libsivia.so.' + ENV['SOVERSION'])
        self.assertIn('Library soname: [libsivia.so.%s]' % ENV['SOVERSION'], check(['readelf', '-d', so]).stdout)
        # Only the API is exported.
        symbols = check(['nm', '-D', '--defined-only', '-C', so]).stdout.splitlines()
        self.assertTrue(symbols)
        outside = [s for s in symbols if ' sivia::' not in s]
        self.assertEqual(outside, [])

    def build_example(self, how):
        """Builds examples/areas.cpp against the unpacked packages, as `how` says, and runs it
        in a fresh folder; returns (its output, the executable)."""
        usr = os.path.join(self.root, 'usr')
        work = os.path.join(self.tmp.name, how)
        os.makedirs(work)
        exe = os.path.join(work, 'areas')
        if how.startswith('cmake'):
            build = os.path.join(work, 'build')
            check([ENV['CMAKE'], '-S', os.path.join(ENV['SOURCE_DIR'], 'examples'), '-B', build, '-G', 'Ninja',
                   '-DCMAKE_CXX_COMPILER=' + ENV['CXX'], '-DCMAKE_PREFIX_PATH=' + usr,
                   '-DSIVIA_STATIC=' + ('ON' if how == 'cmake-static' else 'OFF')])
            check([ENV['CMAKE'], '--build', build])
            exe = os.path.join(build, 'areas')
        else:
            env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(usr, 'lib', self.multiarch, 'pkgconfig'),
                       PKG_CONFIG_SYSROOT_DIR='')
            flags = check(['pkg-config', '--cflags', '--libs', 'sivia'], env=env).stdout.split()
            check([ENV['CXX'], '-std=c++17', os.path.join(ENV['SOURCE_DIR'], 'examples', 'areas.cpp'), '-o', exe]
                  + flags)
        env = dict(os.environ, LD_LIBRARY_PATH=os.path.join(usr, 'lib', self.multiarch))
        res = check([exe], cwd=work, env=env)
        with open(os.path.join(work, 'disc.png'), 'rb') as f:
            self.assertEqual(f.read(8), b'\x89PNG\r\n\x1a\n')
        return res.stdout, exe

    def test_the_example_builds_and_runs_against_the_packages(self):
        outputs = {}
        for how in ('cmake', 'cmake-static', 'pkg-config'):
            with self.subTest(how):
                outputs[how], exe = self.build_example(how)
                needed = re.findall(r'NEEDED.*\[(.*)\]', check(['readelf', '-d', exe]).stdout)
                self.assertEqual('libsivia.so.' + ENV['SOVERSION'] in needed, how != 'cmake-static', needed)
        self.assertEqual(len(set(outputs.values())), 1, outputs)
        check_example_output(self, outputs['cmake'])

    def test_the_module_imports_from_the_package(self):
        env = dict(os.environ, PYTHONPATH=os.path.join(self.root, 'usr/lib/python3/dist-packages'))
        res = check([PYTHON, '-c', "import sivia; print(sivia.__file__); print(sivia.pave('x^2 + y^2 <= 1').areas())"],
                    env=env, cwd=self.tmp.name)
        where, areas = res.stdout.splitlines()
        self.assertTrue(where.startswith(self.root), where)
        self.assertRegex(areas, r"^\{'inside': [\d.]+, 'outside': [\d.]+, 'undetermined': [\d.]+\}$")

    def test_apt_resolves_the_dependencies(self):
        # Against the machine's packages without any of this source's, so that what is
        # installed here does not change the answer.
        status = os.path.join(self.tmp.name, 'status-without-sivia')
        with open('/var/lib/dpkg/status') as f:
            stanzas = f.read().split('\n\n')
        ours = re.compile(r'Package: (sivia|libsivia\d*|libsivia-dev|python3-sivia)\n')
        with open(status, 'w') as f:
            f.write('\n\n'.join(s for s in stanzas if not ours.match(s.lstrip('\n'))))
        res = run(['apt-get', 'install', '--simulate', '-o', 'Debug::NoLocking=1', '-o', 'Dir::State::status=' + status]
                  + ['./' + os.path.basename(deb) for deb in self.debs.values()], cwd=os.path.dirname(self.debs[self.lib]))
        self.assertEqual(res.returncode, 0, res.stdout + res.stderr)
        for name in self.names:
            self.assertRegex(res.stdout, r'(?m)^Inst %s \(%s ' % (re.escape(name), re.escape(ENV['VERSION'])))

    def test_lintian_reports_no_error_or_warning(self):
        res = run(['lintian', '--fail-on', 'error,warning'] + list(self.debs.values()))
        tags = [line for line in res.stdout.splitlines() if re.match(r'[EW]: ', line)]
        self.assertEqual((res.returncode, tags), (0, []), res.stdout + res.stderr)


if __name__ == '__main__':
    unittest.main(argv=sys.argv[:1] + sys.argv[1:])
