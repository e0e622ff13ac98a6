"""The README and the pages of docs/ as a new user follows them: every cmake configure
command in their code blocks works as written in a fresh copy of the source, and in either
order with the configure that scripts/test runs for the same tree; every command that runs
a program or a benchmark works as written, in the order shown, with a tiny workload
(SIVIA_BENCH_TINY); every relative link names a file that is there.

Needs SOURCE_DIR in the environment (the source tree) and BUILD_DIR (the suite's build,
which stands for the trees the pages build: build, build-bench, build-release; WEB_BUILD and
WIN32_BUILD for build-web and build-win32, when the suite has them); the packages the
commands name must be installed (scripts/test installs them before it runs this).
"""

import concurrent.futures
import glob
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.environ.get('SOURCE_DIR', '')
BUILD = os.environ.get('BUILD_DIR', '')


def pages():
    """The README and the docs pages, as (path relative to the source, text)."""
    paths = ['README.md'] + sorted(os.path.relpath(p, SOURCE) for p in glob.glob(os.path.join(SOURCE, 'docs', '*.md')))
    result = []
    for path in paths:
        with open(os.path.join(SOURCE, path), encoding='utf-8') as f:
            result.append((path, f.read()))
    return result


def shell_lines(text):
    """The lines of shell text with backslash continuations joined."""
    return [line.strip() for line in re.sub(r'\\\n\s*', ' ', text).split('\n') if line.strip()]


def documented_configures():
    """{command: page} for every `cmake -S` command in a page's code blocks, where a line
    of commands joined by && counts each one."""
    found = {}
    for page, text in pages():
        for block in re.findall(r'^[ \t]*```[^\n]*\n(.*?)^[ \t]*```', text, re.S | re.M):
            for line in shell_lines(block):
                for command in line.split('&&'):
                    command = command.strip()
                    if command.startswith('cmake -S'):
                        found.setdefault(command, page)
    return found


def script_configures():
    """{tree: command} for the trees scripts/test configures (with scripts/lib.sh's
    configure function)."""
    with open(os.path.join(SOURCE, 'scripts', 'test')) as f:
        lines = shell_lines(f.read())
    return {shlex.split(line)[1]: line for line in lines if line.startswith('configure ')}


# The programs and scripts a page may show how to run: the benchmarks, the renderer as built
# or installed, and the shell commands that look at what they wrote.
RUNS = re.compile(r'^(python3 bench/|build(-bench|-release)?/|/usr/bin/time |sivia-render |cmp |ls )')


def documented_runs():
    """{page: [command, ...]} of every command line in a page's code blocks that RUNS
    matches, in the order shown; a shell comment after a command is dropped."""
    found = {}
    for page, text in pages():
        for block in re.findall(r'^[ \t]*```[^\n]*\n(.*?)^[ \t]*```', text, re.S | re.M):
            for line in shell_lines(block):
                command = re.sub(r'\s+#.*$', '', line)
                if RUNS.match(command) and '...' not in command and not command.endswith(']'):
                    found.setdefault(page, []).append(command)
    return found


def linked_workspace(into):
    """A folder where the source's files and the build trees the pages name are links:
    the pages' commands run there as they would in a clone after its builds."""
    work = tempfile.mkdtemp(dir=into)
    for name in os.listdir(SOURCE):
        if name == 'docs':  # a copy: a command may write a page (bench/report.py --write)
            shutil.copytree(os.path.join(SOURCE, name), os.path.join(work, name))
        elif not name.startswith('build') and name != '.git':
            os.symlink(os.path.join(SOURCE, name), os.path.join(work, name))
    trees = {'build': BUILD, 'build-bench': BUILD, 'build-release': BUILD,
             'build-web': os.environ.get('WEB_BUILD', ''), 'build-win32': os.environ.get('WIN32_BUILD', '')}
    for name, target in trees.items():
        if target and os.path.isdir(target):
            os.symlink(target, os.path.join(work, name))
    programs = os.path.join(work, '.installed')  # what the package installs, from the build
    os.mkdir(programs)
    os.symlink(os.path.join(BUILD, 'sivia-render'), os.path.join(programs, 'sivia-render'))
    # The pages' python3 is the system's, which has the packages they name.
    os.symlink(sys.executable, os.path.join(programs, 'python3'))
    return work, programs


def tree_of(command):
    args = shlex.split(command)
    return args[args.index('-B') + 1]


def fresh_copy(into):
    """The source tree copied into a new folder under `into`, without its build trees."""
    def ignore(folder, names):
        if os.path.samefile(folder, SOURCE):
            return [n for n in names if n.startswith('build') or n == '.git']
        return ['__pycache__'] if '__pycache__' in names else []
    copy = tempfile.mkdtemp(dir=into)
    shutil.rmtree(copy)
    shutil.copytree(SOURCE, copy, ignore=ignore, symlinks=True)
    return copy


