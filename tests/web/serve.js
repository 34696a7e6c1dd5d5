// A static web host on 127.0.0.1 for the web edition's tests and bench.
//
//   node serve.js FOLDER [--no-isolation] [--leave-out FILE]
//
// Prints the port it listens on, then serves FOLDER until stdin closes or
// it is killed. With the cross-origin isolation headers (what a host that
// can set headers sends) unless --no-isolation: then the site's service
// worker must add them. --leave-out FILE serves the site as if FILE had
// never been packed into the game's folder.
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');

const args = process.argv.slice(2);
const root = path.resolve(args[0]);
const isolation = !args.includes('--no-isolation');
const leaveOutAt = args.indexOf('--leave-out');
const leftOut = leaveOutAt >= 0 ? args[leaveOutAt + 1] : null;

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
// the list is never made in the game's folder.
function withoutPackedFile(script, name) {
  const entry = new RegExp(`\\{"filename":\\s*"/${name.replace('.', '\\.')}",[^}]*\\},?\\s*`);
  if (!entry.test(script))
    throw new Error(`${name} is not among the packed files`);
  return script.replace(entry, '').replace(/,(\s*\])/, '$1');
}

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
    if (leftOut && path.basename(file) === 'veskaro.js')
      body = Buffer.from(withoutPackedFile(body.toString(), leftOut));
    response.writeHead(200, headers).end(body);
  });
});
server.listen(0, '127.0.0.1', () => {
  process.stdout.write(`${server.address().port}\n`);
});
process.stdin.on('end', () => server.close(() => process.exit(0)));
process.stdin.resume();
