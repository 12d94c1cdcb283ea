#include "saver/glx_target.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <GL/gl.h>

#include <cstdio>

#include "gl/memory_limit.h"
#include "gl/quiet_mesa.h"

namespace {
// Measured under ulimit -v with one malloc arena and one renderer thread:
// the libraries and a context take about 230 MB of address space, and each
// pixel of the window and of the kept picture about 24 bytes more. Under
// less, Mesa fails inside its own calls, with a crash rather than a report,
// so these are rounded up well.
constexpr long megabyte = 1024L * 1024;
constexpr long baseBytes = 300 * megabyte;
constexpr long bytesPerPixel = 40;

long bytesToDraw(int width, int height) {
  return baseBytes + bytesPerPixel * long(width) * height;
}

constexpr int ownWidth = 1024; // the saver's own window, as the program's
constexpr int ownHeight = 768;

std::string hexId(Window window) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%lx", window);
  return text;
}

// While a window is looked at, an X error only marks it as unusable.
bool xFailed = false;
int noteError(Display *, XErrorEvent *) {
  xFailed = true;
  return 0;
}
} // namespace

bool fitsMemoryLimit(int width, int height) {
  const long limit = memoryLimitBytes();
  return limit < 0 || bytesToDraw(width, height) <= limit;
}

GlxTarget::GlxTarget(std::optional<Window> window, bool root, bool desktop) {
  display_ = XOpenDisplay(nullptr);
  if (!display_) {
    error_ = "cannot open the X display";
    return;
  }
  // Mesa's loader speaks for itself when it fails; the saver's line is the
  // one that says so.
  const QuietMesa quiet;
  if (window || root) {
    if (!adopt(window ? *window : DefaultRootWindow(display_)))
      return;
  } else if (!create(desktop)) {
    return;
  }
  if (!glXMakeCurrent(display_, window_, context_)) {
    error_ = "cannot draw into window " + hexId(window_) + " with OpenGL";
    return;
  }
  int doubleBuffered = 0;
  XWindowAttributes attributes{};
  XGetWindowAttributes(display_, window_, &attributes);
  XVisualInfo wanted{};
  wanted.visualid = XVisualIDFromVisual(attributes.visual);
  int count = 0;
  if (XVisualInfo *info =
          XGetVisualInfo(display_, VisualIDMask, &wanted, &count)) {
    glXGetConfig(display_, info, GLX_DOUBLEBUFFER, &doubleBuffered);
    XFree(info);
  }
  // The picture is never erased, so it is drawn where it is seen.
  if (doubleBuffered) {
    glDrawBuffer(GL_FRONT);
    glReadBuffer(GL_FRONT);
  }
}

GlxTarget::~GlxTarget() {
  if (!display_)
    return;
  if (context_) {
    glXMakeCurrent(display_, None, nullptr);
    glXDestroyContext(display_, context_);
  }
  if (own_ && window_)
    XDestroyWindow(display_, window_);
  if (colormap_)
    XFreeColormap(display_, colormap_);
  XCloseDisplay(display_);
}

bool GlxTarget::adopt(Window window) {
  const auto previous = XSetErrorHandler(noteError);
  xFailed = false;
  XWindowAttributes attributes{};
  const bool exists = XGetWindowAttributes(display_, window, &attributes);
  // Its size changes and its end reach the saver as structure events.
  if (exists)
    XSelectInput(display_, window, StructureNotifyMask);
  XSync(display_, False);
  XSetErrorHandler(previous);
  if (!exists || xFailed) {
    error_ = "no window " + hexId(window) + " on this display";
    windowMissing_ = true;
    return false;
  }
  if (attributes.c_class == InputOnly) {
    error_ = "window " + hexId(window) +
             " is an input-only window: nothing can be drawn in it";
    return false;
  }
  if (const int screen = XScreenNumberOfScreen(attributes.screen);
      screen != DefaultScreen(display_)) {
    error_ = "window " + hexId(window) + " is on screen " +
             std::to_string(screen) + ", not on screen " +
             std::to_string(DefaultScreen(display_)) +
             " where the saver draws (set DISPLAY to that screen)";
    return false;
  }
  XVisualInfo wanted{};
  wanted.visualid = XVisualIDFromVisual(attributes.visual);
  int count = 0, gl = 0, rgba = 0;
  XVisualInfo *info = XGetVisualInfo(display_, VisualIDMask, &wanted, &count);
  if (info) {
    glXGetConfig(display_, info, GLX_USE_GL, &gl);
    glXGetConfig(display_, info, GLX_RGBA, &rgba);
  }
  if (!info || !gl || !rgba) {
    if (info)
      XFree(info);
    error_ = "window " + hexId(window) + " has no OpenGL RGBA visual";
    return false;
  }
  if (!fitsMemoryLimit(attributes.width, attributes.height)) {
    XFree(info);
    error_ = "cannot draw a " + std::to_string(attributes.width) + "x" +
             std::to_string(attributes.height) + " picture" + memoryLimitNote();
    return false;
  }
  context_ = glXCreateContext(display_, info, nullptr, True);
  XFree(info);
  if (!context_) {
    error_ = "cannot create an OpenGL context for window " + hexId(window);
    return false;
  }
  window_ = window;
  width_ = attributes.width;
  height_ = attributes.height;
  return true;
}

