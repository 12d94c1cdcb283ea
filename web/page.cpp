// The page's side of the picture, compiled to WebAssembly: the circle field,
// one tick, and a canvas made anew or resized catching up with the ticks
// done, the same code the other programs run. The field draws each chord
// with four GL calls; here those calls append the chord to one buffer of
// line vertices, which the page's script hands to WebGL in a single draw.
#include <GL/gl.h>
#include <emscripten/emscripten.h>

#include <cstdint>
#include <optional>

#include "field/field.h"
#include "picture/growth.h"
#include "picture/tick.h"

namespace {
struct Vertex {
  float x, y;
  float red, green, blue, alpha;
};
// A line for every ordered pair at most, drawn as two vertices.
constexpr int maxVertices = 2 * circleCount * (circleCount - 1);
Vertex vertices[maxVertices];
int vertexCount = 0;
Vertex current{};
// The page's picture, the ticks it has played, and its canvas catching up
// with them after it was made anew or resized.
Field field;
long ticksDone = 0;
std::optional<CatchUp> catchUp;
} // namespace
static_assert(sizeof(Vertex) == 6 * sizeof(float), "the page reads six floats");

// The four GL calls of the field. The page has no fixed-function GL: a colour
// goes to the vertices that follow it, and only lines are ever drawn.
extern "C" {
void glColor4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
  current.red = red;
  current.green = green;
  current.blue = blue;
  current.alpha = alpha;
}

void glBegin(GLenum) {}

void glVertex2f(GLfloat x, GLfloat y) {
  if (vertexCount == maxVertices)
    return;
  current.x = x;
  current.y = y;
  vertices[vertexCount++] = current;
}

void glEnd() {}

// A catching-up tick waits for the GL; the page's script draws each itself.
void glFinish() {}

// Makes the circles from `seed` and moves them once, as the window's first
// display does before the first tick.
EMSCRIPTEN_KEEPALIVE void orbelaneStart(std::uint32_t seed) {
  field.replay({.seed = seed});
  ticksDone = 0;
  catchUp.reset();
}

// One tick: the chord pass into the buffer, then every circle moved. Returns
// the number of vertices, two a line, of six floats each (x, y, RGBA); none
// while the canvas catches up, whose passes come from orbelaneCatchUpTick.
EMSCRIPTEN_KEEPALIVE int orbelaneTick() {
  vertexCount = 0;
  if (catchUp)
    field.move();
  else
    playTick(field);
  ++ticksDone;
  return vertexCount;
}

// The canvas made anew (a new size, a context given back): its picture is
// drawn again from the first display to the ticks done.
EMSCRIPTEN_KEEPALIVE void orbelaneCatchUp() { catchUp.emplace(field.seed()); }

// The canvas's next pass as it catches up, into the buffer: its number of
// vertices, or -1 once it has caught up (and the ticks draw again).
EMSCRIPTEN_KEEPALIVE int orbelaneCatchUpTick() {
  vertexCount = 0;
  if (!catchUp)
    return -1;
  if (catchUp->drawn() >= ticksDone) {
    catchUp.reset();
    return -1;
  }
  // A slice already over: one tick.
  catchUp->drawUntil(ticksDone, Clock::time_point::min(),
                     [](const Field &f) { f.drawChordPass(); });
  return vertexCount;
}

// The ticks the canvas shows: the ticks done, or fewer while it catches up.
EMSCRIPTEN_KEEPALIVE int orbelaneTicksShown() {
  return int(catchUp ? catchUp->drawn() : ticksDone);
}

EMSCRIPTEN_KEEPALIVE const float *orbelaneVertices() { return &vertices[0].x; }

EMSCRIPTEN_KEEPALIVE int orbelaneMaxVertices() { return maxVertices; }

EMSCRIPTEN_KEEPALIVE int orbelaneFirstTickDelayMs() { return firstTickDelayMs; }

EMSCRIPTEN_KEEPALIVE int orbelaneTickDelayMs() { return tickDelayMs; }
}
