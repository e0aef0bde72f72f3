// The page's two ways of putting its picture on the canvas. drawWith()
// chooses one for a page before it loads: '2d' as in a browser without WebGL2,
// 'webgl2' as in one whose WebGL2 does not say it runs in software (this
// machine's does). checkScreenPaths() shows that both give the same pixels
// for the same frame, fades included.
'use strict';

const STATE_PLAY = 1;
const PLAY_FRAMES = 120;
const FULL_FADE = 49;  // the gamma steps of a fade, 2 % to 98 %

async function drawWith(page, kind) {
  await page.evaluateOnNewDocument((chosen) => {
    if (chosen === '2d') {
      const getContext = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (type, options) {
        return type === 'webgl2' ? null : getContext.call(this, type, options);
      };
    } else {
      const getExtension = WebGL2RenderingContext.prototype.getExtension;
      WebGL2RenderingContext.prototype.getExtension = function (name) {
        return name === 'WEBGL_debug_renderer_info' ? null : getExtension.call(this, name);
      };
    }
  }, kind);
}

// Every picture from now on also goes on a 2D canvas beside the page's WebGL2
// one; after each, the two are read back and compared.
function compareEachPicture() {
  const WIDTH = 640;
  const HEIGHT = 480;
  const WHITE = 0xffff;
  const screen = Module.quarzoCanvas;
  const mirror = document.createElement('canvas');
  mirror.width = WIDTH;
  mirror.height = HEIGHT;
  screen.alsoDrawOn(mirror);
  const gl = document.getElementById('screen').getContext('webgl2');
  const context = mirror.getContext('2d');
  const fromGpu = new Uint8Array(WIDTH * HEIGHT * 4);
  const rows = (bytes) => new Uint32Array(bytes.buffer, bytes.byteOffset, WIDTH * HEIGHT);
  window.screenPaths = { frames: 0, fadeFrames: 0, colouredFrames: 0, difference: null };
  const show = screen.show;
  screen.show = function (wordsAt, colorsAt, colorsVersion, pixelsAt) {
    show.call(this, wordsAt, colorsAt, colorsVersion, pixelsAt);
    gl.readPixels(0, 0, WIDTH, HEIGHT, gl.RGBA, gl.UNSIGNED_BYTE, fromGpu);  // the bottom row first
    const gpu = rows(fromGpu);
    const plain = rows(context.getImageData(0, 0, WIDTH, HEIGHT).data);
    const counts = screenPaths;
    counts.frames += 1;
    if (HEAPU32[(colorsAt >> 2) + WHITE] !== 0xffffffff) counts.fadeFrames += 1;
    let coloured = 0;
    for (let y = 0; y < HEIGHT && !counts.difference; ++y) {
      for (let x = 0; x < WIDTH; ++x) {
        const twoD = plain[y * WIDTH + x];
        const webgl = gpu[(HEIGHT - 1 - y) * WIDTH + x];
        if (twoD !== webgl) {
          counts.difference = `frame ${counts.frames}, pixel (${x}, ${y}): 2D ${twoD.toString(16)}, WebGL2 ${webgl.toString(16)}`;
          break;
        }
        if ((twoD & 0xffffff) !== 0) coloured += 1;
      }
    }
    if (coloured > (WIDTH * HEIGHT) / 2) counts.colouredFrames += 1;
  };
}

// The title on WebGL2 (and after a lost context), then a game's start: the
// title faded out, the level faded in, and its first play frames.
async function checkScreenPaths(browser, address, { log, waitFor, probe, waitForTitlePictures, checkLostContextComesBack }) {
  const page = await browser.newPage();
  await drawWith(page, 'webgl2');
  await page.goto(address);
  const drawing = await waitForTitlePictures(page);
  if (drawing !== 'webgl2') throw new Error(`the page draws with ${drawing}, not WebGL2`);
  await checkLostContextComesBack(page);
  await page.evaluate(compareEachPicture);
  await page.keyboard.down('Space');
  await waitFor('level 1', 30, async () => (await probe(page)).state === STATE_PLAY);
  await page.keyboard.up('Space');
  const playing = await page.evaluate(() => screenPaths.frames);
  const counts = await waitFor(`${PLAY_FRAMES} play frames`, 60, () =>
    page.evaluate((want) => (screenPaths.difference || screenPaths.frames >= want) && screenPaths, playing + PLAY_FRAMES));
  await page.close();
  if (counts.difference) throw new Error(`2D and WebGL2 show different pixels: ${counts.difference}`);
  if (counts.fadeFrames < 2 * FULL_FADE) throw new Error(`only ${counts.fadeFrames} frames of a fade compared`);
  if (counts.colouredFrames < PLAY_FRAMES) throw new Error(`only ${counts.colouredFrames} frames compared showed the playfield`);
  log(`2D and WebGL2 showed the same pixels in ${counts.frames} frames, ${counts.fadeFrames} of them fading`);
}

module.exports = { drawWith, checkScreenPaths };
