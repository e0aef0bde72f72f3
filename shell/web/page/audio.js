// The music's way out: blocks of 16-bit stereo from the module player go to
// an AudioWorklet, or to a ScriptProcessor where the browser has none. The
// browser lets sound start only after the first key or click; a hidden tab
// stops the music with the game. A test sets globalThis.quarzoCaptureMusic
// before the page loads to get a copy of every block as played.
Module.quarzoAudio = (() => {
  const AHEAD_SECONDS = 0.5;  // rendered ahead of what is heard: rides out a busy main thread
  const PROCESSOR_FRAMES = 4096;
  const Context = globalThis.AudioContext || globalThis.webkitAudioContext;
  let context = null;
  let sink = null;  // (Int16Array) => void, once the output node runs
  const waiting = [];  // blocks rendered before the node was ready
  let sent = 0;  // frames handed over
  const state = { played: 0, missed: 0, worklet: false, captured: globalThis.quarzoCaptureMusic ? [] : null };

  function post(block) {
    if (state.captured && !state.worklet) state.captured.push(block);
    sink(block);
  }

  async function connectWorklet() {
    await context.audioWorklet.addModule('music-worklet.js');
    const node = new AudioWorkletNode(context, 'quarzo-music', {
      outputChannelCount: [2],
      processorOptions: { capture: state.captured !== null },
    });
    node.port.onmessage = (event) => {
      if (event.data.played !== undefined) Object.assign(state, { played: event.data.played, missed: event.data.missed });
      if (event.data.captured && state.captured) state.captured.push(event.data.captured);
    };
    node.connect(context.destination);
    state.worklet = true;
    return (block) => node.port.postMessage({ block }, [block.buffer]);
  }

  function connectScriptProcessor() {
    const node = context.createScriptProcessor(PROCESSOR_FRAMES, 0, 2);
    const blocks = [];
    let offset = 0;
    node.onaudioprocess = (event) => {
      const left = event.outputBuffer.getChannelData(0);
      const right = event.outputBuffer.getChannelData(1);
      let frame = 0;
      while (frame < left.length && blocks.length) {
        const block = blocks[0];
        const count = Math.min(left.length - frame, block.length / 2 - offset);
        for (let i = 0; i < count; ++i) {
          left[frame + i] = block[2 * (offset + i)] / 32768;
          right[frame + i] = block[2 * (offset + i) + 1] / 32768;
        }
        frame += count;
        offset += count;
        if (offset * 2 === block.length) blocks.shift(), (offset = 0);
      }
      if (frame < left.length && state.played > 0) state.missed += left.length - frame;
      left.fill(0, frame);
      right.fill(0, frame);
      state.played += frame;
    };
    node.connect(context.destination);
    return (block) => blocks.push(block);
  }

  function startOnGesture() {
    const start = () => {
      if (!document.hidden) context.resume();
      window.removeEventListener('keydown', start, true);
      window.removeEventListener('pointerdown', start, true);
      state.started = true;
    };
    window.addEventListener('keydown', start, true);
    window.addEventListener('pointerdown', start, true);
    document.addEventListener('visibilitychange', () => {
      if (!state.started) return;
      if (document.hidden) context.suspend();
      else context.resume();
    });
  }

  function open() {
    if (context) return context.sampleRate;
    try {
      context = new Context();
    } catch (error) {
      context = null;
    }
    if (!context) {
      Module.quarzoMessage('No audio in this browser: the game plays silently.');
      return 0;
    }
    startOnGesture();
    const ready = context.audioWorklet ? connectWorklet().catch(connectScriptProcessor) : Promise.resolve(connectScriptProcessor());
    ready.then((connected) => {
      sink = connected;
      waiting.splice(0).forEach(post);
    });
    return context.sampleRate;
  }

  return {
    open,
    state,
    wantsMore: () => sent - state.played < AHEAD_SECONDS * context.sampleRate,
    queue(block) {
      sent += block.length / 2;
      if (sink) post(block);
      else waiting.push(block);
    },
  };
})();
