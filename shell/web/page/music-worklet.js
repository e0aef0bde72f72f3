// Plays the music's blocks (interleaved 16-bit stereo) as they arrive from the
// page, and tells the page how many frames it has played. On an empty queue it
// plays silence and counts the frames missed. A test may ask for a copy of
// every block as played (processorOptions.capture).
class QuarzoMusic extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.blocks = [];
    this.offset = 0;  // frames of blocks[0] already played
    this.played = 0;
    this.missed = 0;
    this.capture = Boolean(options.processorOptions && options.processorOptions.capture);
    this.port.onmessage = (event) => this.blocks.push(event.data.block);
  }

  process(inputs, outputs) {
    const [left, right] = outputs[0];
    let frame = 0;
    let finished = false;
    while (frame < left.length && this.blocks.length) {
      const block = this.blocks[0];
      const count = Math.min(left.length - frame, block.length / 2 - this.offset);
      for (let i = 0; i < count; ++i) {
        left[frame + i] = block[2 * (this.offset + i)] / 32768;
        right[frame + i] = block[2 * (this.offset + i) + 1] / 32768;
      }
      frame += count;
      this.offset += count;
      if (this.offset * 2 === block.length) {
        this.blocks.shift();
        this.offset = 0;
        finished = true;
        if (this.capture) this.port.postMessage({ captured: block });
      }
    }
    const short = frame < left.length && this.played > 0;
    if (short) this.missed += left.length - frame;
    left.fill(0, frame);
    right.fill(0, frame);
    this.played += frame;
    if (finished || short) this.port.postMessage({ played: this.played, missed: this.missed });
    return true;
  }
}

registerProcessor('quarzo-music', QuarzoMusic);
