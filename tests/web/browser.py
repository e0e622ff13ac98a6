"""Headless Chromium driven through its DevTools protocol, for the page's tests and its
benchmark. Debian's chromium and python3-websocket; nothing leaves the machine.

    with Browser() as b:
        b.open('file:///.../sivia.html', 640, 400, scale=2)
        b.click(10, 10)
        width, height, rgb = b.canvas_rgb()
"""

import base64
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import websocket

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
from testkit import wait_for  # noqa: E402
from xsession import Session  # noqa: E402

CHROMIUM = shutil.which('chromium') or '/usr/bin/chromium'


class BrowserError(RuntimeError):
    """Chromium failed, or a page did not reach what was waited for."""


# The canvas's pixels as base64 RGB, after checking that every alpha is 255.
_CANVAS_RGB = r'''(() => {
  const c = document.getElementById('client');
  const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  const rgb = new Uint8Array(c.width * c.height * 3);
  let opaque = true;
  for (let i = 0, j = 0; i < data.length; i += 4, j += 3) {
    rgb[j] = data[i]; rgb[j + 1] = data[i + 1]; rgb[j + 2] = data[i + 2];
    if (data[i + 3] !== 255) opaque = false;
  }
  let text = '';
  for (let i = 0; i < rgb.length; i += 0x8000) text += String.fromCharCode.apply(null, rgb.subarray(i, i + 0x8000));
  return JSON.stringify({width: c.width, height: c.height, opaque, rgb: btoa(text)});
})()'''


