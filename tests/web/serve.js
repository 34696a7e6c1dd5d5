// A static web host on 127.0.0.1 for the web edition's tests and bench.
//
//   node serve.js FOLDER [--no-isolation] [--leave-out FILE]...
//
// Prints the port it listens on, then serves FOLDER until stdin closes or
// it is killed (browser.js calls serve() instead). With the cross-origin
// isolation headers (what a host that can set headers sends) unless
// --no-isolation: then the site's service worker must add them.
// --leave-out FILE serves the site as if FILE had never been packed into
// the game's folder. --slow-link sends every answer over one emulated
// 1.6 Mbit/s link with a 150 ms round trip, shared by all requests (a
// service worker's downloads too, which a browser's own emulation leaves
// fast).
'use strict';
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

// Serves `root` on 127.0.0.1 at a free port: resolves to the server, which
// counts the bytes of the files it sent in `bytesSent`.
function serve(root, { isolation = true, leftOut = [], link = null } = {}) {
  root = path.resolve(root);
  const send = link ? linkSender(link)
                    : (response, headers, body) => response.writeHead(200, headers).end(body);
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    let file = path.join(root, decodeURIComponent(url.pathname));
    if (!file.startsWith(root)) {
      response.writeHead(403).end();
      return;
    }
    if (url.pathname.endsWith('/'))
      file = path.join(file, 'index.html');
    fs.readFile(file, (error, body) => {
      if (error) {
        response.writeHead(404).end();
        return;
      }
      const headers = {
        'Content-Type': types[path.extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-cache',
      };
      if (isolation) {
        headers['Cross-Origin-Opener-Policy'] = 'same-origin';
        headers['Cross-Origin-Embedder-Policy'] = 'require-corp';
      }
      // The game's script travels gzipped.
      if (path.basename(file) === 'veskaro.js.gz' && leftOut.length > 0) {
        const script = zlib.gunzipSync(body).toString();
        body = zlib.gzipSync(Buffer.from(leftOut.reduce(withoutPackedFile, script)));
      }
      server.bytesSent += body.length;
      send(response, headers, body);
    });
  });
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
