// What the page starts: the game's own files arrive gzip-compressed
// (quarzo-game.js.gz, .wasm.gz and .data.gz), so that a static server that
// compresses nothing still sends little, and are unpacked here with the
// browser's DecompressionStream. The three are fetched at once, and the
// module compiles while the rest unpacks. A browser without
// DecompressionStream runs the same files unpacked (its service worker keeps
// those for it).
(() => {
  const GAME = 'quarzo-game';
  const GZIP_MAGIC = [0x1f, 0x8b];

  const failed = (error) => Module.quarzoMessage(`The game's files could not be loaded (${error.message}).`);

  function runScript(source) {
    const script = document.createElement('script');
    script.src = source;
    document.body.appendChild(script);
    return script;
  }

  // A server that sends the file with Content-Encoding: gzip has the browser unpack it already.
  async function gunzip(buffer) {
    const bytes = new Uint8Array(buffer, 0, Math.min(2, buffer.byteLength));
    if (bytes[0] !== GZIP_MAGIC[0] || bytes[1] !== GZIP_MAGIC[1]) return buffer;
    return new Response(new Blob([buffer]).stream().pipeThrough(new DecompressionStream('gzip'))).arrayBuffer();
  }

  async function unpacked(name) {
    const response = await fetch(`${name}.gz`);
    if (!response.ok) throw new Error(`${name}: ${response.status} ${response.statusText}`);
    return gunzip(await response.arrayBuffer());
  }

  if (!globalThis.DecompressionStream) {
    runScript(`${GAME}.js`).onerror = () => failed(new Error(`${GAME}.js did not come`));
    return;
  }
  const compiled = unpacked(`${GAME}.wasm`).then((bytes) => WebAssembly.compile(bytes));
  const data = unpacked(`${GAME}.data`);
  const code = unpacked(`${GAME}.js`);
  compiled.catch(failed);

  Module.instantiateWasm = (imports, receive) => {
    compiled.then((module) => WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module)));
    return {};
  };
  Promise.all([data, code]).then(([dataBytes, codeBytes]) => {
    Module.getPreloadedPackage = () => dataBytes;
    const source = URL.createObjectURL(new Blob([codeBytes], { type: 'text/javascript' }));
    runScript(source).onload = () => URL.revokeObjectURL(source);
  }, failed);
})();
