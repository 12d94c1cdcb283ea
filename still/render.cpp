#include "still/render.h"

#include <GL/gl.h>

#include "field/circle.h"
#include "picture/canvas.h"
#include "picture/tick.h"

void renderTicks(int width, int height, long ticks, int extraDisplays,
                 const std::function<void(long)> &progress, float lineWidth) {
  setUpCanvas();
  if (lineWidth != 1.0f)
    glLineWidth(lineWidth);
  makeCircles();
  projectField(width, height);
  glClear(GL_COLOR_BUFFER_BIT);
  for (int i = 0; i <= extraDisplays; ++i)
    moveCircles();
  for (long tick = 0; tick < ticks; ++tick) {
    playTick();
    if (progress)
      progress(tick + 1);
  }
  glFinish();
}
