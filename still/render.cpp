#include "still/render.h"

#include <GL/gl.h>

#include "field/circle.h"
#include "picture/canvas.h"
#include "picture/tick.h"

void renderTicks(const Render &render) {
  setUpCanvas();
  if (render.lineWidth != 1.0f)
    glLineWidth(render.lineWidth);
  startRandom(render.seed);
  makeCircles();
  projectField(render.width, render.height);
  startCanvas();
  for (int i = 0; i <= render.repaintsBeforeFirstTick; ++i)
    moveCircles();
  for (long tick = 0; tick < render.ticks; ++tick) {
    playTick();
    if (render.progress)
      render.progress(tick + 1);
  }
  glFinish();
}