class Browser(Session):
    """One headless Chromium with a fresh profile, and its first tab. Leaving kills it
    and removes the profile. js_flags, if given, is passed to V8 (--js-flags)."""

    def __init__(self, js_flags=None):
        self.js_flags = js_flags
        self._proc = None
        self._ws = None
        self._tmp = None
        self._id = 0
        self._events = []

    def _start(self):
        self._tmp = tempfile.mkdtemp(prefix='sivia-chromium-')
        profile = os.path.join(self._tmp, 'profile')
        args = [CHROMIUM, '--headless=new', '--remote-debugging-port=0', '--user-data-dir=' + profile,
                '--disable-background-networking', '--disable-component-update', '--disable-sync',
                '--no-first-run', '--no-default-browser-check', '--disable-extensions',
                '--mute-audio']
        if os.geteuid() == 0:
            args.append('--no-sandbox')  # Chromium refuses to run as root with its sandbox
        if self.js_flags:
            args.append('--js-flags=' + self.js_flags)
        args.append('about:blank')
        self._log = open(os.path.join(self._tmp, 'chromium.log'), 'wb')
        self._proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=self._log, stderr=self._log,
                                      start_new_session=True)
        port_file = os.path.join(profile, 'DevToolsActivePort')

        def port():
            if self._proc.poll() is not None:
                raise BrowserError('chromium exited with status %d: %s' % (self._proc.returncode, self.log()))
            try:
                with open(port_file) as f:
                    lines = f.read().split('\n')
                return int(lines[0]) if len(lines) > 1 and lines[1] else None
            except (OSError, ValueError):
                return None
        number = wait_for(port, 60, 'chromium to open its DevTools port')

        def page_target():
            import urllib.request
            try:
                with urllib.request.urlopen('http://127.0.0.1:%d/json/list' % number, timeout=5) as r:
                    targets = json.load(r)
            except OSError:
                return None
            return next((t['webSocketDebuggerUrl'] for t in targets if t.get('type') == 'page'), None)
        url = wait_for(page_target, 30, "chromium's first tab")
        self._ws = websocket.create_connection(url, timeout=120, suppress_origin=True)
        self.send('Page.enable')
        self.send('Runtime.enable')

    def _stop(self):
        if self._ws is not None:
            try:
                self._ws.close()
            except OSError:
                pass
            self._ws = None
        if self._proc is not None:
            if self._proc.poll() is None:
                try:
                    os.killpg(self._proc.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            self._proc.wait()
            self._proc = None
            self._log.close()
        if self._tmp:
            shutil.rmtree(self._tmp, ignore_errors=True)
            self._tmp = None

    def memory(self):
        """The resident memory in bytes of each of Chromium's processes, by its --type
        (the browser process is 'browser'); read from /proc, so Linux only."""
        sizes = {}
        for pid in os.listdir('/proc'):
            if not pid.isdigit():
                continue
            try:
                with open('/proc/%s/stat' % pid) as f:
                    stat = f.read()
                if int(stat[stat.rindex(')') + 2:].split()[2]) != self._proc.pid:  # its process group
                    continue
                with open('/proc/%s/cmdline' % pid, 'rb') as f:
                    args = f.read().decode(errors='replace').replace('\0', ' ').split()
                with open('/proc/%s/status' % pid) as f:
                    rss = next(int(line.split()[1]) * 1024 for line in f if line.startswith('VmRSS:'))
            except (OSError, ValueError, StopIteration):
                continue  # gone meanwhile, or a kernel thread
            kind = next((a[len('--type='):] for a in args if a.startswith('--type=')), 'browser')
            sizes[kind] = sizes.get(kind, 0) + rss
        return sizes

    def log(self):
        try:
            with open(os.path.join(self._tmp, 'chromium.log'), 'rb') as f:
                return f.read().decode(errors='replace').strip()[-2000:]
        except OSError:
            return ''

    # -- the protocol --------------------------------------------------------------

    def send(self, method, **params):
        """Sends one command and returns its result; events that arrive meanwhile are kept."""
        self._id += 1
        self._ws.send(json.dumps({'id': self._id, 'method': method, 'params': params}))
        while True:
            message = json.loads(self._ws.recv())
            if message.get('id') == self._id:
                if 'error' in message:
                    raise BrowserError('%s: %s' % (method, message['error'].get('message')))
                return message.get('result', {})
            if 'method' in message:
                self._events.append(message)

    def wait_event(self, method, timeout):
        """Reads messages until an event of that kind has arrived; returns its parameters."""
        deadline = time.monotonic() + timeout
        while not self.events(method):
            left = deadline - time.monotonic()
            if left <= 0:
                raise BrowserError('timed out after %gs waiting for %s' % (timeout, method))
            self._ws.settimeout(left)
            try:
                message = json.loads(self._ws.recv())
            except websocket.WebSocketTimeoutException:
                continue
            finally:
                self._ws.settimeout(120)
            if 'method' in message:
                self._events.append(message)
        return self.events(method)[-1]

    def events(self, method):
        """The parameters of every event of that kind received so far."""
        return [e['params'] for e in self._events if e['method'] == method]

    def evaluate(self, expression):
        """The value of a JavaScript expression in the page (promises awaited)."""
        result = self.send('Runtime.evaluate', expression=expression, returnByValue=True, awaitPromise=True)
        if 'exceptionDetails' in result:
            details = result['exceptionDetails']
            raise BrowserError('%s: %s' % (expression[:80], details.get('exception', {}).get('description')
                                           or details.get('text')))
        return result['result'].get('value')

    # -- the page ------------------------------------------------------------------

    def viewport(self, width, height, scale=1):
        """The viewport in CSS pixels and its devicePixelRatio."""
        self.send('Emulation.setDeviceMetricsOverride', width=width, height=height, deviceScaleFactor=scale,
                  mobile=False)

    def open(self, url, width, height, scale=1, before=None):
        """Loads url in a viewport of width x height CSS pixels at devicePixelRatio scale
        and waits until its canvas has that backing size (or the page says it cannot
        draw). before, if given, is a script run in the page before its own."""
        if before:
            self.send('Page.addScriptToEvaluateOnNewDocument', source=before)
        self.viewport(width, height, scale)
        self._events.clear()
        self.send('Page.navigate', url=url)
        self.wait_event('Page.loadEventFired', 30)

    def wait_backing_size(self, width, height, timeout=30):
        """Waits until the canvas's backing store is width x height device pixels."""
        wait_for(lambda: self.evaluate('(() => { const c = document.getElementById("client");'
                                       ' return c.width === %d && c.height === %d; })()' % (width, height)),
                 timeout, 'a %dx%d canvas' % (width, height))

    def mouse(self, kind, x, y, button='left', buttons=0):
        self.send('Input.dispatchMouseEvent', type=kind, x=x, y=y, button=button, buttons=buttons, clickCount=1)

    def click(self, x, y, button='left'):
        """A press and release of button at (x, y) in CSS pixels; returns once the page has
        handled both."""
        mask = {'left': 1, 'right': 2, 'middle': 4}[button]
        self.mouse('mouseMoved', x, y, button='none')
        self.mouse('mousePressed', x, y, button, mask)
        self.mouse('mouseReleased', x, y, button, 0)
        self.evaluate('new Promise(r => requestAnimationFrame(() => r(0)))')

    def tap(self, x, y):
        """A tap of one finger at (x, y) in CSS pixels, on an emulated touch screen."""
        self.send('Emulation.setTouchEmulationEnabled', enabled=True, maxTouchPoints=1)
        self.send('Input.dispatchTouchEvent', type='touchStart', touchPoints=[{'x': x, 'y': y}])
        self.send('Input.dispatchTouchEvent', type='touchEnd', touchPoints=[])
        self.evaluate('new Promise(r => requestAnimationFrame(() => r(0)))')

    def canvas_rgb(self):
        """(width, height, RGB bytes rows top to bottom) of the canvas's backing store."""
        value = json.loads(self.evaluate(_CANVAS_RGB))
        if not value['opaque']:
            raise BrowserError('the canvas has pixels that are not opaque')
        return value['width'], value['height'], base64.b64decode(value['rgb'])
