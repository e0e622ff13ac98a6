"""The four packages in a bare Debian 12: a minimal bookworm root (mmdebstrap's `apt`
variant: the essential packages and apt) made from the machine's own Debian sources, the
packages CPack builds from the build tree (sivia, libsivia1, libsivia-dev, python3-sivia)
installed into it by apt, which takes their dependencies from the archive; then, inside
it, the module imported and a paving's areas printed, sivia-render run, and, once g++ and
pkg-config are added, the example of examples/ built against libsivia-dev and run.

mmdebstrap runs in its unshare mode as root: the root's mounts (/dev, /proc, /sys) live in a
mount namespace of its own and go with it, and the root is a temporary folder (the null
format) that mmdebstrap removes, a failed step included. The commands inside are run by this
file itself, called back as a customize hook with --inside. The packages downloaded are kept
between runs in BUILD_DIR/bare-debian-cache.

Skipped only when it cannot run here: not root, no mmdebstrap, no mount namespace, or the
archive out of reach. Needs in the environment: CPACK, BUILD_DIR, SOURCE_DIR, VERSION,
SOVERSION and SIVIA_RENDER (the build tree's renderer).
"""

import ast
import json
import math
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_lib_packages import check_example_output  # noqa: E402

ENV = {k: os.environ.get(k, '') for k in ('CPACK', 'BUILD_DIR', 'SOURCE_DIR', 'VERSION', 'SOVERSION', 'SIVIA_RENDER')}
SUITES = ('bookworm', 'bookworm-updates', 'bookworm-security')
AREAS = "import sivia; print(sivia.pave('x^2 + y^2 <= 1').areas())"
RENDER = ['sivia-render', '--size', '64x64', '--output', '/tmp/x.png']
# What apt prints when it cannot reach the archive, as opposed to refusing what it found there.
UNREACHABLE = re.compile(r'Temporary failure resolving|Could not resolve|Could not connect|Unable to connect'
                         r'|Connection (refused|timed out)|Network is unreachable|No route to host')
BUILD_TIMEOUT = 720


def debian_sources():
    """The machine's apt sources of Debian 12, in the deb822 form: the stanzas of
    /etc/apt/sources.list.d/*.sources and the lines of the one-line lists whose suites are
    bookworm's, other repositories (and disabled entries) left out."""
    stanzas, etc = [], '/etc/apt'
    names = sorted(os.listdir(os.path.join(etc, 'sources.list.d'))) if os.path.isdir(etc + '/sources.list.d') else []
    for path in [os.path.join(etc, 'sources.list')] + [os.path.join(etc, 'sources.list.d', n) for n in names]:
        if not os.path.isfile(path):
            continue
        with open(path) as f:
            text = f.read()
        if path.endswith('.sources'):
            for block in re.split(r'\n\s*\n', text):
                fields = dict(re.findall(r'(?m)^([\w-]+):[ \t]*(.*)$', block))
                if ('deb' in fields.get('Types', '').split() and fields.get('Enabled', 'yes') != 'no'
                        and set(fields.get('Suites', '').split()) & set(SUITES)):
                    stanzas.append('\n'.join(l for l in block.strip().splitlines() if not l.startswith('#')))
        elif path.endswith('.list'):
            for line in text.splitlines():
                m = re.match(r'\s*deb\s+(\[(.*?)\]\s+)?(\S+)\s+(\S+)\s+(.+)$', line)
                if m and m.group(4) in SUITES:
                    options = dict(o.split('=', 1) for o in (m.group(2) or '').split() if '=' in o)
                    stanza = ['Types: deb', 'URIs: ' + m.group(3), 'Suites: ' + m.group(4), 'Components: ' + m.group(5)]
                    if 'signed-by' in options:
                        stanza.append('Signed-By: ' + options['signed-by'])
                    stanzas.append('\n'.join(stanza))
    return '\n\n'.join(stanzas) + '\n' if stanzas else ''


