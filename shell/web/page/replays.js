// Replays on the page. Every game is recorded by the game itself; when one
// ends, its raw tape comes here, is packed as a zlib stream (the browser's
// CompressionStream, or stored blocks written here where it has none) and
// made into a replay file by the game (and sent to the world table when the
// game ran under its ticket: submissions.js). The page keeps the replays of its
// table's rows (IndexedDB, one per row, found by score, level and name),
// keeps the last game's in memory, and opens files from a picker or dropped
// on the page. "watch" plays the chosen one on the canvas at 1x, 2x or 4x;
// W (or Escape to stop), the bar's buttons and a pad's Back button start
// and stop it. A file that cannot be read, or a replay that drifts from
// what this game computes, is reported in one line.
Module.quarzoReplays = (() => {
  const DATABASE = 'quarzo-replays';
  const STORE = 'replays';
  const SPEEDS = [1, 2, 4];
  const LAST_GAME = 'last';
  const OPENED = 'opened';
  const MAX_FILE_BYTES = 8 << 20;  // as the game's own bound
  const PAD_BACK = 8;
  const STATE = { IDLE: 0, BUSY: 1, WATCHING: 2 };
  const element = (id) => document.getElementById(id);
  const [choice, watchButton, speedButton, keepButton, openButton, picker] =
    ['replay-choice', 'replay-watch', 'replay-speed', 'replay-keep', 'replay-open', 'replay-file'].map(element);
  const say = (text) => Module.quarzoMessage(text);
  const running = () => !!Module.calledRun;
  const replays = new Map();  // key -> { label, bytes }
  let speed = 1;
  let shownState = null;
  let padBackHeld = false;
  const result = { watched: null };  // the last watch's outcome, for the page and its tests

  const rowKey = (score, level, name) => `${score}/${level}/${name}`;

  // zlib's own layout of a stream that stores its bytes unpacked: what
  // any zlib reader takes, for browsers without CompressionStream.
  function storedZlib(bytes) {
    const BLOCK = 0xffff;
    const blocks = Math.max(1, Math.ceil(bytes.length / BLOCK));
    const out = new Uint8Array(2 + blocks * 5 + bytes.length + 4);
    out.set([0x78, 0x01]);
    let at = 2;
    for (let block = 0; block < blocks; ++block) {
      const part = bytes.subarray(block * BLOCK, (block + 1) * BLOCK);
      out[at] = block === blocks - 1 ? 1 : 0;
      out[at + 1] = part.length & 0xff;
      out[at + 2] = part.length >> 8;
      out[at + 3] = ~part.length & 0xff;
      out[at + 4] = (~part.length >> 8) & 0xff;
      out.set(part, at + 5);
      at += 5 + part.length;
    }
    let a = 1;
    let b = 0;
    for (const byte of bytes) (a = (a + byte) % 65521), (b = (b + a) % 65521);
    out.set([b >> 8, b & 0xff, a >> 8, a & 0xff], at);
    return out;
  }

  async function pack(bytes) {
    if (!globalThis.CompressionStream) return storedZlib(bytes);
    const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  // The tape unpacked, refused as damaged when it is not exactly its declared size.
  async function unpack(packed, size) {
    if (!globalThis.DecompressionStream) throw new Error('this browser cannot unpack replays');
    const reader = new Blob([packed]).stream().pipeThrough(new DecompressionStream('deflate')).getReader();
    const tape = new Uint8Array(size);
    let filled = 0;
    try {
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        if (filled + value.length > size) throw new Error('its tape is longer than it says');
        tape.set(value, filled);
        filled += value.length;
      }
    } catch (error) {
      reader.cancel().catch(() => {});
      throw new Error(error.message.startsWith('its tape') ? error.message : 'its tape is damaged');
    }
    if (filled !== size) throw new Error('its tape is shorter than it says');
    return tape;
  }

  // Bytes into the game's buffer for the next call.
  function handOver(bytes) {
    const at = _quarzoReplayBuffer(bytes.length);
    HEAPU8.set(bytes, at);
    return at;
  }

  // The kept replays, in one IndexedDB store; without storage they last as long as the page.
  const database = new Promise((resolve) => {
    if (!globalThis.indexedDB) return resolve(null);
    const request = indexedDB.open(DATABASE, 1);
    request.onupgradeneeded = () => request.result.createObjectStore(STORE);
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => resolve(null);
  });

  const tableRows = () => JSON.parse(UTF8ToString(_quarzoTableRows()));

  // Keeps a replay, lets go of those whose rows left the table, and gives the
  // rest as [key, bytes]; null without storage.
  async function keptForTable(rows, keep) {
    const db = await database;
    if (!db) return null;
    return new Promise((resolve, reject) => {
      const kept = [];
      const transaction = db.transaction(STORE, 'readwrite');
      const store = transaction.objectStore(STORE);
      if (keep) store.put(keep.bytes, keep.key);
      store.openCursor().onsuccess = (event) => {
        const cursor = event.target.result;
        if (!cursor) return;
        if (rows.has(cursor.key)) kept.push([cursor.key, cursor.value]);
        else cursor.delete();
        cursor.continue();
      };
      transaction.oncomplete = () => resolve(kept);
      transaction.onerror = () => reject(transaction.error);
    });
  }

  function listChoices(chosen) {
    const now = chosen || choice.value;
    choice.innerHTML = '';
    replays.forEach((replay, key) => choice.add(new Option(replay.label, key)));
    if (replays.has(now)) choice.value = now;
    updateBar(true);
  }

  // The replays of the table's rows, kept with the one given.
  async function refreshKept(keep) {
    const rows = new Map();
    tableRows().forEach(([score, level, name]) => score > 0 && rows.set(rowKey(score, level, name), `row: ${name} ${score}`));
    let kept = null;
    try {
      kept = await keptForTable(rows, keep);
    } catch (error) {
      say('The browser refused storage: replays last until the page closes.');
    }
    // Without storage, the rows' replays of this page stay in memory.
    if (!kept) kept = [...replays].filter(([key]) => rows.has(key)).map(([key, { bytes }]) => [key, bytes]).concat(keep ? [[keep.key, keep.bytes]] : []);
    for (const key of [...replays.keys()]) if (key !== LAST_GAME && key !== OPENED) replays.delete(key);
    kept.forEach(([key, bytes]) => replays.set(key, { label: rows.get(key), bytes: new Uint8Array(bytes) }));
    listChoices();
  }

  // The game calls this with the raw tape of a game that ended.
  async function recorded(id, tape) {
    try {
      const packed = await pack(tape);
      const size = _quarzoMakeReplayFile(id, handOver(packed), packed.length, tape.length);
      if (!size) return;
      const bytes = HEAPU8.slice(_quarzoMadeReplayFile(), _quarzoMadeReplayFile() + size);
      Module.quarzoSubmissions.recorded(id, bytes);
      const header = JSON.parse(UTF8ToString(_quarzoOpenReplay(handOver(bytes), bytes.length)));
      replays.set(LAST_GAME, { label: `last game: ${header.score}`, bytes, header });
      const keep = header.name ? { key: rowKey(header.score, header.level, header.name), bytes } : null;
      listChoices(LAST_GAME);
      await refreshKept(keep);
    } catch (error) {
      say(`The last game's replay could not be made (${error.message}).`);
    }
  }

  async function watch(key) {
    const replay = replays.get(key);
    if (!replay || !running() || _quarzoReplayState() !== STATE.IDLE) return;
    try {
      const header = JSON.parse(UTF8ToString(_quarzoOpenReplay(handOver(replay.bytes), replay.bytes.length)));
      if (header.error) throw new Error(header.error);
      const at = _quarzoOpenedTape();
      const tape = await unpack(HEAPU8.slice(at, at + header.packedSize), header.tapeSize);
      const refused = _quarzoWatchReplay(handOver(tape), tape.length, speed);
      if (refused) throw new Error(UTF8ToString(refused));
      result.watched = null;
      updateBar(true);
    } catch (error) {
      say(`This replay cannot be watched: ${error.message}.`);
    }
  }

  // The game calls this when a watched replay ends.
  function watchEnded(text) {
    const outcome = JSON.parse(text);
    result.watched = outcome;
    if (outcome.error) say(`This replay cannot be watched: ${outcome.error}.`);
    else if (!outcome.matched && !outcome.stopped && outcome.firstDifference < 0) say('This replay\'s tape is damaged: it ends too soon.');
    else if (!outcome.matched && !outcome.stopped)
      say(`This replay does not match this game: it drifts at frame ${outcome.firstDifference}.`);
    updateBar(true);
  }

  function toggleWatch() {
    if (!running()) return;
    if (_quarzoReplayState() === STATE.WATCHING) _quarzoStopWatching();
    else watch(choice.value);
  }

  function setSpeed(next) {
    speed = next;
    speedButton.textContent = `${speed}x`;
    if (running()) _quarzoWatchSpeed(speed);
  }

  function keep() {
    const replay = replays.get(choice.value);
    if (!replay) return;
    const label = replay.label.replace(/[^a-z0-9]+/gi, '-').replace(/^-|-$/g, '');
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([replay.bytes], { type: 'application/octet-stream' }));
    link.download = `quarzo-${label}.qzr`;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 0);
  }

  async function open(file) {
    if (!file) return;
    if (file.size > MAX_FILE_BYTES) {
      say(`${file.name} is too large for a replay.`);
      return;
    }
    const bytes = new Uint8Array(await file.arrayBuffer());
    const header = JSON.parse(UTF8ToString(_quarzoOpenReplay(handOver(bytes), bytes.length)));
    if (header.error) {
      say(`${file.name} cannot be watched: ${header.error}.`);
      return;
    }
    replays.set(OPENED, { label: `file: ${header.name || 'no name'} ${header.score}`, bytes, header });
    listChoices(OPENED);
    watch(OPENED);
  }

  function updateBar(force) {
    const state = running() ? _quarzoReplayState() : STATE.BUSY;
    if (!force && state === shownState) return;
    shownState = state;
    watchButton.textContent = state === STATE.WATCHING ? 'stop' : 'watch';
    watchButton.disabled = state === STATE.BUSY || (state === STATE.IDLE && !replays.size);
    keepButton.disabled = !replays.size;
    choice.disabled = state !== STATE.IDLE || !replays.size;
    openButton.disabled = state !== STATE.IDLE;
    document.body.classList.toggle('watching', state === STATE.WATCHING);
  }

  function padBack() {
    const pads = navigator.getGamepads ? [...navigator.getGamepads()] : [];
    const held = pads.some((pad) => pad && pad.mapping === 'standard' && pad.buttons[PAD_BACK] && pad.buttons[PAD_BACK].pressed);
    const pressed = held && !padBackHeld;
    padBackHeld = held;
    return pressed;
  }

  watchButton.addEventListener('click', toggleWatch);
  speedButton.addEventListener('click', () => setSpeed(SPEEDS[(SPEEDS.indexOf(speed) + 1) % SPEEDS.length]));
  keepButton.addEventListener('click', keep);
  openButton.addEventListener('click', () => picker.click());
  picker.addEventListener('change', () => {
    open(picker.files[0]);
    picker.value = '';
  });
  addEventListener('dragover', (event) => event.preventDefault());
  addEventListener('drop', (event) => {
    event.preventDefault();
    if (!running() || _quarzoReplayState() !== STATE.IDLE) return;
    open(event.dataTransfer && event.dataTransfer.files[0]);
  });
  addEventListener('keydown', (event) => {
    if (event.ctrlKey || event.altKey || event.metaKey || !running() || Module.quarzoTypingName()) return;
    const state = _quarzoReplayState();
    const key = event.key.toLowerCase();
    if (key === 'w' && state !== STATE.BUSY) toggleWatch();
    else if (key === 'escape' && state === STATE.WATCHING) _quarzoStopWatching();
    else if (state === STATE.WATCHING && SPEEDS.includes(Number(key))) setSpeed(Number(key));
  });
  // Buttons keep no focus, so the game's keys go on reaching the page.
  for (const button of [watchButton, speedButton, keepButton, openButton]) button.addEventListener('pointerup', () => button.blur());

  let listed = false;
  Module.quarzoInput.onFrame(() => {
    if (!running()) return;
    if (padBack()) toggleWatch();
    updateBar(false);
    // The kept replays are listed once the table is in, on the title.
    if (!listed && shownState === STATE.IDLE) (listed = true), refreshKept(null);
  });

  return { recorded, watchEnded, watch, open, result, list: () => [...replays].map(([key, { label, bytes }]) => ({ key, label, bytes })) };
})();
