#include "app/frame_loop.h"

#include <GL/freeglut.h>

#include "app/canvas.h"
#include "field/circle.h"

namespace {
constexpr int windowWidth = 1024;
constexpr int windowHeight = 768;
constexpr unsigned char escapeKey = 27;

bool firstFrame = true;
} // namespace

int runOrbelane(int &argc, char **argv) {
  glutInit(&argc, argv);
  // Quitting leaves the main loop instead of calling exit() from inside a
  // callback: exit-time teardown of freeglut and Mesa with GL work still
  // queued has crashed. Closing the window takes the same way out.
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_GLUTMAINLOOP_RETURNS);
  glutInitDisplayMode(GLUT_RGB | GLUT_SINGLE);
  glutInitWindowSize(windowWidth, windowHeight);
  glutInitWindowPosition(0, 0);
  glutCreateWindow("Orbelane");
  glutFullScreen();

  setUpCanvas();
  makeCircles();

  glutDisplayFunc(onDisplay);
  glutReshapeFunc(onReshape);
  glutMouseFunc(onMouse);
  glutKeyboardFunc(onKeyboard);
  glutTimerFunc(firstTickDelayMs, onTimer, timerValue);
  glutMainLoop();
  return 0;
}

void onDisplay() {
  if (firstFrame) {
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    firstFrame = false;
  }
  moveCircles();
  glFlush();
}

void onReshape(int width, int height) {
  projectField(width, height);
  glClear(GL_COLOR_BUFFER_BIT);
}

void onMouse(int, int, int, int) {}

void onKeyboard(unsigned char key, int, int) {
  if (key == 'q' || key == 'Q' || key == escapeKey)
    glutLeaveMainLoop();
}

void onTimer(int) {
  drawChordPass();
  glutPostRedisplay();
  glutTimerFunc(tickDelayMs, onTimer, timerValue);
}
