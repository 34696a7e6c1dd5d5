#!/usr/bin/env python3
"""Makes another build of the web site from an unzipped one, as the next
release would be: the same code with another title picture (its colours
turned around), packed by the site's own packer.

  other-build.py SITE_DIR OUT_DIR
"""
import os
import re
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
WEB = os.path.join(HERE, '..', '..', 'packaging', 'web')


def title_turned(site):
    script = open(os.path.join(site, 'veskaro.js'), encoding='utf-8').read()
    start, end = map(int, re.search(
        r'"?filename"?:\s*"/screen_game_01\.bmp",\s*"?start"?:\s*(\d+),\s*"?end"?:\s*(\d+)',
        script).groups())
    data = bytearray(open(os.path.join(site, 'veskaro.data'), 'rb').read())
    pixels = start + int.from_bytes(data[start + 10:start + 14], 'little')
    for i in range(pixels, end):
        data[i] ^= 0xFF
    return bytes(data)


def main(site, out):
    with tempfile.TemporaryDirectory() as work:
        files = []
        for name in sorted(os.listdir(site)):
            if name in ('sw.js', 'index.html', 'page.js'):
                continue
            path = os.path.join(work, name)
            with open(path, 'wb') as f:
                f.write(title_turned(site) if name == 'veskaro.data'
                        else open(os.path.join(site, name), 'rb').read())
            files.append(path)
        files += [os.path.join(WEB, 'index.html'), os.path.join(WEB, 'page.js')]
        packed = os.path.join(work, 'site.zip')
        subprocess.run([sys.executable, os.path.join(WEB, 'pack-site.py'), packed,
                        os.path.join(WEB, 'sw.js.in')] + files, check=True)
        with zipfile.ZipFile(packed) as z:
            z.extractall(out)


if __name__ == '__main__':
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
