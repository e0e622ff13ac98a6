#!/usr/bin/env python3
"""sivia.html in headless Chromium, opened from disk: the title, the favicon drawn from
the application icon, a canvas filling the viewport in device pixels and showing the
form's background until a left click (or a tap) paints exactly what sivia-render gives at
the backing size; other buttons paint nothing; a resize shows the background again; a
browser without WebAssembly, or with too little memory, gets a sentence instead.

Environment: SIVIA_PAGE (build-web/sivia.html), SIVIA_RENDER, MAKE_ICON (make-icon --rgb
gives the icon's 32 x 32 RGB picture).
"""

import base64
import json
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))

from browser import Browser  # noqa: E402
from testkit import background, first_difference, render_rgb, wait_for  # noqa: E402

PAGE = os.path.abspath(os.environ.get('SIVIA_PAGE', 'build-web/sivia.html'))
URL = 'file://' + PAGE
SIVIA_RENDER = os.environ.get('SIVIA_RENDER', 'build/sivia-render')
MAKE_ICON = os.environ.get('MAKE_ICON', 'build/tests/win32/make-icon')

# The favicon as the browser decodes it: its size and RGB pixels.
FAVICON_RGB = r'''new Promise((resolve, reject) => {
  const image = new Image();
  image.onload = () => {
    const c = document.createElement('canvas');
    c.width = image.naturalWidth; c.height = image.naturalHeight;
    const g = c.getContext('2d');
    g.drawImage(image, 0, 0);
    const data = g.getImageData(0, 0, c.width, c.height).data;
    let rgb = '';
    for (let i = 0; i < data.length; i += 4) rgb += String.fromCharCode(data[i], data[i + 1], data[i + 2]);
    resolve(JSON.stringify([c.width, c.height, btoa(rgb)]));
  };
  image.onerror = () => reject(new Error('the favicon does not decode'));
  image.src = document.querySelector('link[rel=icon]').href;
})'''

STATE = '''JSON.stringify({
  canvasShown: !document.getElementById('client').hidden,
  message: document.getElementById('message').hidden ? null : document.getElementById('message').textContent,
  scroll: [document.scrollingElement.scrollWidth, document.scrollingElement.scrollHeight, innerWidth, innerHeight],
  box: (r => [r.left, r.top, r.width, r.height])(document.getElementById('client').getBoundingClientRect())})'''


