// The game's picture on the page's canvas. A frame arrives as the screen's
// 640 x 480 words (a 5-6-5 colour in the low half of each 32 bits) with the
// table of what every word shows as RGBA, gamma included. With WebGL2 the
// words go to the GPU as they are and a shader looks each one up in the
// table, so the frame costs the page one copy; without it they are looked up
// here and put on a 2D canvas.
Module.quarzoCanvas = (() => {
  const WIDTH = 640;
  const HEIGHT = 480;
  const WORDS = WIDTH * HEIGHT;
  const TABLE_SIDE = 256;  // the 65,536 colours as a 256 x 256 texture, low byte across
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
      uint word = texelFetch(words, ivec2(at.x, ${HEIGHT - 1} - at.y), 0).r & 0xFFFFu;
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
    return (frameWords, table, tableVersion) => {
      if (tableVersion !== tableShown) {
        gl.activeTexture(gl.TEXTURE1);
        gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, TABLE_SIDE, TABLE_SIDE, gl.RGBA, gl.UNSIGNED_BYTE,
          new Uint8Array(table.buffer, table.byteOffset, table.byteLength));
        gl.activeTexture(gl.TEXTURE0);
        tableShown = tableVersion;
      }
      gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, WIDTH, HEIGHT, gl.RED_INTEGER, gl.UNSIGNED_INT, frameWords);
      gl.drawArrays(gl.TRIANGLES, 0, 3);
    };
  }

  function webgl2() {
    // The picture is kept between frames, as a 2D canvas keeps it, so that it can be read back.
    const gl = canvas.getContext('webgl2', { alpha: false, antialias: false, depth: false, preserveDrawingBuffer: true });
    if (!gl) return null;
    let drawOnGpu = gpuScreen(gl);
    canvas.addEventListener('webglcontextlost', (event) => {
      event.preventDefault();  // asks for the context back
      drawOnGpu = null;
    });
    canvas.addEventListener('webglcontextrestored', () => (drawOnGpu = gpuScreen(gl)));
    return (frameWords, table, tableVersion) => drawOnGpu && drawOnGpu(frameWords, table, tableVersion);
  }

  function plain2d() {
    const context = canvas.getContext('2d');
    const image = context.createImageData(WIDTH, HEIGHT);
    const pixels = new Uint32Array(image.data.buffer);
    return (frameWords, table) => {
      for (let i = 0; i < WORDS; ++i) pixels[i] = table[frameWords[i] & 0xffff];
      context.putImageData(image, 0, 0);
    };
  }

  let draw = null;
  return {
    firstShownAt: null,  // performance.now() of the first picture, for the page's start-up time
    kind: null,  // 'webgl2' or '2d', once the first picture is drawn
    show(wordsAt, tableAt, tableVersion) {
      if (!draw) {
        const gpu = webgl2();
        draw = gpu || plain2d();
        this.kind = gpu ? 'webgl2' : '2d';
      }
      draw(HEAPU32.subarray(wordsAt >> 2, (wordsAt >> 2) + WORDS), HEAPU32.subarray(tableAt >> 2, (tableAt >> 2) + TABLE_SIDE * TABLE_SIDE), tableVersion);
      if (this.firstShownAt === null) this.firstShownAt = performance.now();
    },
  };
})();
