// The page's side of the picture, compiled to WebAssembly: the circle field
// and one tick, the same code the other programs run. The field draws each
// chord with four GL calls; here those calls append the chord to one buffer
// of line vertices, which the page's script hands to WebGL in a single draw.
#include <GL/gl.h>
#include <emscripten/emscripten.h>

#include <cstdint>

#include "field/field.h"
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
// The page's picture.
Field field;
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

// Makes the circles from `seed` and moves them once, as the window's first
// display does before the first tick.
EMSCRIPTEN_KEEPALIVE void orbelaneStart(std::uint32_t seed) {
  field.restart(seed);
  field.move();
}

// One tick: the chord pass into the buffer, then every circle moved. Returns
// the number of vertices, two a line, of six floats each (x, y, RGBA).
EMSCRIPTEN_KEEPALIVE int orbelaneTick() {
  vertexCount = 0;
  playTick(field);
  return vertexCount;
}

EMSCRIPTEN_KEEPALIVE const float *orbelaneVertices() { return &vertices[0].x; }

EMSCRIPTEN_KEEPALIVE int orbelaneMaxVertices() { return maxVertices; }

EMSCRIPTEN_KEEPALIVE int orbelaneFirstTickDelayMs() { return firstTickDelayMs; }

EMSCRIPTEN_KEEPALIVE int orbelaneTickDelayMs() { return tickDelayMs; }
}
