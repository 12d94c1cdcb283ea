/*
 * Makes one window with its own OpenGL context per Canvas and draws chord lines into a framebuffer
 * kept beside it. Both constructors only settle the size and create the window, then share
 * setUp(), which goes from device context to pixel format to GL context to functions to canvas and
 * stops at the first failure with error_ set. A caller checks error() before resize(), draw() or
 * show(), since these use kept_, which exists only once the GL functions are loaded. Each of them
 * makes its own context current first, because several canvases may take turns on one thread.
 */
#include "windows/canvases.h"

#include <GL/gl.h>

#include "picture/canvas.h"
#include "picture/look.h"

namespace {
std::string sizeOf(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// `list` carries the address of the caller's vector; returning TRUE keeps the enumeration going to
// the next monitor.
BOOL CALLBACK addMonitor(HMONITOR, HDC, LPRECT rect, LPARAM list) {
  reinterpret_cast<std::vector<RECT> *>(list)->push_back(*rect);
  return TRUE;
}
} // namespace

std::vector<RECT> monitorRectangles() {
  std::vector<RECT> monitors;
  EnumDisplayMonitors(nullptr, nullptr, addMonitor,
                      reinterpret_cast<LPARAM>(&monitors));
  return monitors;
}

// A RECT's right and bottom lie just outside it, so plain differences give the size, also left of
// the origin: from -1280 to 0 is 1280 pixels.
Canvas::Canvas(const wchar_t *windowClass, const RECT &monitor, int lookWidth,
               int lookHeight)
    : width_(monitor.right - monitor.left),
      height_(monitor.bottom - monitor.top), lookWidth_(lookWidth),
      lookHeight_(lookHeight) {
  window_ = CreateWindowExW(WS_EX_TOPMOST, windowClass, L"Orbelane", WS_POPUP,
                            monitor.left, monitor.top, width_, height_, nullptr,
                            nullptr, GetModuleHandleW(nullptr), nullptr);
  setUp();
}

Canvas::Canvas(const wchar_t *windowClass, HWND parent, int lookWidth,
               int lookHeight)
    : lookWidth_(lookWidth), lookHeight_(lookHeight) {
  // A client rectangle starts at 0, 0, so its right and bottom are the width and height.
  RECT area{};
  GetClientRect(parent, &area);
  width_ = area.right;
  height_ = area.bottom;
  window_ = CreateWindowExW(0, windowClass, L"Orbelane preview",
                            WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                            width_, height_, parent, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
  setUp();
}

void Canvas::setUp() {
  if (!window_) {
    error_ = "cannot make a window";
    return;
  }
  dc_ = GetDC(window_);
  PIXELFORMATDESCRIPTOR wanted{};
  wanted.nSize = sizeof wanted;
  wanted.nVersion = 1;
  wanted.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
  wanted.iPixelType = PFD_TYPE_RGBA;
  wanted.cColorBits = 24;
  wanted.iLayerType = PFD_MAIN_PLANE;
  const int format = ChoosePixelFormat(dc_, &wanted);
  if (!format || !SetPixelFormat(dc_, format, &wanted)) {
    error_ = "no OpenGL pixel format for the window";
    return;
  }
  // ChoosePixelFormat returns the nearest match, not necessarily the one asked for, so the
  // buffering is read back from the format itself.
  PIXELFORMATDESCRIPTOR given{};
  DescribePixelFormat(dc_, format, sizeof given, &given);
  doubleBuffered_ = given.dwFlags & PFD_DOUBLEBUFFER;
  context_ = wglCreateContext(dc_);
  if (!context_ || !wglMakeCurrent(dc_, context_)) {
    error_ = "cannot make an OpenGL context";
    return;
  }
  // wglGetProcAddress answers only for what the context offers, but the
  // version or extension is what says framebuffer objects work.
  if (!glHasFramebufferObjects() || !gl_.load([](const char *name) {
        return reinterpret_cast<GlProc>(wglGetProcAddress(name));
      })) {
    error_ = "OpenGL here has no framebuffer objects";
    return;
  }
  kept_ = std::make_unique<KeptCanvas>(gl_);
  setUpCanvas();
  if (!resize(width_, height_))
    return;
  startCanvas();
}

bool Canvas::resize(int width, int height) {
  makeCurrent();
  // A window can be made 0 pixels wide; its canvas is kept one pixel.
  width_ = width > 0 ? width : 1;
  height_ = height > 0 ? height : 1;
  if (!kept_->resize(width_, height_)) {
    error_ = "cannot make a " + sizeOf(width_, height_) + " framebuffer";
    return false;
  }
  // The width is state of this context: set here, it holds for each later draw() until the next
  // resize.
  lineWidth_ =
      canvasLineWidth(width_, height_, lookWidth_, lookHeight_, widestLine());
  glLineWidth(lineWidth_);
  resizeCanvas(width_, height_);
  return true;
}

Canvas::~Canvas() {
  if (context_) {
    makeCurrent();
    // Freed by hand while the context is still current: as a member it would otherwise go after
    // this body, when the context is deleted.
    kept_.reset();
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(context_);
  }
  if (dc_)
    ReleaseDC(window_, dc_);
  // The window goes with the process, which ends next. Under Wine,
  // DestroyWindow on it waited for another X event (seen: a motion that
  // ended the saver left it waiting until the next key or click).
}

void Canvas::makeCurrent() const { wglMakeCurrent(dc_, context_); }

void Canvas::draw(const std::vector<ChordLine> &lines) {
  makeCurrent();
  kept_->draw([&lines] { drawChordLines(lines); }, !doubleBuffered_);
}

void Canvas::show() {
  makeCurrent();
  // A single-buffered window has nothing to swap, so the callback then does nothing.
  kept_->show(true, [this] {
    if (doubleBuffered_)
      SwapBuffers(dc_);
  });
}