def run_inside(root, out, example_source):
    """The customize hook: runs each check in the finished root (mmdebstrap has mounted
    /dev, /proc and /sys there) and writes what each printed to out/results.json. Returns
    0 whatever the checks gave: the test judges them."""
    results = {}

    def step(name, script, timeout=300):
        start = time.monotonic()
        env = {'PATH': '/usr/sbin:/usr/bin:/sbin:/bin', 'HOME': '/root', 'LANG': 'C.UTF-8',
               'DEBIAN_FRONTEND': 'noninteractive'}
        try:
            res = subprocess.run(['chroot', root, 'sh', '-c', script], capture_output=True, text=True, env=env,
                                 timeout=timeout)
            results[name] = {'rc': res.returncode, 'stdout': res.stdout, 'stderr': res.stderr}
        except subprocess.TimeoutExpired:
            results[name] = {'rc': -1, 'stdout': '', 'stderr': 'timed out after %d s' % timeout}
        results[name]['seconds'] = round(time.monotonic() - start, 1)
        return results[name]['rc'] == 0

    step('packages', "dpkg-query -W -f='${Package} ${Version} ${db:Status-Abbrev}\\n'")
    step('python', 'cd /tmp && python3 -c ' + shlex.quote(AREAS))
    if step('render', 'cd /tmp && ' + ' '.join(RENDER)):
        shutil.copy(os.path.join(root, 'tmp', 'x.png'), os.path.join(out, 'x.png'))
    # The compiler comes after the checks above, so that they ran with the packages alone.
    if step('compiler', 'apt-get install -y -q --no-install-recommends g++ pkg-config', timeout=600):
        example = os.path.join(root, 'tmp', 'example')
        os.makedirs(example)
        shutil.copy(example_source, example)
        if step('example', 'cd /tmp/example && g++ -std=c++17 areas.cpp -o areas $(pkg-config --cflags --libs sivia)'
                ' && ./areas'):
            shutil.copy(os.path.join(example, 'disc.png'), os.path.join(out, 'disc.png'))
    with open(os.path.join(out, 'results.json'), 'w') as f:
        json.dump(results, f, indent=1)
    return 0


def run_group(args, timeout, **kwargs):
    """Runs args in a process group of its own, ended whole (TERM, then KILL) if it outlives
    timeout, so that no step of mmdebstrap is left running."""
    proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, start_new_session=True,
                            **kwargs)
    out = ''
    try:
        out, _ = proc.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        for sig in (signal.SIGTERM, signal.SIGKILL):
            os.killpg(proc.pid, sig)
            try:
                out, _ = proc.communicate(timeout=30)
                break
            except subprocess.TimeoutExpired:
                continue
        raise AssertionError('%s outlived %d s:\n%s' % (args[0], timeout, out[-4000:] if out else ''))
    return proc.returncode, out


def build_packages(folder, names):
    """The paths of the packages `names` that CPack makes from the build tree in folder."""
    res = subprocess.run([ENV['CPACK'], '-G', 'DEB', '--config', os.path.join(ENV['BUILD_DIR'], 'CPackConfig.cmake'),
                          '-B', folder], capture_output=True, text=True, timeout=300)
    assert res.returncode == 0, res.stdout + res.stderr
    arch = subprocess.run(['dpkg', '--print-architecture'], capture_output=True, text=True).stdout.strip()
    paths = [os.path.join(folder, '%s_%s_%s.deb' % (n, ENV['VERSION'], arch)) for n in names]
    for path in paths:
        assert os.path.isfile(path), 'no %s in %s' % (path, os.listdir(folder))
    return paths


def png_size(data):
    assert data[:8] == b'\x89PNG\r\n\x1a\n' and data[12:16] == b'IHDR', 'not a PNG'
    return int.from_bytes(data[16:20], 'big'), int.from_bytes(data[20:24], 'big')


class BareDebianTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        missing = [k for k, v in ENV.items() if not v]
        if missing:
            raise unittest.SkipTest('needs ' + ', '.join(missing) + ' in the environment')
        if os.geteuid() != 0:
            raise unittest.SkipTest('making a Debian root with mmdebstrap needs root')
        if not shutil.which('mmdebstrap'):
            raise unittest.SkipTest('mmdebstrap is not installed (scripts/test installs it)')
        if subprocess.run(['unshare', '--mount', '--pid', '--fork', 'true'], capture_output=True).returncode != 0:
            raise unittest.SkipTest('no mount or pid namespace can be made here, which mmdebstrap needs')
        cls.tmp = tempfile.TemporaryDirectory(prefix='sivia-bare-', dir=ENV['BUILD_DIR'])
        try:
            cls.make_root_and_check()
        except BaseException:
            cls.tmp.cleanup()
            raise

    @classmethod
    def make_root_and_check(cls):
        tmp = cls.tmp.name
        debs = os.path.join(tmp, 'debs')
        cls.names = ('sivia', 'libsivia' + ENV['SOVERSION'], 'libsivia-dev', 'python3-sivia')
        paths = build_packages(debs, cls.names)
        cls.out = os.path.join(tmp, 'out')
        cls.scratch = os.path.join(tmp, 'scratch')  # mmdebstrap's TMPDIR, where it makes the root
        cache = os.path.join(ENV['BUILD_DIR'], 'bare-debian-cache')
        new_cache = os.path.join(tmp, 'cache')
        for d in (cls.out, cls.scratch, cache):
            os.makedirs(d, exist_ok=True)
        sources = debian_sources()
        mirrors = []
        if sources:
            mirrors = [os.path.join(tmp, 'debian.sources')]
            with open(mirrors[0], 'w') as f:
                f.write(sources)
        q = shlex.quote
        args = ['mmdebstrap', '--mode=unshare', '--variant=apt', '--skip=essential/unlink',
                '--setup-hook=mkdir -p "$1"/var/cache/apt/archives "$1"%s' % q(debs),
                '--setup-hook=sync-in %s /var/cache/apt/archives/' % q(cache),
                # apt hands the packages' paths to dpkg inside the root: they are the same there.
                '--setup-hook=cp %s "$1"%s/' % (' '.join(map(q, paths)), q(debs))]
        args += ['--include=' + p for p in paths]
        example = os.path.join(ENV['SOURCE_DIR'], 'examples', 'areas.cpp')
        args += ['--customize-hook=%s %s --inside "$1" %s %s' % (q(sys.executable), q(os.path.abspath(__file__)),
                                                                 q(cls.out), q(example)),
                 # The cache keeps what the archive still has, not the versions it has replaced.
                 '--customize-hook=chroot "$1" apt-get autoclean -q',
                 '--customize-hook=sync-out /var/cache/apt/archives %s' % q(new_cache),
                 'bookworm', '/dev/null'] + mirrors
        start = time.monotonic()
        rc, log = run_group(args, BUILD_TIMEOUT, env=dict(os.environ, TMPDIR=cls.scratch))
        cls.seconds = time.monotonic() - start
        if rc != 0:
            if UNREACHABLE.search(log) and not os.path.exists(os.path.join(cls.out, 'results.json')):
                raise unittest.SkipTest('the Debian archive is out of reach: ' + UNREACHABLE.search(log).group(0))
            raise AssertionError('mmdebstrap failed (%d):\n%s' % (rc, log[-6000:]))
        shutil.rmtree(cache)
        shutil.move(new_cache, cache)
        with open(os.path.join(cls.out, 'results.json')) as f:
            cls.results = json.load(f)
        print('bare root made and checked in %.0f s; steps: %s' % (
            cls.seconds, ', '.join('%s %.0f s' % (k, v['seconds']) for k, v in cls.results.items())), file=sys.stderr)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def result(self, name):
        self.assertIn(name, self.results, 'the step %s did not run: %s' % (name, sorted(self.results)))
        res = self.results[name]
        self.assertEqual(res['rc'], 0, '%s failed (%d):\n%s%s' % (name, res['rc'], res['stdout'], res['stderr']))
        return res['stdout']

    def test_the_packages_are_installed_and_nothing_is_left(self):
        installed = dict(line.split(' ', 1) for line in self.result('packages').splitlines())
        for name in self.names:
            self.assertEqual(installed.get(name), '%s ii ' % ENV['VERSION'], name)
        self.assertNotIn('g++', installed, 'the checks ran with a compiler already there')
        # mmdebstrap removed the root it made; its mounts were in a namespace of their own.
        self.assertEqual(os.listdir(self.scratch), [])
        with open('/proc/self/mounts') as f:
            self.assertNotIn(self.tmp.name, f.read())

    def test_the_module_prints_the_areas(self):
        out = self.result('python')
        areas = ast.literal_eval(out.strip())
        self.assertEqual(sorted(areas), ['inside', 'outside', 'undetermined'], out)
        inside, undetermined = areas['inside'], areas['undetermined']
        self.assertAlmostEqual(sum(areas.values()), 36.0, places=9)  # the box [-3, 3]^2
        self.assertLessEqual(inside, math.pi)
        self.assertLessEqual(math.pi, inside + undetermined)
        self.assertLess(undetermined, 0.2, areas)

    def test_sivia_render_draws_what_the_build_tree_draws(self):
        self.result('render')
        with open(os.path.join(self.out, 'x.png'), 'rb') as f:
            got = f.read()
        self.assertEqual(png_size(got), (64, 64))
        here = os.path.join(self.tmp.name, 'here.png')
        subprocess.run([ENV['SIVIA_RENDER']] + RENDER[1:-1] + [here], check=True, capture_output=True, timeout=60)
        with open(here, 'rb') as f:
            self.assertEqual(got, f.read())

    def test_the_example_builds_against_libsivia_dev_and_runs(self):
        self.result('compiler')
        check_example_output(self, self.result('example'))
        with open(os.path.join(self.out, 'disc.png'), 'rb') as f:
            self.assertEqual(png_size(f.read()), (400, 400))


if __name__ == '__main__':
    if sys.argv[1:2] == ['--inside']:
        sys.exit(run_inside(*sys.argv[2:5]))
    unittest.main()
