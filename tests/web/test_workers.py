#!/usr/bin/env python3
"""sivia.html paving on several workers, in headless Chromium, opened from disk: with
threads=N in the link the picture is sivia-render's and the saved leaves are sivia-render
--leaves', byte for byte, and the counts and the legend's areas are those of one worker,
for N = 1, 2 and 4, by bisection and by separator; new input
during a paving on several workers cancels it, and the next paving is exact.

Environment: SIVIA_PAGE (build-web/sivia.html), SIVIA_RENDER.
"""

import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))

from test_explorer import RING, SIVIA_RENDER, ExplorerTest, query  # noqa: E402
from testkit import wait_for  # noqa: E402

# (set, box, eps, method): a few hundred subtrees each.
CASES = [(RING, '-3,3,-3,3', '1e-3', 'bisection'), (RING, '-3,3,-3,3', '1e-3', 'separator'),
         ('atan(y) + x^3 in [-0.5, 0.5]', '-2,2,-2,2', '1e-3', 'separator'),
         ('exp(-x^2-y^2) >= 0.5 and x*y <= 0.2', '-1.5,1.5,-1.5,1.5', '2e-3', 'bisection')]


class WorkersTest(ExplorerTest):
    def saved_csv(self, downloads):
        path = os.path.join(downloads, 'sivia-leaves.csv')
        if os.path.exists(path):
            os.remove(path)
        self.browser.evaluate('document.getElementById("save-csv").click()')
        wait_for(lambda: os.path.exists(path), 60, 'the saved leaves')
        with open(path, 'rb') as f:
            return f.read()

    def test_each_count_of_workers_paints_and_saves_what_sivia_render_gives(self):
        b = self.browser
        with tempfile.TemporaryDirectory(prefix='sivia-downloads-') as downloads:
            b.send('Browser.setDownloadBehavior', behavior='allow', downloadPath=downloads)
            for set_text, box, eps, method in CASES:
                want = os.path.join(downloads, 'want.csv')
                subprocess.run([SIVIA_RENDER, '--set', set_text, '--box', box, '--eps', eps, '--method', method,
                                '--size', '64x64', '--output', os.path.join(downloads, 'r.png'), '--leaves', want],
                               check=True, capture_output=True, timeout=60)
                with open(want, 'rb') as f:
                    leaves = f.read()
                one = None  # the counts and the legend on one worker
                for threads in (1, 2, 4):
                    with self.subTest(set=set_text, method=method, threads=threads):
                        self.open('?%s&method=%s&threads=%d' % (query(set_text, box, eps), method, threads), 400, 300)
                        s = self.wait_paved()
                        self.assertIn('paves on %d worker' % threads, s['note'] or '')
                        self.assert_render('on %d workers' % threads)
                        self.assertEqual(self.saved_csv(downloads), leaves,
                                         'the saved leaves differ from sivia-render --leaves')
                        counted = (s['status'].split(' paved in ')[0],
                                   b.evaluate('document.getElementById("legend").innerText'))
                        one = one or counted
                        self.assertEqual(counted, one, 'the counts or the areas differ from one worker\'s')

    def test_new_input_cancels_a_paving_on_several_workers(self):
        b = self.browser
        self.open('?' + query(RING, '-3,3,-3,3', '1e-6') + '&threads=4')
        wait_for(lambda: (self.state()['label'] or '').startswith('Part of the paving'), 60, 'the picture so far')
        for eps in ('0.002', '0.001'):
            b.evaluate('document.getElementById("eps").value = "%s"; document.getElementById("pave").click()' % eps)
            s = self.wait_paved()
            self.assertEqual(s['eps'], eps)
            self.assert_render('after new input during a paving on four workers')


if __name__ == '__main__':
    unittest.main()
