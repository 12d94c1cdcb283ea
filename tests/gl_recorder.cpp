/*
 * Takes the place of GL, GLU and GLUT with functions that draw nothing and open no window. Calls
 * that act go through one helper, which appends them to a shared list and then runs the hook, if
 * one is set. Registered callbacks are kept for a test to fire by hand, as no event loop runs
 * here. Queries answer from sizes and a flag that the test sets, and leave no trace in the list.
 * All this state lasts as long as the process, so tests have to reset it themselves.
 */
#include "tests/gl_recorder.h"

#include <GL/freeglut.h>
#include <GL/glu.h>

// A static inside the function is built at its first use, so the list is ready whichever source
// file asks for it first.
std::vector<GlCall> &glCalls() {
  static std::vector<GlCall> calls;
  return calls;
}

std::function<void(const GlCall &)> &afterEachCall() {
  static std::function<void(const GlCall &)> hook;
  return hook;
}

GlutCallbacks &glutCallbacks() {
  static GlutCallbacks callbacks;
  return callbacks;
}

WindowSize &windowSize() {
  static WindowSize size;
  return size;
}

WindowSize &screenSize() {
  static WindowSize size{1280, 800};
  return size;
}

bool &windowOpen() {
  static bool open = true;
  return open;
}

void PrintTo(const GlCall &call, std::ostream *out) {
  *out << call.name << "(";
  // The separator goes before every argument but the first, and a call with none prints as
  // glEnd().
  for (std::size_t i = 0; i < call.args.size(); ++i)
    *out << (i ? ", " : "") << call.args[i];
  *out << ")";
}

namespace {
void record(std::string name, std::vector<double> args = {}) {
  glCalls().push_back({std::move(name), std::move(args)});
  // Calling an empty std::function would throw. The hook gets a reference into the list, so it
  // must not make a recorded call itself: that would run it again and could move the list's
  // elements.
  if (afterEachCall())
    afterEachCall()(glCalls().back());
}
} // namespace

extern "C" {
// Floats widen to double unchanged, so 0.1f is recorded as the float's own value, which does not
// equal the double 0.1.
void glColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
  record("glColor4f", {r, g, b, a});
}
void glBegin(GLenum mode) { record("glBegin", {double(mode)}); }
void glVertex2f(GLfloat x, GLfloat y) { record("glVertex2f", {x, y}); }
void glEnd() { record("glEnd"); }
void glEnable(GLenum cap) { record("glEnable", {double(cap)}); }
void glBlendFunc(GLenum s, GLenum d) {
  record("glBlendFunc", {double(s), double(d)});
}
void glClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
  record("glClearColor", {r, g, b, a});
}
void glClearDepth(GLclampd depth) { record("glClearDepth", {depth}); }
void glShadeModel(GLenum mode) { record("glShadeModel", {double(mode)}); }
void glClear(GLbitfield mask) { record("glClear", {double(mask)}); }
void glFlush() { record("glFlush"); }
void glViewport(GLint x, GLint y, GLsizei w, GLsizei h) {
  record("glViewport", {double(x), double(y), double(w), double(h)});
}
void glMatrixMode(GLenum mode) { record("glMatrixMode", {double(mode)}); }
void glLoadIdentity() { record("glLoadIdentity"); }
void gluOrtho2D(GLdouble l, GLdouble r, GLdouble b, GLdouble t) {
  record("gluOrtho2D", {l, r, b, t});
}

void glutInit(int *argc, char **) { record("glutInit", {double(*argc)}); }
void glutSetOption(GLenum what, int value) {
  record("glutSetOption", {double(what), double(value)});
}
void glutInitDisplayMode(unsigned int mode) {
  record("glutInitDisplayMode", {double(mode)});
}
void glutInitWindowSize(int w, int h) {
  record("glutInitWindowSize", {double(w), double(h)});
}
void glutInitWindowPosition(int x, int y) {
  record("glutInitWindowPosition", {double(x), double(y)});
}
// Arguments are numbers only, so the title goes into the name. The 1 returned is the same window
// number that glutGetWindow gives while the window is open.
int glutCreateWindow(const char *title) {
  record(std::string("glutCreateWindow ") + title);
  return 1;
}
void glutFullScreen() { record("glutFullScreen"); }
// The pointer is stored before the call is recorded, so a hook run by this call already sees it.
void glutDisplayFunc(void (*f)()) {
  glutCallbacks().display = f;
  record("glutDisplayFunc");
}
void glutReshapeFunc(void (*f)(int, int)) {
  glutCallbacks().reshape = f;
  record("glutReshapeFunc");
}
void glutMouseFunc(void (*f)(int, int, int, int)) {
  glutCallbacks().mouse = f;
  record("glutMouseFunc");
}
void glutKeyboardFunc(void (*f)(unsigned char, int, int)) {
  glutCallbacks().keyboard = f;
  record("glutKeyboardFunc");
}
// Nothing waits or fires: the delay is only recorded, and a later call replaces the callback kept
// here.
void glutTimerFunc(unsigned int ms, void (*f)(int), int value) {
  glutCallbacks().timer = f;
  record("glutTimerFunc", {double(ms), double(value)});
}
void glutPostRedisplay() { record("glutPostRedisplay"); }
void glutMainLoop() { record("glutMainLoop"); }
// Sizes are read afresh at each query, so a test can change them between two callbacks. Anything
// else asked for gives 0.
int glutGet(GLenum what) {
  switch (what) {
  case GLUT_WINDOW_WIDTH:
    return windowSize().width;
  case GLUT_WINDOW_HEIGHT:
    return windowSize().height;
  case GLUT_SCREEN_WIDTH:
    return screenSize().width;
  case GLUT_SCREEN_HEIGHT:
    return screenSize().height;
  default:
    return 0;
  }
}
int glutGetWindow() { return windowOpen() ? 1 : 0; }
void glutSetCursor(int cursor) { record("glutSetCursor", {double(cursor)}); }
// Only recorded, so a test can press a quit key and carry on with the next.
void glutLeaveMainLoop() { record("glutLeaveMainLoop"); }
}
