// A static file server for the page, on 127.0.0.1 only. Like any plain static
// server it compresses nothing, and it lets the browser keep what it sent as
// long as it asks again (an ETag, Cache-Control: no-cache), as most do. With
// { gzipEncoding: true } it sends a .gz file as many hosts do: as the file
// inside, with Content-Encoding: gzip, which the browser unpacks itself.
// With { api: handler } the handler answers every request under /api/.
'use strict';
const http = require('http');
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.gz': 'application/gzip',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

function typeHeaders(file, gzipEncoding) {
  if (gzipEncoding && file.endsWith('.gz')) {
    const inner = path.extname(file.slice(0, -'.gz'.length));
    return { 'Content-Type': TYPES[inner] || 'application/octet-stream', 'Content-Encoding': 'gzip' };
  }
  return { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' };
}

// Resolves with the server once it listens; port 0 takes any free port.
function serve(root, port = 0, { gzipEncoding = false, api = null } = {}) {
  const base = path.resolve(root);
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    if (api && name.startsWith('/api/')) {
      api(request, response);
      return;
    }
    const file = path.resolve(base, '.' + (name.endsWith('/') ? name + 'index.html' : name));
    if (file !== base && !file.startsWith(base + path.sep)) {
      response.writeHead(403).end();
      return;
    }
    fs.readFile(file, (error, data) => {
      if (error) {
        response.writeHead(404).end();
        return;
      }
      const tag = `"${crypto.createHash('sha256').update(data).digest('hex').slice(0, 32)}"`;
      const headers = { ETag: tag, 'Cache-Control': 'no-cache' };
      if (request.headers['if-none-match'] === tag) {
        response.writeHead(304, headers).end();
        return;
      }
      response.writeHead(200, { ...headers, ...typeHeaders(file, gzipEncoding) });
      response.end(data);
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

module.exports = { serve };

if (require.main === module) {
  const [root, port] = process.argv.slice(2);
  serve(root, Number(port || 8640)).then((server) => {
    console.log(`Quarzo is served at http://127.0.0.1:${server.address().port}/ (Ctrl+C stops it)`);
  }, (error) => {
    console.error(`cannot serve ${root}: ${error.message}`);
    process.exit(1);
  });
}
