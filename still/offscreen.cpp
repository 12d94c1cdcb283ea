/*
 * Opens an OpenGL context that has no window, gives it a framebuffer object to draw into, and
 * copies the pixels back to memory. The constructor goes from display to configuration, context,
 * entry points and size limits; the first step that fails sets error_ and ends it, so ok() must
 * hold before anything is drawn or read. makeCanvas then sets the size that the read methods use
 * for their rows. The GL calls act on whichever context is current, so the one made here must
 * still be current when they run.
 */
#include "still/offscreen.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>

// The empty defaults are read later: no display tells the destructor there is nothing to release,
// and framebuffer 0 tells makeCanvas to generate its objects.
struct Offscreen::Egl {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  GLuint framebuffer = 0;
  GLuint renderbuffer = 0;
  // Framebuffer objects are beyond GL 1.1's entry points.
  PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
  PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
  PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
  PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
  PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
  PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
};

namespace {
template <typename T> bool load(T &f, const char *name) {
  f = reinterpret_cast<T>(eglGetProcAddress(name));
  return f != nullptr;
}
} // namespace

Offscreen::Offscreen() : egl_(std::make_unique<Egl>()) {
  auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  // Without the extension the display stays EGL_NO_DISPLAY, and the test below reports it like a
  // failed opening.
  if (getPlatformDisplay)
    egl_->display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA,
                                       EGL_DEFAULT_DISPLAY, nullptr);
  if (egl_->display == EGL_NO_DISPLAY ||
      !eglInitialize(egl_->display, nullptr, nullptr)) {
    // Forgotten here so that the destructor does not terminate a display that was never
    // initialized.
    egl_->display = EGL_NO_DISPLAY;
    error_ = "cannot open an EGL display (Mesa's surfaceless platform)";
    return;
  }
  // EGL asks for window configurations by default; a surface type of 0 drops that demand, as no
  // surface is made.
  const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                               EGL_SURFACE_TYPE, 0, EGL_NONE};
  EGLConfig config;
  EGLint count = 0;
  // The API is bound first because it decides which kind of context eglCreateContext makes.
  // Choosing can succeed with no match, hence the test of count.
  if (!eglBindAPI(EGL_OPENGL_API) ||
      !eglChooseConfig(egl_->display, attributes, &config, 1, &count) ||
      count == 0) {
    error_ = "no EGL configuration for desktop OpenGL";
    return;
  }
  egl_->context =
      eglCreateContext(egl_->display, config, EGL_NO_CONTEXT, nullptr);
  if (egl_->context == EGL_NO_CONTEXT ||
      !eglMakeCurrent(egl_->display, EGL_NO_SURFACE, EGL_NO_SURFACE,
                      egl_->context)) {
    error_ = "cannot create an OpenGL context through EGL";
    return;
  }
  if (!load(egl_->genFramebuffers, "glGenFramebuffers") ||
      !load(egl_->bindFramebuffer, "glBindFramebuffer") ||
      !load(egl_->genRenderbuffers, "glGenRenderbuffers") ||
      !load(egl_->bindRenderbuffer, "glBindRenderbuffer") ||
      !load(egl_->renderbufferStorage, "glRenderbufferStorage") ||
      !load(egl_->framebufferRenderbuffer, "glFramebufferRenderbuffer") ||
      !load(egl_->checkFramebufferStatus, "glCheckFramebufferStatus") ||
      !load(egl_->deleteRenderbuffers, "glDeleteRenderbuffers")) {
    error_ = "the OpenGL context has no framebuffer objects";
    return;
  }
  GLint renderbufferMax = 0, viewportMax[2] = {0, 0};
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbufferMax);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewportMax);
  // One limit serves both sides: a renderbuffer limit of 16384 with a viewport of 16384x8192 gives
  // 8192.
  maxSize_ = std::min({renderbufferMax, viewportMax[0], viewportMax[1]});
}

Offscreen::~Offscreen() {
  if (egl_->display == EGL_NO_DISPLAY)
    return;
  if (egl_->context != EGL_NO_CONTEXT) {
    // A context still current would outlive its destruction, so it is released first.
    eglMakeCurrent(egl_->display, EGL_NO_SURFACE, EGL_NO_SURFACE,
                   EGL_NO_CONTEXT);
    eglDestroyContext(egl_->display, egl_->context);
  }
  eglTerminate(egl_->display);
}

bool Offscreen::makeCanvas(int width, int height) {
  if (!ok() || width < 1 || height < 1 || width > maxSize_ || height > maxSize_)
    return false;
  // The names are generated once; a later call gives the same renderbuffer new storage.
  if (!egl_->framebuffer) {
    egl_->genFramebuffers(1, &egl_->framebuffer);
    egl_->genRenderbuffers(1, &egl_->renderbuffer);
  }
  egl_->bindRenderbuffer(GL_RENDERBUFFER, egl_->renderbuffer);
  egl_->renderbufferStorage(GL_RENDERBUFFER, GL_RGB8, width, height);
  egl_->bindFramebuffer(GL_FRAMEBUFFER, egl_->framebuffer);
  egl_->framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                GL_RENDERBUFFER, egl_->renderbuffer);
  width_ = width;
  height_ = height;
  // Storage that does not fit in memory shows only as a GL error.
  return glGetError() == GL_NO_ERROR &&
         egl_->checkFramebufferStatus(GL_FRAMEBUFFER) ==
             GL_FRAMEBUFFER_COMPLETE;
}

std::vector<std::uint8_t> Offscreen::readRgb() const {
  const std::size_t row = std::size_t(width_) * 3;
  std::vector<std::uint8_t> rgb(row * height_);
  // GL pads rows to 4 bytes by default: 5 pixels make 15 bytes, which would become 16 and overrun
  // the buffer.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  // GL reads bottom up; a PNG holds its top row first.
  for (int y = 0; y < height_ / 2; ++y)
    std::swap_ranges(rgb.begin() + row * y, rgb.begin() + row * (y + 1),
                     rgb.begin() + row * (height_ - 1 - y));
  return rgb;
}

// The caller's `rows` must hold width_ * height_ bytes.
void Offscreen::readGreyBottomUp(std::uint8_t *rows) const {
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, GL_RED, GL_UNSIGNED_BYTE, rows);
}

std::vector<std::uint8_t> Offscreen::readGrey() const {
  const std::size_t row = std::size_t(width_);
  std::vector<std::uint8_t> grey(row * height_);
  readGreyBottomUp(grey.data());
  // Rows trade places from the ends inward; with 5 rows, the middle one stays.
  for (int y = 0; y < height_ / 2; ++y)
    std::swap_ranges(grey.begin() + row * y, grey.begin() + row * (y + 1),
                     grey.begin() + row * (height_ - 1 - y));
  return grey;
}

float Offscreen::maxLineWidth() const {
  GLfloat range[2] = {1.0f, 1.0f};
  glGetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, range);
  return range[1];
}
