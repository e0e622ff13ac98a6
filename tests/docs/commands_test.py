"""The README and the pages of docs/ as a new user follows them: every cmake configure
command in their code blocks works as written in a fresh copy of the source, and in either
order with the configure that scripts/test runs for the same tree; every relative link
names a file that is there.

Needs SOURCE_DIR in the environment (the source tree); the packages the commands name must
be installed (scripts/test installs them before it runs this).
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
