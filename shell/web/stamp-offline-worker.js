// node stamp-offline-worker.js DIST
// Writes DIST/offline-worker.js: the page's service worker headed by the
// build it keeps, every file of DIST with its SHA-256 and, as the build's
// version, a hash of that list. A file with a gzip twin (X beside X.gz) is
// the fallback of browsers that cannot unpack and is not kept.
'use strict';
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');

const WORKER = 'offline-worker.js';
const TEMPLATE = path.join(__dirname, 'page', WORKER);

const sha256 = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');

function keptFiles(dist) {
  const names = fs.readdirSync(dist, { recursive: true }).map((name) => name.split(path.sep).join('/'));
  const files = names.filter((name) => fs.statSync(path.join(dist, name)).isFile());
  return files.filter((name) => name !== WORKER && !files.includes(`${name}.gz`)).sort();
}

function stampOfflineWorker(dist) {
  const files = keptFiles(dist).map((url) => ({ url, sha256: sha256(fs.readFileSync(path.join(dist, url))) }));
  const version = sha256(JSON.stringify(files)).slice(0, 16);
  const build = `const BUILD = ${JSON.stringify({ version, files }, null, 1)};\n`;
  fs.writeFileSync(path.join(dist, WORKER), build + fs.readFileSync(TEMPLATE, 'utf8'));
  return version;
}

module.exports = { stampOfflineWorker };

if (require.main === module) {
  if (process.argv.length !== 3) {
    console.error('usage: node stamp-offline-worker.js DIST');
    process.exit(2);
  }
  stampOfflineWorker(process.argv[2]);
}
