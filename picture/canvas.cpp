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

void projectFieldTile(int width, int height, int x, int y, int tileWidth,
                      int tileHeight, int maxViewport) {
  if (width <= maxViewport && height <= maxViewport) {
    projectField(width, height);
    glViewport(-x, -y, width, height);
    return;
  }
  glViewport(0, 0, tileWidth, tileHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  const double unitsX = 2.0 * fieldHalfWidth / width;
  const double unitsY = 2.0 * fieldHalfHeight / height;
  gluOrtho2D(-fieldHalfWidth + x * unitsX,
             -fieldHalfWidth + (x + tileWidth) * unitsX,
             -fieldHalfHeight + y * unitsY,
             -fieldHalfHeight + (y + tileHeight) * unitsY);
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
