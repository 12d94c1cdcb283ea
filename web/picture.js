// The picture on the page's canvas: white, never erased but by a change of
// size, the field (orbelaneField's width by height, centred on 0, y upward)
// stretched over it, and a tick's lines drawn at once. WebGL draws the other programs' bytes (on the
// same Mesa); where the browser offers no WebGL, or a WebGL that cannot make
// the program, Canvas2D draws the same lines, antialiased, so close to them.
//
// Both pictures have: `canvas`; wipe(width, height); draw(vertices, count);
// isLost(); and watch(lost, restored), which calls lost() when the canvas
// loses its pixels and restored() once it can be drawn on again.
'use strict';

// The canvas may be replaced: use the picture's. Null when the browser
// offers neither context.
function makeOrbelanePicture(canvas) {
  const picture = makeWebGLPicture(canvas);
  if (picture) return picture;
  let context = canvas.getContext('2d', { alpha: false });
  if (!context) {
    // A canvas that gave a WebGL context gives no other.
    const fresh = canvas.cloneNode(false);
    canvas.replaceWith(fresh);
    canvas = fresh;
    context = canvas.getContext('2d', { alpha: false });
  }
  return context && make2dPicture(canvas, context);
}

// The projection of the other programs' gluOrtho2D over the field, in one
// draw. Null when the browser offers no WebGL or cannot make the program.
function makeWebGLPicture(canvas) {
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
  const right = orbelaneField.width / 2, top = orbelaneField.height / 2;
  const left = -right, bottom = -top;
  const projection = new Float32Array([
    2 / (right - left), 0, 0, 0,
    0, 2 / (top - bottom), 0, 0,
    0, 0, -1, 0,
    -(right + left) / (right - left), -(top + bottom) / (top - bottom), 0, 1,
  ]);
  const floatsPerVertex = 6; // x, y, red, green, blue, alpha
  let program = null;
  let buffer = null;
  let capacity = 0;

  function compile(type, source) {
    const shader = gl.createShader(type);
    gl.shaderSource(shader, source);
    gl.compileShader(shader);
    return shader;
  }

  // Also after a lost context is given back. False when the program does
  // not link on a context that is not lost.
  function setUp() {
    program = gl.createProgram();
    gl.attachShader(program, compile(gl.VERTEX_SHADER, vertexShader));
    gl.attachShader(program, compile(gl.FRAGMENT_SHADER, fragmentShader));
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS) && !gl.isContextLost())
      return false;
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
    return true;
  }
  if (!setUp()) return null;

  return {
    canvas,
    isLost: () => gl.isContextLost(),
    watch(lost, restored) {
      canvas.addEventListener('webglcontextlost', (event) => {
        event.preventDefault(); // asks for the context back
        lost();
      });
      canvas.addEventListener('webglcontextrestored', () => {
        if (!setUp())
          throw new Error('WebGL program: ' + gl.getProgramInfoLog(program));
        restored();
      });
    },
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

// The same lines as paths on a 2D context, one path for each run of lines
// of one colour. GL lights one pixel for each step along a line's longer
// axis, an antialiased line covers its length: about 1.12 times as much
// over all directions, so the lines are that much thinner to give the
// picture the same grey (a pixel-wide line is 3.3 levels darker after
// 2,000 ticks at 1024 x 768, this one 1.6).
function make2dPicture(canvas, context) {
  const lineWidth = 0.89;
  const white = '#fff';
  // A colour as the canvas keeps it, to 1/255.
  const byte = (channel) => Math.round(Math.min(1, Math.max(0, channel)) * 255);
  return {
    canvas,
    isLost: () => Boolean(context.isContextLost && context.isContextLost()),
    // A 2D canvas comes back by itself unless its loss is cancelled.
    watch(lost, restored) {
      canvas.addEventListener('contextlost', lost);
      canvas.addEventListener('contextrestored', restored);
    },
    wipe(width, height) {
      if (canvas.width !== width) canvas.width = width;
      if (canvas.height !== height) canvas.height = height;
      context.fillStyle = white;
      context.fillRect(0, 0, width, height);
    },
    draw(vertices, count) {
      const xScale = canvas.width / orbelaneField.width;
      const yScale = canvas.height / orbelaneField.height;
      const xOffset = orbelaneField.width / 2;
      const yOffset = orbelaneField.height / 2;
      context.lineWidth = lineWidth;
      context.lineCap = 'butt';
      let red = -1, green = -1, blue = -1, alpha = -1;
      for (let i = 0; i < count * 6; i += 12) {
        const r = byte(vertices[i + 2]), g = byte(vertices[i + 3]);
        const b = byte(vertices[i + 4]), a = vertices[i + 5];
        if (r !== red || g !== green || b !== blue || a !== alpha) {
          if (red >= 0) context.stroke();
          red = r, green = g, blue = b, alpha = a;
          context.strokeStyle = `rgba(${r},${g},${b},${a})`;
          context.beginPath();
        }
        context.moveTo((vertices[i] + xOffset) * xScale,
                       (yOffset - vertices[i + 1]) * yScale);
        context.lineTo((vertices[i + 6] + xOffset) * xScale,
                       (yOffset - vertices[i + 7]) * yScale);
      }
      if (red >= 0) context.stroke();
    },
  };
}
