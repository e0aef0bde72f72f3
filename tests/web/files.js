// The two file formats the browser tests compare against: 24-bit Windows
// bitmaps (the game's pictures) and 16-bit PCM WAV (xmrender's output).
'use strict';
const fs = require('fs');

function readBitmap(file) {
  const data = fs.readFileSync(file);
  const offset = data.readUInt32LE(10);
  const width = data.readInt32LE(18);
  const height = data.readInt32LE(22);
  if (data.readUInt16LE(28) !== 24) throw new Error(`${file} is not a 24-bit bitmap`);
  const rows = Math.abs(height);
  const stride = (width * 3 + 3) & ~3;
  return {
    width,
    height: rows,
    at(x, y) {
      const row = height > 0 ? rows - 1 - y : y;
      const at = offset + row * stride + x * 3;
      return [data[at + 2], data[at + 1], data[at]];
    },
  };
}

// The samples of a 16-bit PCM WAV file, interleaved.
function readWav(file) {
  const data = fs.readFileSync(file);
  for (let at = 12; at + 8 <= data.length; at += 8 + data.readUInt32LE(at + 4)) {
    if (data.toString('ascii', at, at + 4) === 'data') {
      const size = data.readUInt32LE(at + 4);
      return Int16Array.from({ length: size / 2 }, (_, i) => data.readInt16LE(at + 8 + 2 * i));
    }
  }
  throw new Error(`${file} has no data chunk`);
}

module.exports = { readBitmap, readWav };
