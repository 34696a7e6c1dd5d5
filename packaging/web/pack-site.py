#!/usr/bin/env python3
"""Packs the web edition's static site into a zip that is the same bytes
from every build of the same commit.

  pack-site.py ZIP SERVICE_WORKER_TEMPLATE FILE...

The site is the FILEs side by side (LICENSE as LICENSE.txt, which any host
serves as text) and the service worker made from its template. The game's
script, code and data travel gzipped (NAME.gz), whatever the host does: the
page unpacks them (page.js). The build's version is the hash of every file
but the page: the page asks for each file with it in the query, so no cache
between the host and the player can hand it a file of another build, and it
knows the size and hash of the game's files as served (and, for the
gzipped ones, as a host that sends them with Content-Encoding lets them
arrive), to check what it downloads. The worker knows the size and hash of every file, and which the
game needs. Entries are sorted, dated to the last commit (or
SOURCE_DATE_EPOCH) and carry no extra fields or owners.
"""
import base64
import gzip
import hashlib
import json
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
    # The release's one dating rule (packaging/release-date.sh).
    script = os.path.join(source_dir, 'packaging', 'release-date.sh')
    return int(subprocess.run([script, source_dir], capture_output=True,
                              text=True, check=True).stdout)


def without_random_package_id(script, data):
    """Emscripten's file packager names the data package with a random
    UUID (a key for browsers' caches it leaves unused here): it is made
    from the data instead, so the script is the same bytes every build."""
    digest = hashlib.sha256(data).hexdigest()
    uuid = f'{digest[:8]}-{digest[8:12]}-{digest[12:16]}-{digest[16:20]}-{digest[20:32]}'
    return re.sub(rb'"package_uuid":\s*"[0-9a-f-]+"',
                  f'"package_uuid":"{uuid}"'.encode(), script)


# What the game cannot play without; the licence, the icons and the app's
# manifest are extras.
NEEDED = {'page.js', 'veskaro.worker.js', 'game-thread.js'} | {name + '.gz' for name in PACKED}


def checked(data):
    """A file's size and base64 SHA-256, as the page and the worker check it."""
    return [len(data), base64.b64encode(hashlib.sha256(data).digest()).decode()]


def unpacked_check(plain, name):
    """The check of a gzipped file as it arrives from a host that sends it
    with Content-Encoding (the browser unpacks it on the way): empty for
    the other files."""
    return [checked(plain[name])] if name in plain else []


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
    plain = {}
    for name in PACKED:
        plain[name + '.gz'] = site.pop(name)
        site[name + '.gz'] = gzip.compress(plain[name + '.gz'], compresslevel=9, mtime=0)
    contents = hashlib.sha256()
    for name in sorted(site):
        if name != 'index.html':
            contents.update(name.encode() + b'\0' + site[name])
    version = contents.hexdigest()[:16]
    game_files = {name: checked(site[name]) + unpacked_check(plain, name)
                  for name in sorted(site) if name in NEEDED}
    site['index.html'] = (site['index.html'].decode()
                          .replace('@VERSION@', version)
                          .replace('@GAME_FILES@', json.dumps(game_files, separators=(',', ':'))
                                   .replace('"', '&quot;'))).encode()
    listed = {name: checked(site[name]) + [name in NEEDED or name == 'index.html']
              + unpacked_check(plain, name) for name in sorted(site)}
    with open(worker_template, encoding='utf-8') as f:
        worker = (f.read().replace('@VERSION@', version)
                  .replace('@FILES@', '{\n' + ',\n'.join(
                      f'  {json.dumps(name)}: {json.dumps(entry)}' for name, entry in listed.items())
                      + ',\n}'))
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
