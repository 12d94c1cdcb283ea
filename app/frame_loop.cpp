#include "app/frame_loop.h"

#include <GL/freeglut.h>

#include "app/x_window.h"
#include "field/circle.h"
#include "picture/canvas.h"

bool firstFrame = true;
PendingWipe pendingWipe;

namespace {
constexpr int windowWidth = 1024;
constexpr int windowHeight = 768;
constexpr unsigned char escapeKey = 27;

bool windowHasSize(int width, int height) {
  return glutGet(GLUT_WINDOW_WIDTH) == width &&
         glutGet(GLUT_WINDOW_HEIGHT) == height;
}

bool coversScreen(int width, int height) {
  return width == glutGet(GLUT_SCREEN_WIDTH) &&
         height == glutGet(GLUT_SCREEN_HEIGHT);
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
  nameWindowClass();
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
    startCanvas();
    firstFrame = false;
  }
  if (pendingWipe.pending &&
      windowHasSize(pendingWipe.width, pendingWipe.height))
    onReshape(pendingWipe.width, pendingWipe.height);
  moveCircles(circles);
  glFlush();
}

void onReshape(int width, int height) {
  // A window manager can announce a size before the X server has applied it;
  // the wipe is then done again at the first display that finds it applied.
  pendingWipe = {!windowHasSize(width, height), width, height};
  // The pointer stays out of the picture while it covers the screen.
  glutSetCursor(coversScreen(width, height) ? GLUT_CURSOR_NONE
                                            : GLUT_CURSOR_INHERIT);
  resizeCanvas(width, height);
}

void onMouse(int, int, int, int) {}

void onKeyboard(unsigned char key, int, int) {
  if (key == 'q' || key == 'Q' || key == escapeKey)
    glutLeaveMainLoop();
}

void onTimer(int) {
  // A close through the window manager destroys the window, and freeglut
  // still runs a timer that was already due before its main loop returns.
  if (glutGetWindow() == 0)
    return;
  drawChordPass(circles);
  glutPostRedisplay();
  glutTimerFunc(tickDelayMs, onTimer, timerValue);
}
