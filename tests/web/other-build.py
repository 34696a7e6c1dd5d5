#!/usr/bin/env python3
"""Makes another build of the web site from an unzipped one, as the next
release would be: the same code with another title picture (its colours
turned around), packed by the site's own packer.

  other-build.py SITE_DIR OUT_DIR
"""
import gzip
import os
import re
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
WEB = os.path.join(HERE, '..', '..', 'packaging', 'web')


def unpacked(site, name):
    """A file of the site as the packer takes it (the game's travel gzipped)."""
    packed = os.path.join(site, name + '.gz')
    if os.path.exists(packed):
        with gzip.open(packed) as f:
            return f.read()
    with open(os.path.join(site, name), 'rb') as f:
        return f.read()


def title_turned(site):
    script = unpacked(site, 'veskaro.js').decode()
    start, end = map(int, re.search(
        r'"?filename"?:\s*"/screen_game_01\.bmp",\s*"?start"?:\s*(\d+),\s*"?end"?:\s*(\d+)',
        script).groups())
    data = bytearray(unpacked(site, 'veskaro.data'))
    pixels = start + int.from_bytes(data[start + 10:start + 14], 'little')
    for i in range(pixels, end):
        data[i] ^= 0xFF
    return bytes(data)


def main(site, out):
    with tempfile.TemporaryDirectory() as work:
        files = []
        for name in sorted(n[:-3] if n.endswith('.gz') else n for n in os.listdir(site)):
            if name in ('sw.js', 'index.html', 'page.js'):
                continue
            path = os.path.join(work, name)
            with open(path, 'wb') as f:
                f.write(title_turned(site) if name == 'veskaro.data' else unpacked(site, name))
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
