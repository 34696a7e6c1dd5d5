#!/usr/bin/env python3
"""Packs the web edition's static site into a zip that is the same bytes
from every build of the same commit.

  pack-site.py ZIP SERVICE_WORKER_TEMPLATE FILE...

The site is the FILEs side by side (LICENSE as LICENSE.txt, which any host
serves as text) and the service worker made from its template: its cache
is named after the site's contents and lists every file. The game's
script, code and data travel gzipped (NAME.gz), whatever the host does:
the page unpacks them (page.js). Entries are sorted, dated to the last
commit (or SOURCE_DATE_EPOCH) and carry no extra fields or owners.
"""
import gzip
import hashlib
import os
import re
import subprocess
import sys
import time
import zipfile

ZIP_EPOCH_MIN = 315532800  # a zip cannot date a file before 1980
# Most hosts send these as they are: the pictures and sounds compress twelve
# to one, the code three to one.
PACKED = ('veskaro.js', 'veskaro.wasm', 'veskaro.data')


def commit_epoch(source_dir):
    if 'SOURCE_DATE_EPOCH' in os.environ:
        return int(os.environ['SOURCE_DATE_EPOCH'])
    try:
        return int(subprocess.run(['git', '-C', source_dir, 'log', '-1', '--format=%ct'],
                                  capture_output=True, text=True, check=True).stdout)
    except (OSError, subprocess.CalledProcessError, ValueError):
        return 0


def without_random_package_id(script, data):
    """Emscripten's file packager names the data package with a random
    UUID (a key for browsers' caches it leaves unused here): it is made
    from the data instead, so the script is the same bytes every build."""
    digest = hashlib.sha256(data).hexdigest()
    uuid = f'{digest[:8]}-{digest[8:12]}-{digest[12:16]}-{digest[16:20]}-{digest[20:32]}'
    return re.sub(rb'"package_uuid":\s*"[0-9a-f-]+"',
                  f'"package_uuid":"{uuid}"'.encode(), script)


def main(zip_path, worker_template, files):
    source_dir = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')
    site = {}
    for path in files:
        name = os.path.basename(path)
        if name == 'LICENSE':
            name = 'LICENSE.txt'
        with open(path, 'rb') as f:
            site[name] = f.read()
    site['veskaro.js'] = without_random_package_id(site['veskaro.js'], site['veskaro.data'])
    for name in PACKED:
        site[name + '.gz'] = gzip.compress(site.pop(name), compresslevel=9, mtime=0)
    contents = hashlib.sha256()
    for name in sorted(site):
        contents.update(name.encode() + b'\0' + site[name])
    listed = ['./'] + sorted(site)
    with open(worker_template, encoding='utf-8') as f:
        worker = (f.read().replace('@CACHE@', contents.hexdigest()[:16])
                  .replace('@FILES@', ', '.join(f"'{n}'" for n in listed)))
    site['sw.js'] = worker.encode()

    date = time.gmtime(max(commit_epoch(source_dir), ZIP_EPOCH_MIN))[:6]
    partial = zip_path + '.tmp'
    with zipfile.ZipFile(partial, 'w') as z:
        for name in sorted(site):
            entry = zipfile.ZipInfo(name, date)
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.create_system = 3
            entry.external_attr = 0o644 << 16
            z.writestr(entry, site[name], compresslevel=9)
    os.replace(partial, zip_path)


if __name__ == '__main__':
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2], sys.argv[3:])
