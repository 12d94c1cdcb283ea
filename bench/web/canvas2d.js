// The chord pass and the moves in plain JavaScript, drawn on a Canvas2D
// canvas: the page's tick as it would be written without WebAssembly or
// WebGL, to weigh the page against. The same random source, circles, chord
// arithmetic (in doubles, as JavaScript computes) and order of drawing.
'use strict';

function makeCanvas2dLoop(canvas, seed) {
  const count = 100, halfWidth = 512, halfHeight = 384;
  let state = seed >>> 0;
  function nextRandom() {
    state = (Math.imul(state, 1103515245) + 12345) >>> 0;
    return (state >>> 16) & 0x7fff;
  }
  const unit = () => nextRandom() / 16384 - 1;
  const circles = [];
  for (let i = 0; i < count; ++i) {
    const dy = unit() * 0.25, dx = unit() * 0.25, radius = (unit() + 1) * 60;
    const y = unit() * halfHeight, x = unit() * halfWidth;
    circles.push({ x, y, radius, radiusSq: radius * radius, dx, dy });
  }
  function move(c) {
    c.x += c.dx;
    c.y += c.dy;
    if (c.dx > 0) {
      if (c.x > c.radius + halfWidth) c.x = -halfWidth - c.radius;
    } else if (c.x < -halfWidth - c.radius) {
      c.x = halfWidth + c.radius;
    }
    if (c.dy < 0) {
      if (c.y < -halfHeight - c.radius) c.y = halfHeight + c.radius;
    } else if (c.y > halfHeight + c.radius) {
      c.y = -halfHeight - c.radius;
    }
  }
  const context = canvas.getContext('2d', { alpha: false });
  // The field stretched over the canvas, y upward.
  context.setTransform(canvas.width / 1024, 0, 0, -canvas.height / 768,
                       canvas.width / 2, canvas.height / 2);
  context.lineWidth = 1024 / canvas.width;
  context.fillStyle = '#fff';
  context.fillRect(-512, -384, 1024, 768);
  let lines = 0;
  function chord(a, b) {
    const d2 = (a.y - b.y) * (a.y - b.y) + (a.x - b.x) * (a.x - b.x);
    const d = Math.sqrt(d2);
    if (a.radius + b.radius < d || d < Math.abs(a.radius - b.radius)) return;
    const along = (a.radiusSq - b.radiusSq + d2) / (d * 2);
    const half = Math.sqrt(a.radiusSq - along * along);
    const ex = b.x - a.x, ey = b.y - a.y;
    const mx = a.x + along * ex / d, my = a.y + along * ey / d;
    const x1 = mx + half * ey / d, y1 = my - half * ex / d;
    const x2 = mx - half * ey / d, y2 = my + half * ex / d;
    if (!Number.isFinite(x1 + y1 + x2 + y2)) return;
    const grey = Math.min(255, Math.round(Math.hypot(x2 - x1, y2 - y1) * 2));
    context.strokeStyle = `rgba(${grey},${grey},${grey},0.05)`;
    context.beginPath();
    context.moveTo(x1, y1);
    context.lineTo(x2, y2);
    context.stroke();
    ++lines;
  }
  circles.forEach(move); // the first display
  return {
    context,
    // One tick; returns the lines drawn.
    tick() {
      lines = 0;
      for (let i = 0; i < count; ++i)
        for (let j = 0; j < count; ++j)
          if (i !== j) chord(circles[i], circles[j]);
      circles.forEach(move);
      return lines;
    },
  };
}
