#include "wallpaper/gl_canvas.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "picture/canvas.h"

// Framebuffer objects are beyond GL 1.1's entry points.
struct GlFunctions {
  PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
  PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
  PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
  PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
  PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
  PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
  PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
  // Mesa reads rows top row first with GL_MESA_pack_invert; elsewhere the
  // rows are turned over on the CPU.
  bool packInvert = false;
};

#ifndef GL_PACK_INVERT_MESA
#define GL_PACK_INVERT_MESA 0x8758
#endif

struct GlContext::Egl {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
};

namespace {
template <typename T> bool load(T &f, const char *name) {
  f = reinterpret_cast<T>(eglGetProcAddress(name));
  return f != nullptr;
}

EGLint attribute(EGLDisplay display, EGLConfig config, EGLint name) {
  EGLint value = -1;
  eglGetConfigAttrib(display, config, name, &value);
  return value;
}

// EGL sorts deeper configurations first, and Mesa's first is 10-bit: asked
// for "at least 8", it answers with 10. The canvas is read back as 8-bit
// bytes, so only an exact 8-bit RGB configuration without alpha will do.
bool chooseEightBit(EGLDisplay display, EGLConfig &chosen) {
  const EGLint wanted[] = {EGL_RENDERABLE_TYPE,
                           EGL_OPENGL_BIT,
                           EGL_RED_SIZE,
                           8,
                           EGL_GREEN_SIZE,
                           8,
                           EGL_BLUE_SIZE,
                           8,
                           EGL_ALPHA_SIZE,
                           0,
                           EGL_SURFACE_TYPE,
                           0,
                           EGL_NONE};
  EGLint count = 0;
  if (!eglChooseConfig(display, wanted, nullptr, 0, &count) || count <= 0)
    return false;
  std::vector<EGLConfig> configs(static_cast<std::size_t>(count));
  if (!eglChooseConfig(display, wanted, configs.data(), count, &count))
    return false;
  for (EGLint i = 0; i < count; ++i) {
    const EGLConfig c = configs[std::size_t(i)];
    if (attribute(display, c, EGL_RED_SIZE) == 8 &&
        attribute(display, c, EGL_GREEN_SIZE) == 8 &&
        attribute(display, c, EGL_BLUE_SIZE) == 8 &&
        attribute(display, c, EGL_ALPHA_SIZE) == 0) {
      chosen = c;
      return true;
    }
  }
  return false;
}
} // namespace

GlContext::GlContext(wl_display *display)
    : egl_(std::make_unique<Egl>()),
      functions_(std::make_unique<GlFunctions>()) {
  auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (getPlatformDisplay)
    egl_->display =
        getPlatformDisplay(EGL_PLATFORM_WAYLAND_EXT, display, nullptr);
  if (egl_->display == EGL_NO_DISPLAY ||
      !eglInitialize(egl_->display, nullptr, nullptr)) {
    egl_->display = EGL_NO_DISPLAY;
    error_ = "cannot open EGL on the Wayland display";
    return;
  }
  EGLConfig config{};
  if (!eglBindAPI(EGL_OPENGL_API) || !chooseEightBit(egl_->display, config)) {
    error_ = "no 8-bit EGL configuration for desktop OpenGL";
    return;
  }
  // Canvases are framebuffer objects: the context needs no surface.
  egl_->context =
      eglCreateContext(egl_->display, config, EGL_NO_CONTEXT, nullptr);
  if (egl_->context == EGL_NO_CONTEXT ||
      !eglMakeCurrent(egl_->display, EGL_NO_SURFACE, EGL_NO_SURFACE,
                      egl_->context)) {
    error_ = "cannot create an OpenGL context through EGL";
    return;
  }
  GlFunctions &f = *functions_;
  if (!load(f.genFramebuffers, "glGenFramebuffers") ||
      !load(f.bindFramebuffer, "glBindFramebuffer") ||
      !load(f.deleteFramebuffers, "glDeleteFramebuffers") ||
      !load(f.genRenderbuffers, "glGenRenderbuffers") ||
      !load(f.bindRenderbuffer, "glBindRenderbuffer") ||
      !load(f.deleteRenderbuffers, "glDeleteRenderbuffers") ||
      !load(f.renderbufferStorage, "glRenderbufferStorage") ||
      !load(f.framebufferRenderbuffer, "glFramebufferRenderbuffer") ||
      !load(f.checkFramebufferStatus, "glCheckFramebufferStatus")) {
    error_ = "the OpenGL context has no framebuffer objects";
    return;
  }
  const char *extensions =
      reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS));
  f.packInvert = extensions && std::strstr(extensions, "GL_MESA_pack_invert");
  GLint renderbufferMax = 0, viewportMax[2] = {0, 0};
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbufferMax);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewportMax);
  maxSize_ = std::min({renderbufferMax, viewportMax[0], viewportMax[1]});
  setUpCanvas();
}

