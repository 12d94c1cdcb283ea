#include "picture/canvas.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "field/circle.h"

void setUpCanvas() {
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
  glClearDepth(1.0);
  glShadeModel(GL_FLAT);
}

void projectField(int width, int height) {
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluOrtho2D(-fieldHalfWidth, fieldHalfWidth, -fieldHalfHeight,
             fieldHalfHeight);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void startCanvas() {
  glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void resizeCanvas(int width, int height) {
  projectField(width, height);
  wipeCanvas();
}

void wipeCanvas() {
  // Mesa reads a window's size again only at the first drawing after a
  // flush of something drawn. Without that the wipe can land on the old
  // buffer, which a later flush replaces with a fresh one of undefined
  // (black) content; so clear, flush, and clear the buffer of the new size.
  glClear(GL_COLOR_BUFFER_BIT);
  glFlush();
  glClear(GL_COLOR_BUFFER_BIT);
}
