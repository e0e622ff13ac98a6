#!/usr/bin/env python3
"""Makes the pictures of docs/explorer.md: the explorer in headless Chromium, opened from
disk at each example link, once its paving is done.

    python3 tests/web/explorer_pictures.py build-web/sivia.html docs

Debian's python3, with chromium and python3-websocket.
"""

import base64
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Browser  # noqa: E402

# (file name, the link's parameters), as docs/explorer.md gives them.
EXAMPLES = [
    ('explorer-disc.png', 'set=x%5E2%2By%5E2%3C%3D1&box=-1.5,1.5,-1.5,1.5&eps=0.001'),
    ('explorer-lemniscate.png', 'set=(x%5E2%2By%5E2)%5E2%3C%3D2*(x%5E2-y%5E2)&box=-1.6,1.6,-0.8,0.8&eps=0.002'),
    ('explorer-sine.png', 'set=-1%3C%3Dy%3C%3Dsin(x)&box=-6.4,6.4,-1.5,1.5&eps=0.005'),
    ('explorer-domain-edge.png', 'set=y%3C%3Dsqrt(1-x%5E2)&box=-1.5,1.5,-1.5,1.5&eps=0.005'),
    ('explorer-equal-scales.png', 'set=x%5E2%2By%5E2%3C%3D1&box=-1.5,1.5,-1.5,1.5&eps=0.005&aspect=equal'),
]

DONE = '''(() => {
  const label = document.getElementById('client').getAttribute('aria-label');
  return !document.getElementById('explorer').hasAttribute('aria-busy') && !!label;
})()'''


def main():
    if len(sys.argv) != 3:
        sys.exit('usage: explorer_pictures.py PAGE.html OUTPUT-FOLDER')
    page, folder = os.path.abspath(sys.argv[1]), sys.argv[2]
    with Browser() as b:
        for name, params in EXAMPLES:
            b.open('file://' + page + '?' + params, 800, 480)
            deadline = time.monotonic() + 60
            while not b.evaluate(DONE):
                if time.monotonic() > deadline:
                    sys.exit('%s: no picture after 60 s' % name)
                time.sleep(0.05)
            shot = b.send('Page.captureScreenshot', format='png')
            with open(os.path.join(folder, name), 'wb') as f:
                f.write(base64.b64decode(shot['data']))
            print(os.path.join(folder, name))


if __name__ == '__main__':
    main()
