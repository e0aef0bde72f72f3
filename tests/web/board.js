// A real quarzo-board on a free loopback port: SQLite and its key in WORK,
// the page and the pictures it plays back on given. Resolves once it listens.
'use strict';
const fs = require('fs');
const path = require('path');
const net = require('net');
const crypto = require('crypto');
const { spawn } = require('child_process');

const freePort = () => new Promise((resolve, reject) => {
  const server = net.createServer();
  server.once('error', reject);
  server.listen(0, '127.0.0.1', () => {
    const { port } = server.address();
    server.close(() => resolve(port));
  });
});

async function startBoard(board, page, pictures, work, waitFor) {
  const key = path.join(work, 'board.key');
  fs.writeFileSync(key, crypto.randomBytes(32).toString('hex'), { mode: 0o600 });
  const port = await freePort();
  const logFile = path.join(work, 'board.log');
  const out = fs.openSync(logFile, 'w');
  const child = spawn(board, ['--listen', `127.0.0.1:${port}`, '--database', `sqlite:${path.join(work, 'board.db')}`,
    '--key-file', key, '--page', page, '--pictures', pictures], { stdio: ['ignore', out, out] });
  fs.closeSync(out);
  let exited = null;
  child.on('exit', (code, signal) => (exited = signal || code));
  const log = () => fs.readFileSync(logFile, 'utf8');
  await waitFor('the board listening', 60, () => {
    if (exited !== null) throw new Error(`quarzo-board stopped (${exited}):\n${log()}`);
    return log().includes('listening on');
  });
  return { address: `http://127.0.0.1:${port}/`, log, stop: () => exited === null && child.kill() };
}

module.exports = { startBoard };
