#!/usr/bin/env python3
"""sivia.html as the explorer, in headless Chromium, opened from disk: the set, box and
epsilon from the query or the fragment paint exactly what sivia-render gives for them at
the canvas's size; a formula typed and entered is paved, a bad one is shown with its
column and the picture kept; the wheel and a drag move the box, the fields and the
address follow and the new box is paved exactly; a paving of millions of leaves runs in
a worker, the page answers keys meanwhile, and new input cancels it.

Environment: SIVIA_PAGE (build-web/sivia.html), SIVIA_RENDER.
"""

import json
import math
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))

from browser import Browser  # noqa: E402
from testkit import first_difference, png_to_rgb, wait_for  # noqa: E402

PAGE = os.path.abspath(os.environ.get('SIVIA_PAGE', 'build-web/sivia.html'))
URL = 'file://' + PAGE
SIVIA_RENDER = os.environ.get('SIVIA_RENDER', 'build/sivia-render')
RING = '1 <= x^2 + y^2 + x*y <= 2'
DISC = 'x^2 + y^2 <= 1'
DECAY = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'docs', 'decay.csv')

# What the explorer shows: its fields, its two lines, the canvas and the address.
STATE = '''(() => {
  const $ = id => document.getElementById(id);
  const problem = $('problem');
  return JSON.stringify({
    set: $('set').value, box: ['xmin', 'xmax', 'ymin', 'ymax'].map(id => $(id).value).join(','), eps: $('eps').value,
    method: $('method').value, vars: $('vars').value, note: $('note').hidden ? null : $('note').textContent,
    problem: problem.hidden ? null : problem.textContent, marked: (problem.querySelector('mark') || {}).textContent,
    column: problem.dataset.column, status: $('status').textContent, busy: $('explorer').hasAttribute('aria-busy'),
    label: $('client').getAttribute('aria-label'), width: $('client').width, height: $('client').height,
    href: location.href, title: document.title});
})()'''

# Run before the page's own script: counts the pictures the page puts on a canvas.
COUNT_PICTURES = '''window.pictures = 0;
  for (const name of ['putImageData', 'drawImage']) {
    const draw = CanvasRenderingContext2D.prototype[name];
    CanvasRenderingContext2D.prototype[name] = function (...args) { ++pictures; return draw.apply(this, args); };
  }'''


def render_set(set_text, box, eps, width, height, method='bisection'):
    """sivia-render's picture of the set at width x height, as raw RGB."""
    with tempfile.TemporaryDirectory(prefix='sivia-render-') as tmp:
        out = os.path.join(tmp, 'render.png')
        subprocess.run([SIVIA_RENDER, '--set', set_text, '--box', box, '--eps', eps, '--method', method,
                        '--size', '%dx%d' % (width, height), '--output', out],
                       check=True, capture_output=True, timeout=120)
        with open(out, 'rb') as f:
            return png_to_rgb(f.read())[2]


def address(href):
    """The explorer's parameters in an address, from the query or the fragment."""
    parts = urllib.parse.urlsplit(href)
    text = parts.fragment if 'set=' in parts.fragment else parts.query
    return {name: urllib.parse.unquote(value) for name, value in
            (pair.split('=', 1) for pair in text.split('&') if '=' in pair)}


def query(set_text, box, eps):
    return 'set=%s&box=%s&eps=%s' % (urllib.parse.quote(set_text, safe=''), box, eps)


