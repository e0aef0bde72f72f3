// node stamp-offline-worker.js DIST FILE...
// Writes DIST/offline-worker.js: the page's service worker headed by the
// build it keeps, each FILE (a path under DIST, as the page asks for it) with
// its SHA-256 and, as the build's version, a hash of that list. A FILE.gz
// also names its plain FILE, which must be what it unpacks to: a server may
// send it unpacked (Content-Encoding: gzip), and a browser that cannot unpack
// loads the plain one.
'use strict';
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

const WORKER = 'offline-worker.js';
const TEMPLATE = path.join(__dirname, 'page', WORKER);
const HEAD = 'const BUILD = ';

const sha256 = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');

function keptFile(dist, url) {
  const bytes = fs.readFileSync(path.join(dist, url));
  if (!url.endsWith('.gz')) return { url, sha256: sha256(bytes) };
  const plainUrl = url.slice(0, -'.gz'.length);
  const plain = fs.readFileSync(path.join(dist, plainUrl));
  if (!zlib.gunzipSync(bytes).equals(plain)) throw new Error(`${url} does not unpack to ${plainUrl}`);
  return { url, sha256: sha256(bytes), plain: { url: plainUrl, sha256: sha256(plain) } };
}

function stampOfflineWorker(dist, names) {
  const files = names.map((url) => keptFile(dist, url));
  const version = sha256(JSON.stringify(files)).slice(0, 16);
  const build = `${HEAD}${JSON.stringify({ version, files }, null, 1)};\n`;
  fs.writeFileSync(path.join(dist, WORKER), build + fs.readFileSync(TEMPLATE, 'utf8'));
  return version;
}

// The files that DIST's worker keeps, to stamp it again after a change.
function keptFiles(dist) {
  const worker = fs.readFileSync(path.join(dist, WORKER), 'utf8');
  return JSON.parse(worker.slice(HEAD.length, worker.indexOf(';\n'))).files.map((file) => file.url);
}

module.exports = { stampOfflineWorker, keptFiles };

if (require.main === module) {
  const [dist, ...names] = process.argv.slice(2);
  if (!dist || names.length === 0) {
    console.error('usage: node stamp-offline-worker.js DIST FILE...');
    process.exit(2);
  }
  stampOfflineWorker(dist, names);
}
