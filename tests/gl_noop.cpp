// GL entry points of the chord pass that do nothing but keep their
// arguments alive: a stand-in that neither allocates nor records.
#include <GL/gl.h>

namespace {
volatile float sink;
}

extern "C" {
void glColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
  sink = r + g + b + a;
}
void glBegin(GLenum mode) { sink = float(mode); }
void glVertex2f(GLfloat x, GLfloat y) { sink = x + y; }
void glEnd() {}
}