def run(command, cwd, with_lib=False):
    script = ('. scripts/lib.sh && ' if with_lib else '') + command
    res = subprocess.run(['bash', '-c', 'set -euo pipefail; ' + script], cwd=cwd, capture_output=True, text=True,
                         timeout=600)
    return res.returncode, (res.stdout + res.stderr)[-3000:]


class DocumentedCommands(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        if not SOURCE:
            raise unittest.SkipTest('SOURCE_DIR must name the source tree')

    def test_every_configure_works_before_and_after_the_test_scripts(self):
        documented = documented_configures()
        self.assertTrue(any(tree_of(c) == 'build-win32' for c in documented), 'no Windows build command found')
        self.assertTrue(any(tree_of(c) == 'build-web' for c in documented), 'no web build command found')
        scripted = script_configures()
        self.assertIn('build', scripted)

        # (what, [(command, through lib.sh)]) for each order to try, in a copy of its own.
        plans = []
        for command, page in documented.items():
            doc = (command, False)
            script = scripted.get(tree_of(command))
            if script:
                plans.append(('%s, then scripts/test: %s' % (page, command), [doc, (script, True)]))
                plans.append(('scripts/test, then %s: %s' % (page, command), [(script, True), doc]))
            else:
                plans.append(('%s: %s' % (page, command), [doc]))

        with tempfile.TemporaryDirectory(prefix='sivia-docs-') as scratch:
            def attempt(plan):
                what, steps = plan
                copy = fresh_copy(scratch)
                try:
                    for command, with_lib in steps:
                        status, output = run(command, copy, with_lib)
                        if status != 0:
                            return what, 'status %d from %r:\n%s' % (status, command, output)
                    return what, None
                finally:
                    shutil.rmtree(copy, ignore_errors=True)

            with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
                results = list(pool.map(attempt, plans))
        for what, failure in results:
            with self.subTest(what):
                self.assertIsNone(failure)

    def test_every_program_and_benchmark_command_runs_as_written(self):
        if not BUILD:
            self.skipTest('BUILD_DIR must name the suite\'s build')
        runs = documented_runs()
        self.assertTrue(any(c.startswith('python3 bench/report.py') for cs in runs.values() for c in cs),
                        'no page shows bench/report.py')
        with tempfile.TemporaryDirectory(prefix='sivia-runs-') as scratch:
            def attempt(page):
                work, programs = linked_workspace(scratch)
                env = dict(os.environ, SIVIA_BENCH_TINY='1', BENCHMARK_MIN_TIME='0.001',
                           PATH=programs + os.pathsep + os.environ['PATH'])
                for command in runs[page]:
                    needs = re.findall(r'\b(build-web|build-win32)\b', command)
                    if any(not os.path.exists(os.path.join(work, n)) for n in needs):
                        continue  # the suite was built without that target
                    res = subprocess.run(['bash', '-c', 'set -euo pipefail; ' + command], cwd=work, env=env,
                                         capture_output=True, text=True, timeout=600)
                    if res.returncode != 0:
                        return page, 'status %d from %r:\n%s' % (res.returncode, command,
                                                                   (res.stdout + res.stderr)[-3000:])
                return page, None

            with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
                results = list(pool.map(attempt, sorted(runs)))
        for page, failure in results:
            with self.subTest(page):
                self.assertIsNone(failure)

    def test_the_citation_names_the_projects_version(self):
        with open(os.path.join(SOURCE, 'CMakeLists.txt')) as f:
            version = re.search(r'project\(sivia\b[^)]*\bVERSION (\S+?)\)', f.read()).group(1)
        with open(os.path.join(SOURCE, 'CITATION.cff')) as f:
            citation = f.read()
        self.assertRegex(citation, r'(?m)^cff-version: 1\.2\.0$')
        self.assertRegex(citation, r'(?m)^version: "%s"$' % re.escape(version))

    def test_relative_links_name_files_that_exist(self):
        for page, text in pages():
            folder = os.path.dirname(os.path.join(SOURCE, page))
            for target in re.findall(r'\]\(([^)\s]+)\)', text):
                if re.match(r'[a-z]+:', target) or target.startswith('#'):
                    continue
                with self.subTest(page=page, link=target):
                    self.assertTrue(os.path.exists(os.path.join(folder, target.split('#')[0])))


if __name__ == '__main__':
    unittest.main(argv=sys.argv[:1] + sys.argv[1:])
