"""`cmake --install` of a build tree: the two programs in bin/, the desktop entry in
share/applications and the 32x32 icon in share/icons/hicolor/32x32/apps.

    python3 test_install.py CMAKE BUILD_DIR
"""

import configparser
import os
import subprocess
import sys
import tempfile
import unittest

CMAKE, BUILD_DIR = (sys.argv[1:3] + ['', ''])[:2]


class InstallTest(unittest.TestCase):

    def test_install_tree(self):
        if not CMAKE or not BUILD_DIR:
            self.skipTest('usage: test_install.py CMAKE BUILD_DIR')
        with tempfile.TemporaryDirectory(prefix='sivia-install-') as prefix:
            res = subprocess.run([CMAKE, '--install', BUILD_DIR, '--prefix', prefix], capture_output=True,
                                 text=True, timeout=120)
            self.assertEqual(res.returncode, 0, res.stderr)
            for program in ('sivia', 'sivia-render'):
                path = os.path.join(prefix, 'bin', program)
                self.assertTrue(os.access(path, os.X_OK), path + ' is not an installed program')

            entry = configparser.ConfigParser(interpolation=None)
            entry.optionxform = str
            entry.read(os.path.join(prefix, 'share', 'applications', 'sivia.desktop'))
            self.assertIn('Desktop Entry', entry, 'no desktop entry')
            desktop = entry['Desktop Entry']
            self.assertEqual(desktop.get('Type'), 'Application')
            self.assertEqual(desktop.get('Exec'), 'sivia')
            self.assertEqual(desktop.get('Icon'), 'sivia')
            self.assertEqual(desktop.get('Terminal'), 'false')

            with open(os.path.join(prefix, 'share', 'icons', 'hicolor', '32x32', 'apps', 'sivia.png'), 'rb') as f:
                png = f.read()
            self.assertEqual(png[:8], b'\x89PNG\r\n\x1a\n')
            width, height = int.from_bytes(png[16:20], 'big'), int.from_bytes(png[20:24], 'big')
            depth, colour_type = png[24], png[25]
            self.assertEqual((width, height), (32, 32))
            self.assertEqual((depth, colour_type), (4, 3), '16 colours from a palette')


if __name__ == '__main__':
    unittest.main(argv=sys.argv[:1])
