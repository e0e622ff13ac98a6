"""32-bit Wine for the tests of the Windows executable: a fresh prefix in a temporary
folder, offline and silent, on an XSession's display (or on none).

    with XSession() as x, Wine(x) as wine:
        proc = wine.start(exe)
        wid = wine.find_window('^Form1$', proc)

Leaving ends every Wine process of the prefix (wineserver -k) and removes the prefix.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

from testkit import XError


class Wine:
    def __init__(self, xsession):
        self.x = xsession
        self.prefix = None
        self.env = None
        self._procs = []

    def __enter__(self):
        self.prefix = tempfile.mkdtemp(prefix='sivia-wine-')
        self.use_display(self.x)
        return self

    def use_display(self, xsession):
        """Runs what follows on xsession's display, or with no display at all for None;
        ends the prefix's Wine processes started so far."""
        self._stop_server()
        self.x = xsession
        if xsession is not None:
            base = xsession.env
        else:
            base = {k: v for k, v in os.environ.items() if k not in ('DISPLAY', 'WAYLAND_DISPLAY')}
        self.env = dict(base, WINEPREFIX=self.prefix, WINEARCH='win32', WINEDEBUG='-all',
                        # No Mono or Gecko installers (offline), and no menu entries or file
                        # associations written into the user's desktop.
                        WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d')

    def set_dpi(self, dpi):
        """The prefix's screen DPI (LogPixels), for the programs started from now on."""
        res = subprocess.run(['wine', 'reg', 'add', r'HKCU\Control Panel\Desktop', '/v', 'LogPixels', '/t',
                              'REG_DWORD', '/d', str(dpi), '/f'], env=self.env, capture_output=True, timeout=120)
        if res.returncode != 0:
            raise XError('setting LogPixels failed: %s' % res.stderr.decode(errors='replace').strip())

    def _stop_server(self):
        if self.env is None:
            return
        try:
            subprocess.run(['wineserver', '-k'], env=self.env, capture_output=True, timeout=60)
        except (OSError, subprocess.TimeoutExpired):
            pass

    def __exit__(self, *exc):
        self._stop_server()
        for proc in self._procs:
            if proc.poll() is None:
                proc.kill()
            proc.wait()
        shutil.rmtree(self.prefix, ignore_errors=True)
        return False

    def start(self, exe, *args, cwd=None):
        """Starts `wine exe args` in cwd; its output goes to a log in the prefix (see log())."""
        log = open(os.path.join(self.prefix, 'program.log'), 'wb')
        proc = subprocess.Popen(['wine', os.path.abspath(exe)] + list(args), env=self.env, stdin=subprocess.DEVNULL,
                                stdout=log, stderr=subprocess.STDOUT, cwd=cwd)
        log.close()
        self._procs.append(proc)
        return proc

    def log(self, limit=2000):
        """The end of what the last program started wrote (all of it if limit is None)."""
        try:
            with open(os.path.join(self.prefix, 'program.log'), 'rb') as f:
                text = f.read().decode(errors='replace').strip()
                return text if limit is None else text[-limit:]
        except OSError:
            return ''

    def find_window(self, name_regex, proc, timeout=120):
        """The window's id, waiting while Wine sets up the prefix. Wine's own windows come
        and go meanwhile, which can make one search fail: search again until the timeout,
        but stop at once if the program has ended."""
        deadline = time.monotonic() + timeout
        while True:
            if proc.poll() is not None:
                raise XError('the program ended with status %d before its window appeared: %s'
                             % (proc.returncode, self.log()))
            left = deadline - time.monotonic()
            if left <= 0:
                raise XError('no window named %r within %gs: %s' % (name_regex, timeout, self.log()))
            try:
                return self.x.find_window(name_regex, timeout=min(left, 10))
            except XError:
                time.sleep(0.2)


def run_script(main, doc, nargs):
    """The command line of a test script: main(*args) with exactly nargs arguments, else
    the usage in doc; a failed check prints FAIL and its reason and exits 1."""
    if len(sys.argv) != nargs + 1:
        sys.exit(doc)
    try:
        main(*sys.argv[1:])
    except (AssertionError, XError) as e:
        print('FAIL:', e, flush=True)
        sys.exit(1)