GlContext::~GlContext() {
  if (egl_->display == EGL_NO_DISPLAY)
    return;
  if (egl_->context != EGL_NO_CONTEXT) {
    eglMakeCurrent(egl_->display, EGL_NO_SURFACE, EGL_NO_SURFACE,
                   EGL_NO_CONTEXT);
    eglDestroyContext(egl_->display, egl_->context);
  }
  eglTerminate(egl_->display);
}

GlCanvas::GlCanvas(const GlContext &context) : gl_(context.functions()) {}

GlCanvas::~GlCanvas() {
  if (framebuffer_) {
    gl_.deleteFramebuffers(1, &framebuffer_);
    gl_.deleteRenderbuffers(1, &renderbuffer_);
  }
}

bool GlCanvas::resize(int width, int height) {
  if (!framebuffer_) {
    gl_.genFramebuffers(1, &framebuffer_);
    gl_.genRenderbuffers(1, &renderbuffer_);
  }
  while (glGetError() != GL_NO_ERROR) {
  }
  gl_.bindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
  // RGBA, not RGB: Mesa reads RGBA storage out with a copy. The picture's
  // colours are blended by the source's alpha alone, so they come out the
  // same; the alpha channel is never shown.
  gl_.renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  gl_.bindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  gl_.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                              GL_RENDERBUFFER, renderbuffer_);
  const bool complete =
      glGetError() == GL_NO_ERROR &&
      gl_.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  width_ = complete ? width : 0;
  height_ = complete ? height : 0;
  if (complete)
    projectField(width, height);
  return complete;
}

void GlCanvas::bind() const {
  gl_.bindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glViewport(0, 0, width_, height_);
}

void GlCanvas::read(std::uint8_t *xrgb, int stride,
                    const PixelRect &area) const {
  // XRGB8888 in memory is B, G, R, X: GL's BGRA bytes. But every pixel of
  // the picture is grey, red equal to blue, so the canvas's own RGBA bytes
  // are the same bytes, and Mesa copies them without swizzling each pixel
  // (the swizzle took two fifths of the wallpaper's time at 1920x1080). A
  // compositor given XBGR8888 instead would swizzle every frame itself, at
  // four times the cost (measured with sway's software renderer).
  const int glY = height_ - area.y - area.height; // GL counts rows up
  std::uint8_t *first = xrgb + std::size_t(area.y) * std::size_t(stride) +
                        std::size_t(area.x) * 4;
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  if (gl_.packInvert) {
    glPixelStorei(GL_PACK_ROW_LENGTH, stride / 4);
    glPixelStorei(GL_PACK_INVERT_MESA, GL_TRUE);
    glReadPixels(area.x, glY, area.width, area.height, GL_RGBA,
                 GL_UNSIGNED_BYTE, first);
    glPixelStorei(GL_PACK_INVERT_MESA, GL_FALSE);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    return;
  }
  const std::size_t row = std::size_t(area.width) * 4;
  std::vector<std::uint8_t> bottomUp(row * std::size_t(area.height));
  glReadPixels(area.x, glY, area.width, area.height, GL_RGBA, GL_UNSIGNED_BYTE,
               bottomUp.data());
  for (int y = 0; y < area.height; ++y)
    std::memcpy(first + std::size_t(y) * std::size_t(stride),
                bottomUp.data() + std::size_t(area.height - 1 - y) * row, row);
}
