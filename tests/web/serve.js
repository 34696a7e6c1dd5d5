// A static web host on 127.0.0.1 for the web edition's tests and bench.
//
//   node serve.js FOLDER [--no-isolation] [--leave-out FILE]... [--slow-link]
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
// (`folders`), a Content-Security-Policy (`policy`), gzipped files sent as
// what they hold with Content-Encoding: gzip, as Apache's `AddEncoding gzip
// .gz` does (`gzipAsEncoding`), and a folder it serves
// that a test may swap for another build (`server.site`). --slow-link (or
// `link`) sends every answer over one emulated 1.6 Mbit/s link with a
// 150 ms round trip, shared by all requests (a service worker's downloads
// too, which a browser's own emulation leaves fast). The server counts the
// bytes of the files it sent in `bytesSent`.
'use strict';
const crypto = require('crypto');
const http = require('http');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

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
  'js-for-a-year': (file) => (/\.js(\.gz)?$/.test(file) ? 'max-age=31536000, immutable' : 'no-cache'),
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
  // The game's script travels gzipped.
  if (name === 'veskaro.js.gz') {
    const script = zlib.gunzipSync(body).toString();
    return zlib.gzipSync(Buffer.from(leftOut.reduce(withoutPackedFile, script)));
  }
  if (name === 'index.html' || name === 'sw.js') {
    const script = fs.readFileSync(path.join(folder, 'veskaro.js.gz'));
    // "[size,"hash"" in the page, "[size, "hash"" in the worker
    const entry = (bytes) => JSON.stringify(checked(bytes)).slice(0, -1)
                                 .replace(',', name === 'sw.js' ? ', ' : ',')
                                 .replace(/"/g, name === 'index.html' ? '&quot;' : '"');
    const now = servedFile(folder, 'veskaro.js.gz', script, leftOut);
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

// A slow link: answers wait for the round trip, then go out a slice at a
// time, one after another, at the link's rate.
const slowLink = { bytesPerSecond: 1600000 / 8, roundTripMs: 150 };
const slice = 4096;

function linkSender(link) {
  let freeAt = 0;
  return (response, headers, body) => {
    setTimeout(() => {
      response.writeHead(200, headers);
      let at = 0;
      const next = () => {
        if (at >= body.length) {
          response.end();
          return;
        }
        const part = body.subarray(at, at + slice);
        at += part.length;
        const now = Date.now();
        freeAt = Math.max(freeAt, now) + part.length * 1000 / link.bytesPerSecond;
        setTimeout(() => {
          response.write(part);
          next();
        }, freeAt - now);
      };
      next();
    }, link.roundTripMs);
  };
}

// Serves `root` on 127.0.0.1 at a free port: resolves to the server.
function serve(root, {
  isolation = true, leftOut = [], caching = 'no-cache', missing = [], truncateOnce = [],
  cutOff = [], rate = 0, folders = {}, crossOriginFrames = false, policy = null, link = null,
  gzipAsEncoding = false,
} = {}) {
  const truncated = new Set();
  const sendOverLink = link ? linkSender(link) : null;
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
      if (gzipAsEncoding && file.endsWith('.gz')) {
        headers['Content-Type'] = types[path.extname(file.slice(0, -3))] || 'application/octet-stream';
        headers['Content-Encoding'] = 'gzip';
      }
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
      server.bytesSent += body.length;
      if (sendOverLink) {
        sendOverLink(response, headers, body);
        return;
      }
      response.writeHead(200, headers);
      send(response, body, rate, cutOff.includes(name));
    });
  });
  server.site = path.resolve(root);
  server.bytesSent = 0;
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

module.exports = { serve, slowLink };

if (require.main === module) {
  const args = process.argv.slice(2);
  serve(args[0], {
    isolation: !args.includes('--no-isolation'),
    leftOut: args.flatMap((a, i) => (a === '--leave-out' ? [args[i + 1]] : [])),
    link: args.includes('--slow-link') ? slowLink : null,
  }).then((server) => {
    process.stdout.write(`${server.address().port}\n`);
    process.stdin.on('end', () => server.close(() => process.exit(0)));
    process.stdin.resume();
  });
}
