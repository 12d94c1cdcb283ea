/*
 * Plays a run's ticks on a fresh field, drawn into the current GL target or as moves alone, from a
 * copy of the caller's replay.
 */
#include "still/render.h"

#include <GL/gl.h>

#include "field/field.h"
#include "picture/canvas.h"

namespace {
Replay replayOf(const Render &render, bool drawn) {
  Replay replay = render.replay;
  replay.drawn = drawn;
  return replay;
}
} // namespace

void renderTicks(const Render &render) {
  setUpCanvas();
  glLineWidth(render.lineWidth);
  if (render.tile)
    projectFieldTile(render.width, render.height, render.tile->x,
                     render.tile->y, render.tile->width, render.tile->height,
                     render.maxViewport);
  else
    projectField(render.width, render.height);
  startCanvas();
  Field field;
  field.replay(replayOf(render, true));
  // Waits until GL has carried out the drawing, so the target is complete on return.
  glFinish();
}

void replayTicks(const Render &render) {
  Field field;
  field.replay(replayOf(render, false));
}