bool GlxTarget::create(bool desktop) {
  const int screen = DefaultScreen(display_);
  const int width = desktop ? DisplayWidth(display_, screen) : ownWidth;
  const int height = desktop ? DisplayHeight(display_, screen) : ownHeight;
  if (!fitsMemoryLimit(width, height)) {
    error_ = "cannot draw a " + std::to_string(width) + "x" +
             std::to_string(height) + " picture" + memoryLimitNote();
    return false;
  }
  int attributes[] = {GLX_RGBA, GLX_RED_SIZE,  8, GLX_GREEN_SIZE,
                      8,        GLX_BLUE_SIZE, 8, None};
  XVisualInfo *info =
      glXChooseVisual(display_, DefaultScreen(display_), attributes);
  if (!info) {
    error_ = "no OpenGL RGB visual on this display";
    return false;
  }
  const Window root = RootWindow(display_, info->screen);
  colormap_ = XCreateColormap(display_, root, info->visual, AllocNone);
  XSetWindowAttributes set{};
  set.colormap = colormap_;
  set.background_pixel = WhitePixel(display_, info->screen);
  set.border_pixel = 0;
  // The desktop takes no quit keys: it is no window a user closes.
  set.event_mask = StructureNotifyMask | (desktop ? 0 : KeyPressMask);
  window_ = XCreateWindow(
      display_, root, 0, 0, unsigned(width), unsigned(height), 0, info->depth,
      InputOutput, info->visual,
      CWColormap | CWBackPixel | CWBorderPixel | CWEventMask, &set);
  own_ = true;
  context_ = glXCreateContext(display_, info, nullptr, True);
  XFree(info);
  if (!context_) {
    error_ = "cannot create an OpenGL context";
    return false;
  }
  XStoreName(display_, window_, "Orbelane");
  char name[] = "orbelane-saver";
  char wmClass[] = "Orbelane";
  XClassHint hint{name, wmClass};
  XSetClassHint(display_, window_, &hint);
  deleteWindow_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display_, window_, &deleteWindow_, 1);
  desktop_ = desktop;
  if (desktop)
    markDesktop();
  XMapWindow(display_, window_);
  width_ = width;
  height_ = height;
  return true;
}

// What a window manager reads as the window is mapped: a desktop, below the
// others, on every workspace, in no task list or pager.
void GlxTarget::markDesktop() {
  const auto atom = [this](const char *name) {
    return XInternAtom(display_, name, False);
  };
  const Atom type = atom("_NET_WM_WINDOW_TYPE_DESKTOP");
  XChangeProperty(display_, window_, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32,
                  PropModeReplace,
                  reinterpret_cast<const unsigned char *>(&type), 1);
  const Atom states[] = {
      atom("_NET_WM_STATE_BELOW"), atom("_NET_WM_STATE_STICKY"),
      atom("_NET_WM_STATE_SKIP_TASKBAR"), atom("_NET_WM_STATE_SKIP_PAGER")};
  XChangeProperty(display_, window_, atom("_NET_WM_STATE"), XA_ATOM, 32,
                  PropModeReplace,
                  reinterpret_cast<const unsigned char *>(states), 4);
  const long allDesktops = 0xFFFFFFFF;
  XChangeProperty(display_, window_, atom("_NET_WM_DESKTOP"), XA_CARDINAL, 32,
                  PropModeReplace,
                  reinterpret_cast<const unsigned char *>(&allDesktops), 1);
}

void GlxTarget::fitScreen() {
  if (!desktop_)
    return;
  const int screen = DefaultScreen(display_);
  const int width = DisplayWidth(display_, screen);
  const int height = DisplayHeight(display_, screen);
  XWindowAttributes now{};
  XGetWindowAttributes(display_, window_, &now);
  if (width != now.width || height != now.height)
    XResizeWindow(display_, window_, unsigned(width), unsigned(height));
}