class PageTest(unittest.TestCase):
    def setUp(self):
        if not os.path.exists(PAGE):
            self.fail('%s is missing: build it with the wasm32-wasi toolchain file' % PAGE)
        self.browser = None

    def start(self, js_flags=None):
        self.browser = self.enterContext(Browser(js_flags))
        return self.browser

    def state(self):
        return json.loads(self.browser.evaluate(STATE))

    def open(self, width, height, scale=1, **kw):
        self.browser.open(URL, width, height, scale, **kw)
        self.browser.wait_backing_size(width * scale, height * scale)

    def assert_shows(self, want, what):
        width, height, rgb = self.browser.canvas_rgb()
        difference = first_difference(rgb, want, width)
        self.assertIsNone(difference, '%s at %dx%d: %s' % (what, width, height, difference))

    def assert_background(self, width, height, what):
        self.assert_shows(background(width, height), what)

    def assert_render(self, width, height, what):
        self.assert_shows(render_rgb(SIVIA_RENDER, width, height), what)

    def test_opens_from_disk_with_title_favicon_and_background(self):
        b = self.start()
        b.send('Network.enable')
        self.open(400, 300)
        self.assertEqual(b.evaluate('document.title'), 'Form1')

        width, height, favicon = json.loads(b.evaluate(FAVICON_RGB))
        self.assertEqual((width, height), (32, 32))
        with tempfile.TemporaryDirectory() as tmp:
            subprocess.run([MAKE_ICON, '--rgb', os.path.join(tmp, 'icon.rgb')], check=True, timeout=30)
            with open(os.path.join(tmp, 'icon.rgb'), 'rb') as f:
                icon = f.read()
        self.assertIsNone(first_difference(base64.b64decode(favicon), icon, 32), 'the favicon is not the icon')

        state = self.state()
        self.assertTrue(state['canvasShown'])
        self.assertIsNone(state['message'])
        self.assertEqual(state['box'], [0, 0, 400, 300], 'the canvas does not fill the viewport')
        self.assertEqual(state['scroll'], [400, 300, 400, 300], 'the page scrolls')
        self.assert_background(400, 300, 'before the first click')

        requested = [e['request']['url'][:40] for e in b.events('Network.requestWillBeSent')]
        self.assertTrue(requested, 'no request seen at all')
        self.assertEqual([u for u in requested if not u.startswith(('file:', 'data:'))], [],
                         'the page asks the network for something')

    def test_left_click_and_tap_paint_the_render_at_the_backing_size(self):
        self.start()
        # (CSS width, height, devicePixelRatio, how): the backing store is in device pixels.
        for width, height, scale, how in [(640, 400, 1, 'click'), (500, 300, 2, 'click'), (300, 200, 2, 'tap')]:
            with self.subTest(width=width, height=height, scale=scale, how=how):
                self.open(width, height, scale)
                if how == 'click':
                    self.browser.click(width // 3, height // 2)
                else:
                    self.browser.tap(width // 3, height // 2)
                    wait_for(lambda: self.browser.canvas_rgb()[2][:3] != background(1, 1), 10,
                             'the tap to paint')
                self.assert_render(width * scale, height * scale, 'after a %s at ratio %d' % (how, scale))
                self.browser.click(width - 1, height - 1)
                self.assert_render(width * scale, height * scale, 'after a second click in the corner')

    def test_other_buttons_paint_nothing(self):
        b = self.start()
        self.open(320, 240)
        for button in ('right', 'middle'):
            b.click(100, 100, button)
            self.assert_background(320, 240, 'after a %s click' % button)
        b.click(100, 100)
        for button in ('right', 'middle'):
            b.click(50, 50, button)
            self.assert_render(320, 240, 'after a left click, then a %s click' % button)

    def test_resize_shows_background_then_click_is_exact(self):
        b = self.start()
        self.open(480, 320)
        b.click(10, 10)
        # (CSS width, height, devicePixelRatio) one after the other on the same page; each
        # changes the CSS size, as a zoom does (an emulated ratio alone signals nothing).
        for width, height, scale in [(360, 420, 1), (300, 350, 2), (530, 250, 1)]:
            with self.subTest(width=width, height=height, scale=scale):
                b.viewport(width, height, scale)
                b.wait_backing_size(width * scale, height * scale)
                self.assert_background(width * scale, height * scale, 'after the resize')
                b.click(width // 2, height // 2)
                self.assert_render(width * scale, height * scale, 'after a click at the new size')

    def test_without_webassembly_says_so(self):
        b = self.start()
        b.open(URL, 400, 300, before='delete globalThis.WebAssembly;')
        state = self.state()
        self.assertFalse(state['canvasShown'])
        self.assertIn('WebAssembly', state['message'] or '')

    def test_memory_running_out_says_so(self):
        # The browser gives the module 300 pages of 64 KiB: a 3840 x 2160 client area needs
        # 33 MB.
        self.start(js_flags='--wasm-max-mem-pages=300').open(URL, 1920, 1080, 2)
        # Until its script has run, the page shows the sentence for browsers without scripts.
        message = wait_for(lambda: self.state()['message'] if 'stopped' in (self.state()['message'] or '') else None,
                           30, 'the message of a stopped paving')
        self.assertIn('out of memory', message)
        self.assertIn('3840 \u00d7 2160', message)
        self.assertFalse(self.state()['canvasShown'])
        self.browser.click(10, 10)  # nothing more is called: the page stays as it is
        self.assertEqual(self.state()['message'], message)


if __name__ == '__main__':
    unittest.main()
