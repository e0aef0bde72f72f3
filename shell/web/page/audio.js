// The music's way out: blocks of 16-bit stereo from the module player go to
// an AudioWorklet, or to a ScriptProcessor where the browser has none, and on
// through the player's volume. The browser lets sound start only after the
// first key or click; a hidden tab stops the music with the game. A test sets
// globalThis.quarzoCaptureMusic before the page loads to get a copy of every
// block as played (before the volume: the module's own level).
//
// The volume and mute, from the header's control or M, are kept in the
// browser's storage. M is a letter wherever a name is typed: in the game's
// name entry and in the page's text fields it does not mute.
Module.quarzoAudio = (() => {
  const AHEAD_SECONDS = 0.5;  // rendered ahead of what is heard: rides out a busy main thread
  const PROCESSOR_FRAMES = 4096;
  const SOUND = 'quarzo-sound';
  const FADE_SECONDS = 0.01;  // a change of volume glides this fast, without a click
  const Context = globalThis.AudioContext || globalThis.webkitAudioContext;
  let context = null;
  let sink = null;  // (Int16Array) => void, once the output node runs
  const waiting = [];  // blocks rendered before the node was ready
  let sent = 0;  // frames handed over
  const state = { played: 0, missed: 0, worklet: false, captured: globalThis.quarzoCaptureMusic ? [] : null };
  let output = null;  // the volume, between the music and the speakers
  const muteButton = document.getElementById('sound-mute');
  const volumeSlider = document.getElementById('sound-volume');

  function keptSound() {
    try {
      const kept = JSON.parse(localStorage.getItem(SOUND));
      if (kept && Number.isFinite(kept.volume)) return { volume: Math.min(100, Math.max(0, kept.volume)), muted: kept.muted === true };
    } catch (error) {
      // nothing kept, or no storage
    }
    return { volume: 100, muted: false };
  }
  const sound = keptSound();

  // Heard as the square of the slider's position, which sounds about even along it.
  const gain = () => (sound.muted ? 0 : (sound.volume / 100) ** 2);

  function showSound() {
    muteButton.textContent = sound.muted ? 'unmute' : 'mute';
    muteButton.setAttribute('aria-pressed', String(sound.muted));
    muteButton.parentElement.classList.toggle('muted', sound.muted);
    volumeSlider.value = sound.volume;
    if (output) output.gain.setTargetAtTime(gain(), context.currentTime, FADE_SECONDS);
  }

  function setSound(change) {
    Object.assign(sound, change);
    showSound();
    try {
      localStorage.setItem(SOUND, JSON.stringify(sound));
    } catch (error) {
      // without storage the setting lasts until the page closes
    }
  }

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
    node.connect(output);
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
    node.connect(output);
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
    output = context.createGain();
    output.gain.value = gain();
    output.connect(context.destination);
    startOnGesture();
    const ready = context.audioWorklet ? connectWorklet().catch(connectScriptProcessor) : Promise.resolve(connectScriptProcessor());
    ready.then((connected) => {
      sink = connected;
      waiting.splice(0).forEach(post);
    });
    return context.sampleRate;
  }

  muteButton.addEventListener('click', () => setSound({ muted: !sound.muted }));
  volumeSlider.addEventListener('input', () => setSound({ volume: Number(volumeSlider.value), muted: false }));
  // Neither keeps the focus: the game's keys go on reaching the page.
  muteButton.addEventListener('pointerup', () => muteButton.blur());
  volumeSlider.addEventListener('change', () => volumeSlider.blur());
  addEventListener('keydown', (event) => {
    if (event.key.toLowerCase() !== 'm' || event.repeat || event.ctrlKey || event.altKey || event.metaKey) return;
    if (Module.quarzoTypingName() || Module.quarzoInput.nameRow() > 0) return;
    setSound({ muted: !sound.muted });
  });
  showSound();

  return {
    open,
    state,
    sound,
    output: () => output,
    wantsMore: () => sent - state.played < AHEAD_SECONDS * context.sampleRate,
    queue(block) {
      sent += block.length / 2;
      if (sink) post(block);
      else waiting.push(block);
    },
  };
})();
