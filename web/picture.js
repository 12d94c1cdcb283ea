// The picture on a WebGL canvas: white, never erased but by a change of
// size, the field stretched over it by the projection of
// gluOrtho2D(-512, 512, -384, 384), and a tick's lines in one draw.
'use strict';

// Returns null when the browser offers no WebGL.
function makeOrbelanePicture(canvas) {
  const gl = canvas.getContext('webgl', {
    alpha: false, // an opaque canvas; with alpha the lines do not show
    antialias: false, // one-pixel lines, as the other programs draw
    depth: false,
    stencil: false,
    preserveDrawingBuffer: true, // the canvas keeps every tick's lines
  });
  if (!gl) return null;

  const vertexShader = `
    attribute vec2 position;
    attribute vec4 colour;
    uniform mat4 projection;
    varying vec4 lineColour;
    void main() {
      gl_Position = projection * vec4(position, 0.0, 1.0);
      lineColour = colour;
    }`;
  const fragmentShader = `
    #ifdef GL_FRAGMENT_PRECISION_HIGH
    precision highp float;
    #else
    precision mediump float;
    #endif
    varying vec4 lineColour;
    void main() { gl_FragColor = lineColour; }`;
  // gluOrtho2D's matrix, column by column; Float32Array rounds it as GL's
  // own float arithmetic does.
  const left = -512, right = 512, bottom = -384, top = 384;
  const projection = new Float32Array([
    2 / (right - left), 0, 0, 0,
    0, 2 / (top - bottom), 0, 0,
    0, 0, -1, 0,
    -(right + left) / (right - left), -(top + bottom) / (top - bottom), 0, 1,
  ]);
  const floatsPerVertex = 6; // x, y, red, green, blue, alpha
  let buffer = null;
  let capacity = 0;

  function compile(type, source) {
    const shader = gl.createShader(type);
    gl.shaderSource(shader, source);
    gl.compileShader(shader);
    return shader;
  }

  // Also after a lost context is given back.
  function setUp() {
    const program = gl.createProgram();
    gl.attachShader(program, compile(gl.VERTEX_SHADER, vertexShader));
    gl.attachShader(program, compile(gl.FRAGMENT_SHADER, fragmentShader));
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS) && !gl.isContextLost())
      throw new Error('WebGL program: ' + gl.getProgramInfoLog(program));
    gl.useProgram(program);
    gl.uniformMatrix4fv(gl.getUniformLocation(program, 'projection'), false,
                        projection);
    buffer = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
    capacity = 0;
    const stride = floatsPerVertex * 4;
    const position = gl.getAttribLocation(program, 'position');
    const colour = gl.getAttribLocation(program, 'colour');
    gl.enableVertexAttribArray(position);
    gl.vertexAttribPointer(position, 2, gl.FLOAT, false, stride, 0);
    gl.enableVertexAttribArray(colour);
    gl.vertexAttribPointer(colour, 4, gl.FLOAT, false, stride, 8);
    gl.enable(gl.BLEND);
    gl.blendFunc(gl.SRC_ALPHA, gl.ONE_MINUS_SRC_ALPHA);
    gl.clearColor(1, 1, 1, 1);
  }
  setUp();

  return {
    gl,
    setUp,
    // A canvas of width x height pixels, white.
    wipe(width, height) {
      if (canvas.width !== width) canvas.width = width;
      if (canvas.height !== height) canvas.height = height;
      gl.viewport(0, 0, width, height);
      gl.clear(gl.COLOR_BUFFER_BIT);
    },
    // `vertices` holds `count` vertices of six floats, two for each line.
    draw(vertices, count) {
      if (count === 0) return;
      const floats = count * floatsPerVertex;
      if (floats > capacity) {
        capacity = Math.max(floats, 2 * capacity);
        gl.bufferData(gl.ARRAY_BUFFER, capacity * 4, gl.DYNAMIC_DRAW);
      }
      gl.bufferSubData(gl.ARRAY_BUFFER, 0, vertices.subarray(0, floats));
      gl.drawArrays(gl.LINES, 0, count);
    },
  };
}
