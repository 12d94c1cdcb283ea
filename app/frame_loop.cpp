#include "app/frame_loop.h"

#include <GL/freeglut.h>

#include "app/canvas.h"
#include "field/circle.h"

namespace {
constexpr int windowWidth = 1024;
constexpr int windowHeight = 768;
constexpr unsigned char escapeKey = 27;

bool firstFrame = true;

// The size of a wipe that the window did not have yet when it was asked for.
bool wipePending = false;
int pendingWidth = 0;
int pendingHeight = 0;

bool windowHasSize(int width, int height) {
  return glutGet(GLUT_WINDOW_WIDTH) == width &&
         glutGet(GLUT_WINDOW_HEIGHT) == height;
}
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
  if (wipePending && windowHasSize(pendingWidth, pendingHeight))
    onReshape(pendingWidth, pendingHeight);
  moveCircles();
  glFlush();
}

void onReshape(int width, int height) {
  // A window manager can announce a size before the X server has applied it;
  // the wipe is then done again at the first display that finds it applied.
  wipePending = !windowHasSize(width, height);
  pendingWidth = width;
  pendingHeight = height;
  projectField(width, height);
  // Mesa reads the window's size again only at the first drawing after a
  // flush of something drawn. Without that the wipe can land on the old
  // buffer, which a later flush replaces with a fresh one of undefined
  // (black) content; so clear, flush, and clear the buffer of the new size.
  glClear(GL_COLOR_BUFFER_BIT);
  glFlush();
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
