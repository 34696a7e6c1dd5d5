// A static web host on 127.0.0.1 for the web edition's tests and bench.
//
//   node serve.js FOLDER [--no-isolation] [--leave-out FILE]...
//
// Prints the port it listens on, then serves FOLDER until stdin closes or
// it is killed (browser.js and hosts.js call serve() instead). With the
// cross-origin isolation headers (what a host that can set headers sends)
// unless --no-isolation: then the site's service worker must add them.
// --leave-out FILE serves the site as if FILE had never been packed into
// the game's folder.
//
// serve() also takes the habits of real hosts: how they tell browsers to
// cache (`caching`), files they lack (`missing`), send cut short once
// (`truncateOnce`) or cut off mid-way (`cutOff`), a slow link (`rate`, in
// bytes a second), more copies of the site in folders of their own
// (`folders`), a Content-Security-Policy (`policy`), and a folder it serves that a test may swap for another
// build (`server.site`).
'use strict';
const crypto = require('crypto');
const http = require('http');
const fs = require('fs');
const path = require('path');

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
  '.txt': 'text/plain; charset=utf-8',
};

// How hosts tell browsers to cache: the Cache-Control of a file, if any.
const cachingOf = {
  'no-cache': () => 'no-cache',
  'last-modified': () => null,
  'max-age': () => 'max-age=600',
  'js-for-a-year': (file) => (file.endsWith('.js') ? 'max-age=31536000, immutable' : 'no-cache'),
};

// The packed files are listed in the game's script; a file left out of
// the list is never made in the game's folder. The list's keys are quoted
// by some Emscripten versions (Debian 12's 3.1.6), bare in others (Debian
// 13's 3.1.69).
function withoutPackedFile(script, name) {
  const entry = new RegExp(`\\{"?filename"?:\\s*"/${name.replace('.', '\\.')}",[^}]*\\},?\\s*`);
  if (!entry.test(script))
    throw new Error(`${name} is not among the packed files`);
  return script.replace(entry, '').replace(/,(\s*\])/, '$1');
}

function checked(bytes) {
  return [bytes.length, crypto.createHash('sha256').update(bytes).digest('base64')];
}

// The page and the worker check the game's script against its size and
// hash: a script served with files left out is announced with its own.
function servedFile(folder, name, body, leftOut) {
  if (!leftOut.length)
    return body;
  if (name === 'veskaro.js')
    return Buffer.from(leftOut.reduce(withoutPackedFile, body.toString()));
  if (name === 'index.html' || name === 'sw.js') {
    const script = fs.readFileSync(path.join(folder, 'veskaro.js'));
    // "[size,"hash"" in the page, "[size, "hash"" in the worker
    const entry = (bytes) => JSON.stringify(checked(bytes)).slice(0, -1)
                                 .replace(',', name === 'sw.js' ? ', ' : ',')
                                 .replace(/"/g, name === 'index.html' ? '&quot;' : '"');
    const now = servedFile(folder, 'veskaro.js', script, leftOut);
    let text = body.toString().split(entry(script)).join(entry(now));
    // The worker checks the page too, which names the script's hash.
    if (name === 'sw.js') {
      const page = fs.readFileSync(path.join(folder, 'index.html'));
      text = text.split(entry(page)).join(entry(servedFile(folder, 'index.html', page, leftOut)));
    }
    return Buffer.from(text);
  }
  return body;
}

// Sends `body` at `rate` bytes a second (all at once when 0); with `cut`,
// stops half-way and drops the connection.
function send(response, body, rate, cut) {
  const end = cut ? Math.floor(body.length / 2) : body.length;
  const piece = rate ? Math.max(1024, Math.floor(rate / 20)) : end;
  let at = 0;
  const next = () => {
    if (response.destroyed)
      return;
    if (at >= end) {
      if (cut)
        setTimeout(() => response.destroy(), 100);
      else
        response.end();
      return;
    }
    response.write(body.subarray(at, Math.min(end, at + piece)));
    at += piece;
    if (rate)
      setTimeout(next, 50);
    else
      next();
  };
  next();
}

// Serves `root` on 127.0.0.1 at a free port: resolves to the server.
function serve(root, {
  isolation = true, leftOut = [], caching = 'no-cache', missing = [], truncateOnce = [],
  cutOff = [], rate = 0, folders = {}, crossOriginFrames = false, policy = null,
} = {}) {
  const truncated = new Set();
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    let folder = server.site;
    let pathname = decodeURIComponent(url.pathname);
    for (const [prefix, other] of Object.entries(folders)) {
      if (pathname.startsWith(`/${prefix}/`)) {
        folder = path.resolve(other);
        pathname = pathname.slice(prefix.length + 1);
      }
    }
    let file = path.join(folder, pathname);
    if (!file.startsWith(folder)) {
      response.writeHead(403).end();
      return;
    }
    if (pathname.endsWith('/'))
      file = path.join(file, 'index.html');
    const name = path.basename(file);
    if (missing.includes(name)) {
      response.writeHead(404).end();
      return;
    }
    fs.readFile(file, (error, body) => {
      if (error) {
        response.writeHead(404).end();
        return;
      }
      body = servedFile(folder, name, body, leftOut);
      if (truncateOnce.includes(name) && !truncated.has(name)) {
        truncated.add(name);
        body = body.subarray(0, Math.floor(body.length * 0.6));
      }
      const headers = {
        'Content-Type': types[path.extname(file)] || 'application/octet-stream',
        'Content-Length': String(body.length),
        'Last-Modified': fs.statSync(file).mtime.toUTCString(),
      };
      const cacheControl = cachingOf[caching](file);
      if (cacheControl)
        headers['Cache-Control'] = cacheControl;
      if (isolation) {
        headers['Cross-Origin-Opener-Policy'] = 'same-origin';
        headers['Cross-Origin-Embedder-Policy'] = 'require-corp';
      }
      if (policy)
        headers['Content-Security-Policy'] = policy;
      if (crossOriginFrames)
        headers['Cross-Origin-Resource-Policy'] = 'cross-origin';
      response.writeHead(200, headers);
      send(response, body, rate, cutOff.includes(name));
    });
  });
  server.site = path.resolve(root);
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

module.exports = { serve };

if (require.main === module) {
  const args = process.argv.slice(2);
  serve(args[0], {
    isolation: !args.includes('--no-isolation'),
    leftOut: args.flatMap((a, i) => (a === '--leave-out' ? [args[i + 1]] : [])),
  }).then((server) => {
    process.stdout.write(`${server.address().port}\n`);
    process.stdin.on('end', () => server.close(() => process.exit(0)));
    process.stdin.resume();
  });
}
