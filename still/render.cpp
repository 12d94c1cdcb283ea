#include "still/render.h"

#include <GL/gl.h>

#include <array>

#include "field/circle.h"
#include "picture/canvas.h"
#include "picture/tick.h"

namespace {
// The circles as made, so each tile starts from the same places.
struct Start {
  bool made = false;
  std::uint32_t seed = 0;
  std::array<float, 2 * circleCount> at{};
};
Start start;

void placeCircles(std::uint32_t seed) {
  if (start.made && start.seed == seed) {
    for (int i = 0; i < circleCount; ++i) {
      circles[i]->x = start.at[2 * i];
      circles[i]->y = start.at[2 * i + 1];
    }
    return;
  }
  startRandom(seed);
  makeCircles();
  for (int i = 0; i < circleCount; ++i) {
    start.at[2 * i] = circles[i]->x;
    start.at[2 * i + 1] = circles[i]->y;
  }
  start.made = true;
  start.seed = seed;
}

void play(const Render &render, bool drawn) {
  for (int i = 0; i <= render.repaintsBeforeFirstTick; ++i)
    moveCircles();
  for (long tick = 0; tick < render.ticks; ++tick) {
    if (render.beforeTick)
      render.beforeTick(tick + 1);
    if (drawn)
      playTick();
    else
      moveCircles();
    if (render.progress)
      render.progress(tick + 1);
  }
}
} // namespace

void renderTicks(const Render &render) {
  setUpCanvas();
  glLineWidth(render.lineWidth);
  placeCircles(render.seed);
  if (render.tile)
    projectFieldTile(render.width, render.height, render.tile->x,
                     render.tile->y, render.tile->width, render.tile->height,
                     render.maxViewport);
  else
    projectField(render.width, render.height);
  startCanvas();
  play(render, true);
  glFinish();
}

void replayTicks(const Render &render) {
  placeCircles(render.seed);
  play(render, false);
}
