// The game's picture on the page's canvas, drawn one of two ways. With WebGL2
// on a GPU the frame arrives as the screen's 640 x 480 words (a 5-6-5 colour
// in the low half of each 32 bits), which go to the GPU as they are, with the
// table of what every word shows as RGBA, gamma included, for a shader to look
// each one up in: packing them into 16 bits first costs the main thread more
// than the smaller upload saves. Otherwise the frame arrives as RGBA pixels,
// converted by the game, and is put on a 2D canvas as it is. WebGL2 that runs in software is not used: there the browser also
// reads every frame back to show it, which costs far more than the 2D canvas.
Module.quarzoCanvas = (() => {
  const WIDTH = 640;
  const HEIGHT = 480;
  const WORDS = WIDTH * HEIGHT;
  const TABLE_SIDE = 256;  // the 65,536 colours as a 256 x 256 texture, low byte across
  // What the game hands over for a picture, as bits (CanvasSurfaceTable.cpp has the same).
  const TAKES_WORDS = 1;
  const TAKES_PIXELS = 2;
  const SOFTWARE_RENDERER = /SwiftShader|llvmpipe|softpipe|Software Rasterizer|Basic Render/i;
  const canvas = document.getElementById('screen');

  const VERTEX_SHADER = `#version 300 es
    void main() {
      vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
      gl_Position = vec4(corner * 4.0 - 1.0, 0.0, 1.0);  // one triangle over the whole canvas
    }`;
  const FRAGMENT_SHADER = `#version 300 es
    precision highp float;
    precision highp usampler2D;
    uniform usampler2D words;
    uniform sampler2D colors;
    out vec4 shown;
    void main() {
      ivec2 at = ivec2(gl_FragCoord.xy);
      uint word = texelFetch(words, ivec2(at.x, ${HEIGHT - 1} - at.y), 0).r;
      shown = texelFetch(colors, ivec2(word & 0xFFu, word >> 8u), 0);
    }`;

  function texture(gl, format, width, height) {
    const name = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, name);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);  // integer textures filter nothing
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
    gl.texStorage2D(gl.TEXTURE_2D, 1, format, width, height);
    return name;
  }

  function program(gl) {
    const linked = gl.createProgram();
    const attach = (type, source) => {
      const shader = gl.createShader(type);
      gl.shaderSource(shader, source);
      gl.compileShader(shader);
      gl.attachShader(linked, shader);
    };
    attach(gl.VERTEX_SHADER, VERTEX_SHADER);
    attach(gl.FRAGMENT_SHADER, FRAGMENT_SHADER);
    gl.linkProgram(linked);
    if (!gl.getProgramParameter(linked, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(linked));
    return linked;
  }

  // Everything the GPU holds, made again after a lost context comes back.
  function gpuScreen(gl) {
    const shader = program(gl);
    gl.useProgram(shader);
    gl.activeTexture(gl.TEXTURE1);
    const colors = texture(gl, gl.RGBA8, TABLE_SIDE, TABLE_SIDE);
    gl.activeTexture(gl.TEXTURE0);
    const words = texture(gl, gl.R32UI, WIDTH, HEIGHT);
    gl.uniform1i(gl.getUniformLocation(shader, 'words'), 0);
    gl.uniform1i(gl.getUniformLocation(shader, 'colors'), 1);
    let tableShown = null;
    return ({ words: frameWords, colors: table, colorsVersion }) => {
      if (colorsVersion !== tableShown) {
        gl.activeTexture(gl.TEXTURE1);
        gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, TABLE_SIDE, TABLE_SIDE, gl.RGBA, gl.UNSIGNED_BYTE,
          new Uint8Array(table.buffer, table.byteOffset, table.byteLength));
        gl.activeTexture(gl.TEXTURE0);
        tableShown = colorsVersion;
      }
      gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, WIDTH, HEIGHT, gl.RED_INTEGER, gl.UNSIGNED_INT, frameWords);
      gl.drawArrays(gl.TRIANGLES, 0, 3);
    };
  }

  function webgl2(on) {
    // The picture is kept between frames, as a 2D canvas keeps it, so that it can be read back.
    const gl = on.getContext('webgl2', { alpha: false, antialias: false, depth: false, preserveDrawingBuffer: true });
    if (!gl) return null;
    let drawOnGpu = gpuScreen(gl);
    on.addEventListener('webglcontextlost', (event) => {
      event.preventDefault();  // asks for the context back
      drawOnGpu = null;
    });
    on.addEventListener('webglcontextrestored', () => (drawOnGpu = gpuScreen(gl)));
    return { takes: TAKES_WORDS, draw: (frame) => drawOnGpu && drawOnGpu(frame) };
  }

  function plain2d(on) {
    const context = on.getContext('2d');
    return { takes: TAKES_PIXELS, draw: ({ image }) => context.putImageData(image, 0, 0) };
  }

  // Whether this browser's WebGL2 draws on a GPU, asked of a canvas of its own:
  // a canvas that has had a WebGL2 context cannot have a 2D one.
  function webgl2OnGpu() {
    const gl = document.createElement('canvas').getContext('webgl2');
    if (!gl) return false;
    const info = gl.getExtension('WEBGL_debug_renderer_info');
    const renderer = gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER);
    const lose = gl.getExtension('WEBGL_lose_context');
    if (lose) lose.loseContext();  // frees it now rather than when collected
    return !SOFTWARE_RENDERER.test(renderer);
  }

  let screens = null;
  // The RGBA pixels as an ImageData over the game's memory, made again when it moves or grows.
  let image = null;
  const pixelsImage = (pixelsAt) => {
    if (!image || image.data.buffer !== HEAPU8.buffer || image.data.byteOffset !== pixelsAt)
      image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixelsAt, WORDS * 4), WIDTH, HEIGHT);
    return image;
  };
  return {
    firstShownAt: null,  // performance.now() of the first picture, for the page's start-up time
    kind: null,  // 'webgl2' or '2d', once the page has chosen
    // What the game is to hand over for each picture (TAKES_ bits); the first call chooses how to draw.
    takes() {
      if (!screens) {
        const gpu = webgl2OnGpu() && webgl2(canvas);
        screens = [gpu || plain2d(canvas)];
        this.kind = gpu ? 'webgl2' : '2d';
      }
      return screens.reduce((bits, screen) => bits | screen.takes, 0);
    },
    // The words with their colours table, the RGBA pixels, or both; 0 for what is not handed over.
    show(wordsAt, colorsAt, colorsVersion, pixelsAt) {
      const frame = {
        words: wordsAt && HEAPU32.subarray(wordsAt >> 2, (wordsAt >> 2) + WORDS),
        colors: colorsAt && HEAPU32.subarray(colorsAt >> 2, (colorsAt >> 2) + TABLE_SIDE * TABLE_SIDE),
        colorsVersion,
        image: pixelsAt && pixelsImage(pixelsAt),
      };
      for (const screen of screens) screen.draw(frame);
      if (this.firstShownAt === null) this.firstShownAt = performance.now();
    },
    // Draws every later picture on another canvas too, the other way, for a check that both show the same pixels.
    alsoDrawOn(other) {
      this.takes();
      screens.push(this.kind === 'webgl2' ? plain2d(other) : webgl2(other));
    },
  };
})();