class ExplorerTest(unittest.TestCase):
    def setUp(self):
        if not os.path.exists(PAGE):
            self.fail('%s is missing: build it with the wasm32-wasi toolchain file' % PAGE)
        self.browser = self.enterContext(Browser())

    def state(self):
        return json.loads(self.browser.evaluate(STATE))

    def open(self, suffix, width=640, height=480, scale=1):
        self.browser.open(URL + suffix, width, height, scale)

    def wait_paved(self, timeout=60):
        """Waits until the picture on the canvas is the paving of the set, box and epsilon
        in the fields, and returns the state."""
        def paved():
            s = self.state()
            if s['busy'] or not s['label'] or s['problem']:
                return None
            b = s['box'].split(',')
            h, v = s['vars'].split(',') if s['vars'] else ('x', 'y')
            want = 'Paving of the set %s over %s from %s to %s and %s from %s to %s, epsilon %s:' % (
                s['set'], h, b[0], b[1], v, b[2], b[3], s['eps'])
            return s if s['label'].startswith(want) else None
        return wait_for(paved, timeout, 'the paving of the fields')

    def assert_render(self, what):
        s = self.state()
        width, height, rgb = self.browser.canvas_rgb()
        want = render_set(s['set'], s['box'], s['eps'], width, height, s['method'])
        difference = first_difference(rgb, want, width)
        self.assertIsNone(difference, '%s: %s over %s at %s, %dx%d: %s' % (
            what, s['set'], s['box'], s['eps'], width, height, difference))

    def test_parameters_in_query_and_fragment_paint_the_render(self):
        b = self.browser
        b.send('Network.enable')
        # (address suffix, CSS width, height, devicePixelRatio, the fields it gives)
        cases = [
            ('?set=x%5E2%2By%5E2%3C%3D1&box=-1.5,1.5,-1.5,1.5&eps=0.001', 640, 480, 1,
             ('x^2+y^2<=1', '-1.5,1.5,-1.5,1.5', '0.001')),
            # Typed by hand: a '+' is a plus, not a space.
            ('#set=x^2+y^2<=1&box=-1,2,-0.5,1&eps=0.02', 500, 320, 2, ('x^2+y^2<=1', '-1,2,-0.5,1', '0.02')),
            ('?' + query('y <= sin(x)', '-4,4,-2,2', '0.01'), 360, 640, 3, ('y <= sin(x)', '-4,4,-2,2', '0.01')),
            ('?edit', 400, 300, 2, (RING, '-3,3,-3,3', '0.01')),
            # A quantified set: the shadow of a ball.
            ('?' + query('exists z in [-1, 1]: x^2 + y^2 + z^2 <= 1', '-1.5,1.5,-1.5,1.5', '0.02'), 400, 300, 1,
             ('exists z in [-1, 1]: x^2 + y^2 + z^2 <= 1', '-1.5,1.5,-1.5,1.5', '0.02')),
        ]
        for suffix, width, height, scale, fields in cases:
            with self.subTest(suffix=suffix, scale=scale):
                self.open(suffix, width, height, scale)
                s = self.wait_paved()
                self.assertEqual((s['set'], s['box'], s['eps']), fields)
                self.assertEqual(s['width'], width * scale, 'the canvas is not as wide as the page')
                self.assert_render('opened with %s at ratio %d' % (suffix, scale))
                counts = {name: int(n.replace(',', '')) for n, name in
                          re.findall(r'([\d,]+) (leaves|inside|outside|undetermined)', s['status'])}
                self.assertEqual(len(counts), 4, s['status'])
                self.assertEqual(counts['leaves'], counts['inside'] + counts['outside'] + counts['undetermined'],
                                 s['status'])
                self.assertRegex(s['status'], r'paved in \d+ ms$')
                for name in ('inside', 'outside', 'undetermined'):
                    self.assertIn('{:,} leaves {}'.format(counts[name], name), s['label'])
        requested = [e['request']['url'][:40] for e in b.events('Network.requestWillBeSent')]
        self.assertEqual([u for u in requested if not u.startswith(('file:', 'data:', 'blob:'))], [],
                         'the page asks the network for something')

    def test_without_workers_the_page_paves_itself(self):
        self.browser.open(URL + '?' + query(DISC, '-2,2,-1,1', '0.01'), 500, 300, 1, before='delete window.Worker;')
        self.wait_paved()
        self.assert_render('without workers')

    def test_memory_running_out_in_the_worker_says_so(self):
        # 300 pages of 64 KiB for each instance: the worker's picture at 3840 x 2160
        # needs 33 MB. The page stays the explorer and says why there is no picture.
        self.browser = self.enterContext(Browser(js_flags='--wasm-max-mem-pages=300'))
        self.open('?edit', 1920, 1080, 2)
        s = wait_for(lambda: self.state() if 'stopped' in self.state()['status'] else None, 30, 'a message')
        self.assertIn('out of memory', s['status'])
        self.assertIn('3840 \u00d7 ', s['status'])
        self.assertIsNone(s['label'])
        self.assertFalse(s['busy'])

    def test_fields_are_labelled_in_tab_order(self):
        self.open('?edit')
        self.wait_paved()
        order = json.loads(self.browser.evaluate('''JSON.stringify([...document.querySelectorAll(
            '#explorer input, #explorer button, canvas')].map(e => [e.id, e.tabIndex,
            e.getAttribute('aria-label') || (e.labels && e.labels[0] ? e.labels[0].textContent.trim() : e.textContent)]))'''))
        self.assertEqual([o[0] for o in order],
                         ['set', 'xmin', 'xmax', 'ymin', 'ymax', 'eps', 'vars', 'outliers', 'pave', 'client'])
        self.assertTrue(all(o[1] >= 0 for o in order), order)
        self.assertEqual([o[2] for o in order[:9]], ['Set', 'x from', 'x to', 'y from', 'y to', 'epsilon',
                                                     "the unknowns' names", 'Outliers', 'Pave'])

    def test_entered_formula_is_paved_and_a_bad_one_keeps_the_picture(self):
        b = self.browser
        self.open('#edit')
        self.wait_paved()
        b.evaluate('document.getElementById("set").select()')
        b.send('Input.insertText', text=DISC)
        b.send('Input.dispatchKeyEvent', type='keyDown', key='Enter', code='Enter', windowsVirtualKeyCode=13,
               text='\r')
        b.send('Input.dispatchKeyEvent', type='keyUp', key='Enter', code='Enter', windowsVirtualKeyCode=13)
        s = self.wait_paved()
        self.assertEqual(s['set'], DISC)
        self.assertEqual(address(s['href'])['set'], DISC)
        self.assertEqual(urllib.parse.urlsplit(s['href']).query, '', 'opened with a fragment, written to the query')
        self.assert_render('after typing the disc and Enter')
        picture = b.canvas_rgb()[2]

        # (bad formula, column, the character marked)
        for formula, column, marked in [('x^2 + y^2 <= 1 +', 17, ' '), ('x^2 + foo(y) <= 1', 7, 'f'),
                                        ('x <= \U0001F600', 6, '\U0001F600')]:
            with self.subTest(formula=formula):
                b.evaluate('document.getElementById("set").value = %s' % json.dumps(formula))
                b.evaluate('document.getElementById("pave").click()')
                s = self.state()
                self.assertIsNotNone(s['problem'], 'no message for ' + formula)
                self.assertIn('column %d' % column, s['problem'])
                self.assertEqual((s['column'], s['marked']), (str(column), marked))
                self.assertEqual(address(s['href'])['set'], DISC, 'the address left the last good set')
                time.sleep(0.3)
                self.assertEqual(b.canvas_rgb()[2], picture, 'the last good picture is gone')

    def test_bad_parameter_shows_the_message(self):
        # (address suffix, what the message names)
        for suffix, names in [('?set=x%5E2%20%3C%3D', 'set'), ('?' + query(DISC, '1,-1,0,1', '0.01'), 'box'),
                              ('#' + query(DISC, '-1,1,-1,1', '-2'), 'eps'), ('?set=%E0%A4%A', 'set')]:
            with self.subTest(suffix=suffix):
                self.open(suffix)
                s = wait_for(lambda: self.state() if self.state()['problem'] else None, 10, 'a message')
                self.assertIn(names, s['problem'])
                self.assertIsNone(s['label'], 'a picture for a bad parameter')

    def world_under(self, x, y):
        """The world point under CSS point (x, y) of the page, from the box in the fields."""
        return json.loads(self.browser.evaluate('''(() => {
          const $ = id => document.getElementById(id), r = $('view').getBoundingClientRect();
          const [a, b, c, d] = ['xmin', 'xmax', 'ymin', 'ymax'].map(id => Number($(id).value));
          return JSON.stringify([a + (%f - r.left) / r.width * (b - a), d - (%f - r.top) / r.height * (d - c)]);
        })()''' % (x, y)))

    def test_wheel_and_drag_move_the_box_and_the_address(self):
        b = self.browser
        self.open('?' + query(DISC, '-1.5,1.5,-1.5,1.5', '0.01'), 600, 500)
        self.wait_paved()
        x, y = 400, 300
        before = self.world_under(x, y)
        b.send('Input.dispatchMouseEvent', type='mouseWheel', x=x, y=y, deltaX=0, deltaY=-120)
        s = self.state()
        zoomed = [float(v) for v in s['box'].split(',')]
        self.assertLess(zoomed[1] - zoomed[0], 3 * 0.9, 'the wheel did not zoom in')
        after = self.world_under(x, y)
        for u, v in zip(before, after):
            self.assertAlmostEqual(u, v, delta=0.01, msg='the point under the pointer moved')
        self.assertEqual(address(s['href'])['box'], s['box'])
        self.wait_paved()
        self.assert_render('after the wheel')

        box = self.state()['box']
        b.mouse('mouseMoved', 300, 300, button='none')
        b.mouse('mousePressed', 300, 300, 'left', 1)
        for step in range(1, 6):
            b.mouse('mouseMoved', 300 - 20 * step, 300 + 10 * step, 'left', 1)
        b.mouse('mouseReleased', 200, 350, 'left', 0)
        s = self.state()
        old, new = [float(v) for v in box.split(',')], [float(v) for v in s['box'].split(',')]
        self.assertGreater(new[0], old[0], 'a drag to the left did not move the box right')
        self.assertGreater(new[2], old[2], 'a drag down did not move the box up')
        self.assertAlmostEqual(new[1] - new[0], old[1] - old[0], delta=1e-3)
        self.assertEqual(address(s['href'])['box'], s['box'])
        self.wait_paved()
        self.assert_render('after the drag')

    def test_a_click_repaves_and_keys_zoom_and_pan(self):
        b = self.browser
        self.open('?' + query(DISC, '-2,2,-2,2', '0.05'), 400, 400)
        self.wait_paved()
        b.evaluate('''window.said = [];
          new MutationObserver(() => said.push(document.getElementById("status").textContent))
            .observe(document.getElementById("status"), {childList: true, characterData: true, subtree: true})''')
        b.click(200, 200)
        said = wait_for(lambda: (lambda t: t if any('paved in' in x for x in t) else None)(b.evaluate('said')), 30,
                        'the paving of a click')
        self.assertTrue(said[0].startswith('Paving'), said)
        self.assert_render('after a click')
        self.assertEqual(b.evaluate('document.activeElement.id'), 'client', 'a click does not focus the canvas')
        # (key, its key code, the box after it), one after the other
        for key, code, box in [('+', 187, '-1,1,-1,1'), ('-', 189, '-2,2,-2,2'), ('ArrowLeft', 37, '-2.4,1.6,-2,2'),
                               ('ArrowUp', 38, '-2.4,1.6,-1.6,2.4'), ('0', 48, '-2,2,-2,2')]:
            with self.subTest(key=key):
                text = key if len(key) == 1 else ''
                b.send('Input.dispatchKeyEvent', type='keyDown', key=key, windowsVirtualKeyCode=code, text=text)
                b.send('Input.dispatchKeyEvent', type='keyUp', key=key, windowsVirtualKeyCode=code)
                self.assertEqual(self.state()['box'], box)
        self.wait_paved()
        self.assert_render('after the keys')

    def test_pinch_zooms_about_its_middle_and_a_double_click_goes_back(self):
        b = self.browser
        self.open('?' + query(DISC, '-2,2,-2,2', '0.05'), 400, 400)
        self.wait_paved()
        b.send('Emulation.setTouchEmulationEnabled', enabled=True, maxTouchPoints=2)
        middle = self.world_under(250, 250)
        points = lambda d: [{'x': 250 - d, 'y': 250, 'id': 0}, {'x': 250 + d, 'y': 250, 'id': 1}]
        b.send('Input.dispatchTouchEvent', type='touchStart', touchPoints=points(20))
        for d in (30, 40, 60, 80):
            b.send('Input.dispatchTouchEvent', type='touchMove', touchPoints=points(d))
        b.send('Input.dispatchTouchEvent', type='touchEnd', touchPoints=[])
        s = self.state()
        box = [float(v) for v in s['box'].split(',')]
        self.assertAlmostEqual(box[1] - box[0], 4 / 4, delta=0.05, msg='a pinch out by 4 did not zoom in by 4')
        for u, v in zip(middle, self.world_under(250, 250)):
            self.assertAlmostEqual(u, v, delta=0.02, msg='the middle of the pinch moved')
        self.wait_paved()
        self.assert_render('after the pinch')

        b.send('Emulation.setTouchEmulationEnabled', enabled=False)
        for count in (1, 2):
            b.send('Input.dispatchMouseEvent', type='mousePressed', x=100, y=300, button='left', buttons=1,
                   clickCount=count)
            b.send('Input.dispatchMouseEvent', type='mouseReleased', x=100, y=300, button='left', buttons=0,
                   clickCount=count)
        self.assertEqual(self.state()['box'], '-2,2,-2,2', 'a double-click did not go back to the first box')
        self.wait_paved()

    def test_millions_of_leaves_leave_the_page_responsive_and_new_input_cancels(self):
        b = self.browser
        b.send('Target.setDiscoverTargets', discover=True)
        # The ring at 1e-6: some 170 million leaves, still being paved when the test
        # interrupts it (at 1e-5, 16.9 million, it can be over in under two seconds).
        self.open('?' + query(RING, '-3,3,-3,3', '1e-6'))
        wait_for(lambda: 'leaves so far' in self.state()['status'], 60, 'progress of the long paving')
        wait_for(lambda: (self.state()['label'] or '').startswith('Part of the paving'), 10, 'the picture so far')
        self.assertNotEqual(b.canvas_rgb()[2].replace(bytes.fromhex('f0f0f0'), b''), b'', 'no picture so far')
        gone = {t['targetId'] for t in b.events('Target.targetDestroyed')}
        workers = [t['targetInfo']['targetId'] for t in b.events('Target.targetCreated')
                   if t['targetInfo']['type'] == 'worker' and t['targetInfo']['targetId'] not in gone]
        # The first paints; the others, one for each of the machine's cores, pave subtrees.
        self.assertEqual(len(workers), 1 + b.evaluate('navigator.hardwareConcurrency'), 'not a worker for each core')

        # Each key typed into a field while the paving runs is handled within 100 ms of
        # its event's time stamp (when the browser took it), measured in the page.
        b.evaluate('''window.lags = [];
          document.getElementById("eps").addEventListener("keydown", e => lags.push(performance.now() - e.timeStamp));
          document.getElementById("eps").select()''')
        for key in '0.02':
            b.send('Input.dispatchKeyEvent', type='keyDown', key=key, text=key)
            b.send('Input.dispatchKeyEvent', type='keyUp', key=key)
        self.assertEqual(self.state()['eps'], '0.02')
        lags = b.evaluate('lags')
        self.assertEqual(len(lags), 4, lags)
        self.assertLess(max(lags), 100, 'keys handled %s ms after they came' % lags)
        self.assertTrue(self.state()['busy'], 'the long paving ended before the test could interrupt it')

        b.evaluate('document.getElementById("pave").click()')
        # (The evaluation reads the events that have come meanwhile.)
        wait_for(lambda: b.evaluate('0') == 0 and any(t['targetId'] == workers[0]
                                                      for t in b.events('Target.targetDestroyed')),
                 10, 'the long paving to be cancelled')
        s = self.wait_paved()
        self.assertEqual(s['eps'], '0.02')
        self.assertEqual(address(s['href'])['eps'], '0.02')
        self.assert_render('after new input during the long paving')


    def test_every_option_is_a_link_parameter(self):
        # (address suffix, the method in the field, the leaves, what the note says)
        ring = urllib.parse.quote(RING, safe='')
        for suffix, method, leaves, note in [
                ('?set=%s&method=separator' % ring, 'separator', 13174, None),
                ('?method=separator', 'separator', 13174, None),
                ('#' + query(DISC, '-2,2,-1,1', '0.02') + '&method=bisection&threads=3', 'bisection', None,
                 'paves on 3 workers: threads=3')]:
            with self.subTest(suffix=suffix):
                self.open(suffix)
                s = self.wait_paved()
                self.assertEqual(s['method'], method)
                if leaves:
                    self.assertIn('(%s leaves)' % '{:,}'.format(leaves), s['status'])
                if note:
                    self.assertIn(note, s['note'] or '')
                else:
                    self.assertIsNone(s['note'])
                self.assert_render('opened with ' + suffix)
        # A bad value is refused as the programs refuse it.
        for suffix, message in [('?method=newton', "bad method 'newton'"), ('?edit&threads=0', "thread count '0'"),
                                ('?aspect=square', "bad aspect 'square'")]:
            with self.subTest(suffix=suffix):
                self.open(suffix)
                s = wait_for(lambda: self.state() if self.state()['problem'] else None, 10, 'a message')
                self.assertIn(message, s['problem'])
                self.assertIsNone(s['label'], 'a picture for a bad parameter')

    def test_a_table_in_the_link_or_dropped_is_paved_as_sivia_render_paves_it(self):
        with open(DECAY) as f:
            table = f.read()
        options = ['--vars', 'a,b', '--set', 'lo <= a*exp(-b*t) <= hi', '--box', '1.5,2.5,0.2,0.5', '--eps', '0.001',
                   '--outliers', '2', '--method', 'separator']
        link = ('set=%s&box=1.5,2.5,0.2,0.5&eps=0.001&method=separator&vars=a,b&outliers=2' %
                urllib.parse.quote('lo <= a*exp(-b*t) <= hi', safe=''))
        with self.subTest('the table in the fragment'):
            self.open('#' + link + '&data=' + urllib.parse.quote(table, safe=''))
            self.wait_paved()
            self.assert_data_render(options, 'opened with the table in the link')
            labels = json.loads(self.browser.evaluate('''JSON.stringify(['xmin', 'xmax', 'ymin', 'ymax'].map(id => {
                const f = document.getElementById(id);
                return f.getAttribute('aria-label') || f.labels[0].textContent.trim(); }))'''))
            self.assertEqual(labels, ['a from', 'a to', 'b from', 'b to'])
        with self.subTest('the saved leaves are sivia-render --leaves, with the rows counted'):
            with tempfile.TemporaryDirectory(prefix='sivia-downloads-') as downloads:
                self.browser.send('Browser.setDownloadBehavior', behavior='allow', downloadPath=downloads)
                self.browser.evaluate('document.getElementById("save-csv").click()')
                path = os.path.join(downloads, 'sivia-leaves.csv')
                wait_for(lambda: os.path.exists(path), 30, 'the leaves')
                with open(path, 'rb') as f:
                    csv = f.read()
                want = os.path.join(downloads, 'want.csv')
                subprocess.run([SIVIA_RENDER, *options, '--data', DECAY, '--size', '64x64', '--output',
                                os.path.join(downloads, 'r.png'), '--leaves', want], check=True, capture_output=True,
                               timeout=60)
                with open(want, 'rb') as f:
                    self.assertEqual(csv, f.read())
                self.assertTrue(csv.startswith(b'class,x_lo,x_hi,y_lo,y_hi,rows_true,rows_possible,rows_false\n'))
        with self.subTest('no table: the outliers are refused, then a table dropped on the page'):
            self.open('?' + link)
            s = wait_for(lambda: self.state() if self.state()['problem'] else None, 10, 'a message')
            self.assertIn('outliers need a table', s['problem'])
            self.browser.evaluate('''(() => { const d = new DataTransfer();
                d.items.add(new File([%s], 'decay.csv', { type: 'text/csv' }));
                window.dispatchEvent(new DragEvent('drop', { dataTransfer: d, cancelable: true })); })()''' %
                                  json.dumps(table))
            s = self.wait_paved()
            self.assert_data_render(options, 'after the table was dropped')
            # The link now carries the table, in the fragment: it travels with the link, and
            # no server sees it.
            parts = urllib.parse.urlsplit(s['href'])
            self.assertIn('data=', parts.fragment)
            self.assertNotIn('data=', parts.query)
            self.assertEqual(address(s['href'])['data'], table)
        with self.subTest('a table pasted into the field and paved'):
            self.open('?' + link)
            wait_for(lambda: self.state()['problem'], 10, 'a message')
            self.browser.evaluate('document.getElementById("data").focus()')
            self.browser.send('Input.insertText', text=table)
            self.browser.evaluate('document.getElementById("pave").click()')
            s = self.wait_paved()
            self.assert_data_render(options, 'after the table was pasted')
            self.assertEqual(address(s['href'])['data'], table)
        # (a bad table, the message it shows)
        for bad, message in [('t,lo,hi\n1,2,x\n', "The table, line 2: column 'hi': 'x' is not a finite number"),
                             ('t,lo,b\n1,2,3\n', "The table, line 1: column 3: 'b' is an unknown"),
                             ('t,lo,hi\n1,2,3\n2,2,3\n', '--outliers 2 with 2 rows in the table')]:
            with self.subTest('a bad table pasted: its message, the last good picture kept', table=bad):
                picture = self.browser.canvas_rgb()[2]
                self.browser.evaluate('document.getElementById("data").value = %s' % json.dumps(bad))
                self.browser.evaluate('document.getElementById("pave").click()')
                s = self.state()
                self.assertIn(message, s['problem'] or '')
                self.assertEqual(address(s['href'])['data'], table, 'the address left the last good table')
                time.sleep(0.3)
                self.assertEqual(self.browser.canvas_rgb()[2], picture, 'the last good picture is gone')
        with self.subTest('a bad table in the link: its message, no picture'):
            self.open('#' + link + '&data=' + urllib.parse.quote('t,lo,hi\n1,2,x\n', safe=''))
            s = wait_for(lambda: self.state() if self.state()['problem'] else None, 10, 'a message')
            self.assertIn("The table, line 2: column 'hi': 'x' is not a finite number", s['problem'])
            self.assertIsNone(s['label'])
        with self.subTest('a formula that does not parse over the table: its column marked'):
            # tt is neither an unknown nor a column.
            # (A query unlike the last address's, so that the page loads again.)
            self.open('?edit#' + link.replace(urllib.parse.quote('-b*t', safe=''), urllib.parse.quote('-b*tt', safe='')) +
                      '&data=' + urllib.parse.quote(table, safe=''))
            s = wait_for(lambda: self.state() if self.state()['problem'] else None, 10, 'a message')
            self.assertEqual((s['column'], s['marked']), ('16', 't'))
            self.assertIn('The set: ', s['problem'])

    def assert_data_render(self, options, what):
        width, height, rgb = self.browser.canvas_rgb()
        with tempfile.TemporaryDirectory(prefix='sivia-render-') as tmp:
            out = os.path.join(tmp, 'render.png')
            subprocess.run([SIVIA_RENDER, *options, '--data', DECAY, '--size', '%dx%d' % (width, height),
                            '--output', out], check=True, capture_output=True, timeout=120)
            with open(out, 'rb') as f:
                want = png_to_rgb(f.read())[2]
        self.assertIsNone(first_difference(rgb, want, width), what)

    def test_a_method_chosen_is_paved_and_kept_in_the_address(self):
        b = self.browser
        self.open('?' + query(DISC, '-1.5,1.5,-1.5,1.5', '0.01'))
        self.wait_paved()
        b.evaluate('(m => { m.value = "separator"; m.dispatchEvent(new Event("change")); })'
                   '(document.getElementById("method"))')
        s = wait_for(lambda: (lambda s: s if s['label'] and 'separator' in s['label'] else None)(self.state()), 30,
                     'the paving by separator')
        self.assertEqual(address(s['href']).get('method'), 'separator')
        self.assert_render('after choosing the separator')

    def test_the_unpainted_part_of_a_paving_so_far_is_the_background(self):
        b = self.browser
        self.open('?' + query(RING, '-3,3,-3,3', '1e-6'))
        wait_for(lambda: (self.state()['label'] or '').startswith('Part of the paving'), 60, 'the picture so far')
        rgb = b.canvas_rgb()[2]
        pixels = {rgb[i:i + 3] for i in range(0, len(rgb), 3)}
        self.assertNotIn(b'\xff\xff\xff', pixels, 'white where nothing is painted yet')
        self.assertIn(b'\xf0\xf0\xf0', pixels, 'the picture so far has nothing left to paint')
        self.assertTrue(self.state()['busy'])

    # Where the previewed picture puts world points, against where the view's box puts
    # them: (x, y) of each, in CSS pixels of the view.
    PREVIEW = '''(([sx0, sx1, sy0, sy1], points) => {
      const $ = id => document.getElementById(id), c = $('client'), r = $('view').getBoundingClientRect();
      const [x0, x1, y0, y1] = ['xmin', 'xmax', 'ymin', 'ymax'].map(id => Number($(id).value));
      const m = new DOMMatrix(getComputedStyle(c).transform === 'none' ? '' : getComputedStyle(c).transform);
      return JSON.stringify(points.map(([x, y]) => {
        const p = m.transformPoint({x: (x - sx0) / (sx1 - sx0) * r.width, y: (sy1 - y) / (sy1 - sy0) * r.height});
        return [[p.x, p.y], [(x - x0) / (x1 - x0) * r.width, (y1 - y) / (y1 - y0) * r.height]];
      }));
    })(%s, %s)'''

    def test_a_gesture_previews_the_picture_where_its_box_lies(self):
        b = self.browser
        self.open('?' + query(DISC, '-1.5,1.5,-1,2', '0.01'), 600, 500)
        shown = [float(v) for v in self.wait_paved()['box'].split(',')]
        points = [[-1.5, -1], [1.5, 2], [0.25, 0.75], [-1, 1.5]]

        def check(what):
            for moved, wanted in json.loads(b.evaluate(self.PREVIEW % (json.dumps(shown), json.dumps(points)))):
                for u, v in zip(moved, wanted):
                    self.assertAlmostEqual(u, v, delta=0.5, msg='%s: the picture is not where its box is' % what)
            self.assertTrue(self.state()['label'].startswith('Paving of the set'), '%s: repaved already' % what)
        b.send('Input.dispatchMouseEvent', type='mouseWheel', x=420, y=150, deltaX=0, deltaY=-200)
        check('zoomed in about (420, 150)')
        b.send('Input.dispatchMouseEvent', type='mouseWheel', x=100, y=400, deltaX=0, deltaY=300)
        check('zoomed out about (100, 400)')
        b.mouse('mouseMoved', 300, 300, button='none')
        b.mouse('mousePressed', 300, 300, 'left', 1)
        for step in range(1, 4):
            b.mouse('mouseMoved', 300 + 30 * step, 300 - 20 * step, 'left', 1)
        check('dragged right and up')
        b.mouse('mouseReleased', 390, 240, 'left', 0)
        self.wait_paved()
        self.assert_render('after the gestures')

    def test_a_typed_box_becomes_the_home(self):
        b = self.browser
        self.open('?' + query(DISC, '-2,2,-2,2', '0.05'), 400, 400)
        self.wait_paved()

        def enter(values):
            for name, value in values:
                b.evaluate('document.getElementById("%s").select()' % name)
                b.send('Input.insertText', text=value)
            b.send('Input.dispatchKeyEvent', type='keyDown', key='Enter', code='Enter', windowsVirtualKeyCode=13,
                   text='\r')
            b.send('Input.dispatchKeyEvent', type='keyUp', key='Enter', code='Enter', windowsVirtualKeyCode=13)
            return self.wait_paved()

        def key(name, code):
            b.evaluate('document.getElementById("client").focus()')
            b.send('Input.dispatchKeyEvent', type='keyDown', key=name, windowsVirtualKeyCode=code, text=name)
            b.send('Input.dispatchKeyEvent', type='keyUp', key=name, windowsVirtualKeyCode=code)

        typed = enter([('xmin', '-1'), ('xmax', '1.5'), ('ymin', '-0.5'), ('ymax', '1')])['box']
        self.assertEqual(typed, '-1,1.5,-0.5,1')
        b.send('Input.dispatchMouseEvent', type='mouseWheel', x=100, y=300, deltaX=0, deltaY=-120)
        self.assertNotEqual(self.state()['box'], typed)
        for count in (1, 2):
            b.send('Input.dispatchMouseEvent', type='mousePressed', x=200, y=300, button='left', buttons=1,
                   clickCount=count)
            b.send('Input.dispatchMouseEvent', type='mouseReleased', x=200, y=300, button='left', buttons=0,
                   clickCount=count)
        self.assertEqual(self.state()['box'], typed, 'a double-click did not go back to the typed box')
        # A new epsilon entered after a zoom keeps the home; a new formula makes its box the home.
        key('+', 187)
        zoomed = self.state()['box']
        self.assertNotEqual(zoomed, typed)
        enter([('eps', '0.02')])
        key('0', 48)
        self.assertEqual(self.state()['box'], typed, 'the key 0 did not go back to the typed box')
        key('-', 189)
        wider = self.state()['box']
        enter([('set', 'x^2 + y^2 <= 2')])
        key('+', 187)
        key('0', 48)
        self.assertEqual(self.state()['box'], wider, 'a new formula did not make its box the home')
        self.wait_paved()

    # -- reading the picture -----------------------------------------------------

    def pointer_at(self, x, y):
        """The coordinates the page shows with the pointer at CSS point (x, y): the two
        numbers as text."""
        self.browser.mouse('mouseMoved', x, y, button='none')
        text = self.browser.evaluate('document.getElementById("pointer").textContent')
        found = re.fullmatch(r'x (-?[\d.]+), y (-?[\d.]+)', text)
        self.assertIsNotNone(found, text)
        return found.groups()

    def test_the_coordinates_under_the_pointer_before_and_after_a_zoom(self):
        b = self.browser
        self.open('?' + query(DISC, '-1.5,1.5,-1.5,1.5', '0.01'), 600, 500)
        self.wait_paved()
        # (the view's width in units, the digits it warrants: those of one pixel's width)
        for width, digits in [(3, 3), (3 / 64, 5)]:
            for x, y in [(100, 200), (450, 420), (300, 300)]:
                shown = self.pointer_at(x, y)
                box = [float(v) for v in self.state()['box'].split(',')]
                view = json.loads(b.evaluate('JSON.stringify((r => [r.width, r.height])('
                                             'document.getElementById("view").getBoundingClientRect()))'))
                self.assertAlmostEqual(box[1] - box[0], width, delta=width * 0.01)
                pixel = min((box[1] - box[0]) / view[0], (box[3] - box[2]) / view[1])
                self.assertEqual([len(v.split('.')[1]) if '.' in v else 0 for v in shown], [digits, digits], shown)
                for value, want in zip(shown, self.world_under(x, y)):
                    self.assertAlmostEqual(float(value), want, delta=pixel + 0.5 * 10 ** -digits,
                                           msg='at (%d, %d) the page says %s' % (x, y, shown))
            for _ in range(6):  # zoom in by 64 about the middle
                b.send('Input.dispatchKeyEvent', type='keyDown', key='+', windowsVirtualKeyCode=187, text='+')
                b.send('Input.dispatchKeyEvent', type='keyUp', key='+', windowsVirtualKeyCode=187)

    def test_back_undoes_a_zoom_and_a_pan(self):
        b = self.browser
        self.open('?' + query(DISC, '-1.5,1.5,-1.5,1.5', '0.01'), 600, 500)
        first = self.wait_paved()
        picture = b.canvas_rgb()[2]
        entries = b.evaluate('history.length')
        for _ in range(3):  # one gesture of three notches
            b.send('Input.dispatchMouseEvent', type='mouseWheel', x=400, y=300, deltaX=0, deltaY=-120)
        zoomed = self.wait_paved()
        time.sleep(0.3)  # the wheel's gesture is over
        b.mouse('mouseMoved', 300, 300, button='none')
        b.mouse('mousePressed', 300, 300, 'left', 1)
        for x, y in [(280, 310), (240, 330), (200, 350)]:
            b.mouse('mouseMoved', x, y, 'left', 1)
        b.mouse('mouseReleased', 200, 350, 'left', 0)
        panned = self.wait_paved()
        self.assertEqual(b.evaluate('history.length'), entries + 2, 'not one history entry per gesture')
        # (what Back goes to, and the picture it must show: None to compare with sivia-render)
        for want, shown in [(zoomed, None), (first, picture)]:
            b.evaluate('history.back()')
            s = wait_for(lambda: (lambda s: s if s['box'] == want['box'] else None)(self.state()), 10,
                         'Back to ' + want['box'])
            self.assertEqual(address(s['href'])['box'], want['box'])
            s = self.wait_paved()
            if shown is None:
                self.assert_render('after Back')
            else:
                self.assertEqual(b.canvas_rgb()[2], shown, 'Back to the first view shows another picture')
        self.assertNotEqual(panned['box'], zoomed['box'])

    def test_saved_leaves_picture_and_link(self):
        b = self.browser
        with tempfile.TemporaryDirectory(prefix='sivia-downloads-') as downloads:
            b.send('Browser.setDownloadBehavior', behavior='allow', downloadPath=downloads)

            def saved(button, name):
                path = os.path.join(downloads, name)
                if os.path.exists(path):
                    os.remove(path)
                b.evaluate('document.getElementById("%s").click()' % button)
                wait_for(lambda: os.path.exists(path), 30, name)
                with open(path, 'rb') as f:
                    return f.read()
            # (set, box, eps, method)
            for case in [(DISC, '-1.5,1.5,-1,1.2', '0.02', 'bisection'), (RING, '-3,3,-3,3', '0.05', 'separator')]:
                with self.subTest(case=case):
                    self.open('?' + query(*case[:3]) + '&method=' + case[3])
                    s = self.wait_paved()
                    csv = saved('save-csv', 'sivia-leaves.csv')
                    want = os.path.join(downloads, 'want.csv')
                    subprocess.run([SIVIA_RENDER, '--set', case[0], '--box', case[1], '--eps', case[2], '--method',
                                    case[3], '--size', '64x64', '--output', os.path.join(downloads, 'r.png'),
                                    '--leaves', want], check=True, capture_output=True, timeout=60)
                    with open(want, 'rb') as f:
                        self.assertEqual(csv, f.read(), 'the saved leaves differ from sivia-render --leaves')
                    self.assert_legend(s, csv)
            png = saved('save-png', 'sivia.png')
            width, height, rgb = png_to_rgb(png)
            self.assertEqual((width, height, rgb), b.canvas_rgb(), 'the saved picture is not the canvas')
        b.evaluate('document.getElementById("save-link").click()')
        note = wait_for(lambda: self.state()['note'], 10, 'the link said')
        href = self.state()['href']
        if 'copied' in note:
            self.assertEqual(b.evaluate('navigator.clipboard.readText()'), href)
        else:
            self.assertEqual(note, 'The link: ' + href)

    def assert_legend(self, state, csv):
        """The legend's counts are the status line's and its areas bound the sums over
        the leaves, computed exactly."""
        from fractions import Fraction
        sums, counts = {}, {}
        for line in csv.decode().splitlines()[1:]:
            name, *v = line.split(',')
            x0, x1, y0, y1 = (Fraction(float(t)) for t in v)
            sums[name] = sums.get(name, 0) + (x1 - x0) * (y1 - y0)
            counts[name] = counts.get(name, 0) + 1
        legend = self.browser.evaluate('document.getElementById("legend").innerText')
        for name in ('inside', 'outside', 'undetermined'):
            self.assertIn('%s %s, area ' % (name, '{:,}'.format(counts.get(name, 0))), legend)
            self.assertIn('{:,} {}'.format(counts.get(name, 0), name), state['status'])
        low, high = re.search(r'area of the set: ([\d.e+-]+) to ([\d.e+-]+)', legend).groups()
        self.assertLessEqual(Fraction(low), sums.get('inside', 0), legend)
        self.assertGreaterEqual(Fraction(high), sums.get('inside', 0) + sums.get('undetermined', 0), legend)
        self.assertLess(Fraction(high) - Fraction(low), sums.get('undetermined', 0) * Fraction(1001, 1000) +
                        Fraction(1, 100), 'the bounds are far wider than the undetermined area')

    # The tick labels of the axes, x then y: [[value, label, x or y in CSS pixels], ...].
    TICKS = '''JSON.stringify(['#axes text[text-anchor]', '#axes text:not([text-anchor])'].map(which =>
        [...document.querySelectorAll(which)].map(t =>
          [Number(t.dataset.value), t.textContent, Number(t.getAttribute(t.hasAttribute('text-anchor') ? 'x' : 'y'))])))'''

    def test_axes_have_round_ticks_at_their_pixels_and_toggle(self):
        b = self.browser
        self.open('?' + query(DISC, '-1.3,2.1,-0.7,0.9', '0.02'), 640, 480)
        s = self.wait_paved()
        box = [float(v) for v in s['box'].split(',')]
        w, h = json.loads(b.evaluate('JSON.stringify((r => [r.width, r.height])('
                                     'document.getElementById("view").getBoundingClientRect()))'))
        x_ticks, y_ticks = json.loads(b.evaluate(self.TICKS))
        self.assertTrue(len(x_ticks) >= 3 and len(y_ticks) >= 3, (x_ticks, y_ticks))
        # (ticks, low, high, the pixel of a value)
        for axis, low, high, pixel in [(x_ticks, box[0], box[1], lambda v: (v - box[0]) / (box[1] - box[0]) * w),
                                       (y_ticks, box[2], box[3], lambda v: (box[3] - v) / (box[3] - box[2]) * h + 4)]:
            values = [float(t[1]) for t in axis]
            self.assertEqual(values, sorted(values), axis)
            steps = {round(b_ - a, 9) for a, b_ in zip(values, values[1:])}
            self.assertEqual(len(steps), 1, axis)
            step = steps.pop()
            self.assertIn(round(step / 10 ** math.floor(math.log10(step)), 6), (1, 2, 5), 'not a round step')
            for value, label, at in axis:
                self.assertTrue(low <= float(label) <= high, label)
                self.assertAlmostEqual(float(label), value, delta=step / 1000)
                self.assertAlmostEqual(at, pixel(value), delta=1, msg='the tick %s is off its pixel' % label)
        b.evaluate('document.getElementById("axes-toggle").click()')
        self.assertTrue(b.evaluate('document.getElementById("axes").hasAttribute("hidden")'), 'the toggle left the axes')
        b.send('Emulation.setFocusEmulationEnabled', enabled=True)
        b.evaluate('document.getElementById("eps").focus()')
        wait_for(lambda: not b.evaluate('document.getElementById("axes").hasAttribute("hidden")'), 5,
                 'the axes while editing')

    def test_equal_scales_widen_the_box_and_say_so(self):
        b = self.browser
        for suffix in ['?' + query(DISC, '-1,1,-1,1', '0.02'), '?' + query(DISC, '-1,1,-1,1', '0.02') + '&aspect=equal']:
            with self.subTest(suffix=suffix):
                self.open(suffix, 800, 400)
                self.wait_paved()
                if 'aspect' not in suffix:
                    b.evaluate('document.getElementById("equal-toggle").click()')
                s = wait_for(lambda: (lambda s: s if 'equal scales' in s['status'] else None)(self.state()), 30,
                             'the equal scales paved')
                s = self.wait_paved()
                box = [float(v) for v in s['box'].split(',')]
                view = json.loads(b.evaluate('JSON.stringify((r => [r.width, r.height])('
                                             'document.getElementById("view").getBoundingClientRect()))'))
                self.assertEqual((box[2], box[3]), (-1, 1), 'the taller side changed')
                self.assertAlmostEqual((box[0] + box[1]) / 2, 0, delta=1e-3, msg='not about the centre')
                self.assertAlmostEqual((box[1] - box[0]) / view[0], (box[3] - box[2]) / view[1], delta=1e-5)
                self.assertEqual(address(s['href']).get('aspect'), 'equal')
                self.assertIn('equal scales', s['status'])
                self.assert_render('with equal scales')

    def test_the_status_line_and_the_bar_fit_a_phone(self):
        b = self.browser
        self.open('?' + query(RING, '-3,3,-3,3', '0.001') + '&aspect=equal', 390, 844, 3)
        s = self.wait_paved()
        self.assertIn('equal scales', s['status'])
        fit = json.loads(b.evaluate('''JSON.stringify((() => {
          const $ = id => document.getElementById(id), status = $('status'), bar = $('tools').getBoundingClientRect();
          return [status.scrollWidth <= status.clientWidth, status.scrollHeight <= status.clientHeight + 1,
                  bar.left >= 0 && bar.right <= innerWidth];
        })())'''))
        self.assertEqual(fit, [True, True, True], 'cut at 390 x 844: ' + s['status'])
        b.evaluate('document.getElementById("help-toggle").click()')
        help_text = b.evaluate('document.getElementById("help").innerText')
        for word in ('sqrt', 'and', 'relations', 'double-click', 'wheel', 'drag', 'Back'):
            self.assertIn(word, help_text)

    def test_a_long_paving_keeps_memory_bounded(self):
        # The ring at 1e-7 runs for minutes; for 15 s of it the renderer process (page
        # and worker) may hold a few dozen pictures, not one more for every picture so
        # far posted (four a second, 8 MB each at this size). On one worker, as on any
        # machine: with several, the leaves' messages wait for the collector of the heap
        # that took them, a cost that levels off but grows with the workers and the load.
        b = self.browser
        b.open(URL + '?' + query(RING, '-3,3,-3,3', '1e-7') + '&threads=1', 1920, 1080, 1, before=COUNT_PICTURES)
        wait_for(lambda: (self.state()['label'] or '').startswith('Part of the paving'), 60, 'the picture so far')
        width, height = self.state()['width'], self.state()['height']
        start, first = time.monotonic(), b.evaluate('pictures')
        baseline = peak = b.memory()['renderer']
        while time.monotonic() - start < 15:
            time.sleep(0.25)
            peak = max(peak, b.memory()['renderer'])
        s = self.state()
        self.assertTrue(s['busy'] and 'leaves so far' in s['status'], 'the long paving ended: ' + s['status'])
        shown = b.evaluate('pictures') - first
        self.assertGreaterEqual(shown, 40, 'pictures so far stopped coming')
        self.assertLess(peak - baseline, 30 * width * height * 4,
                        'the renderer grew by %d MB over %d pictures so far of %dx%d' % (
                            (peak - baseline) >> 20, shown, width, height))

if __name__ == '__main__':
    unittest.main()
