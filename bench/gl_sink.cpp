// GL entry points that only consume their arguments, so the chord pass can be
// timed without a driver.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

extern "C" {
void glColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
  benchmark::DoNotOptimize(r + g + b + a);
}
void glBegin(GLenum mode) { benchmark::DoNotOptimize(mode); }
void glVertex2f(GLfloat x, GLfloat y) { benchmark::DoNotOptimize(x + y); }
void glEnd() { benchmark::ClobberMemory(); }
}
