/*
 * Builds an OpenGL context in steps: display, configuration, context, entry points, size limits.
 * Each step needs the one before it, so the constructor returns at the first failure with error_
 * set, which is what makes ok() false. Whatever was opened by then stays in egl_ for the
 * destructor, which runs after a failed step too, since the constructor reports failure without
 * throwing.
 */
#include "gl/egl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <vector>

#include "gl/gl_functions.h"

// The EGL_NO_ values mark what was never made, and the destructor goes by them.
struct EglContext::Egl {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
};

namespace {
EGLint attribute(EGLDisplay display, EGLConfig config, EGLint name) {
  // If the query fails, -1 stays and matches none of the sizes compared with it.
  EGLint value = -1;
  eglGetConfigAttrib(display, config, name, &value);
  return value;
}

bool chooseFirst(EGLDisplay display, EGLConfig &chosen) {
  // EGL asks for window support unless told otherwise; a surface type of 0 lifts that, as nothing
  // is drawn to a surface.
  const EGLint wanted[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                           EGL_SURFACE_TYPE, 0, EGL_NONE};
  EGLint count = 0;
  // Finding no match still counts as success for EGL, hence the look at `count`.
  return eglChooseConfig(display, wanted, &chosen, 1, &count) && count != 0;
}

// The framebuffers are read back as 8-bit bytes, so only an exact 8-bit RGB
// configuration without alpha will do.
bool chooseRgb888(EGLDisplay display, EGLConfig &chosen) {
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
  // With no array given, this call only counts the matches, to size the vector.
  if (!eglChooseConfig(display, wanted, nullptr, 0, &count) || count <= 0)
    return false;
  std::vector<EGLConfig> configs(static_cast<std::size_t>(count));
  if (!eglChooseConfig(display, wanted, configs.data(), count, &count))
    return false;
  for (EGLint i = 0; i < count; ++i) {
    const EGLConfig c = configs[std::size_t(i)];
    // The sizes asked for above are minimums, so a configuration with 10 bits of red or with alpha
    // can be among the matches and is passed over here.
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

EglContext::EglContext(EglPlatform platform, void *nativeDisplay,
                       EglConfigChoice config)
    : egl_(std::make_unique<Egl>()),
      functions_(std::make_unique<GlFunctions>()) {
  const bool surfaceless = platform == EglPlatform::surfaceless;
  auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  // Without the extension's entry point the display stays EGL_NO_DISPLAY and fails the next test.
  if (getPlatformDisplay)
    egl_->display = getPlatformDisplay(
        surfaceless ? EGL_PLATFORM_SURFACELESS_MESA : EGL_PLATFORM_WAYLAND_EXT,
        nativeDisplay, nullptr);
  if (egl_->display == EGL_NO_DISPLAY ||
      !eglInitialize(egl_->display, nullptr, nullptr)) {
    // Keeps the destructor from terminating a display that was never initialised.
    egl_->display = EGL_NO_DISPLAY;
    error_ = surfaceless
                 ? "cannot open an EGL display (Mesa's surfaceless platform)"
                 : "cannot open EGL on the Wayland display";
    return;
  }
  const bool rgb888 = config == EglConfigChoice::exactRgb888;
  EGLConfig chosen{};
  // EGL's default API is OpenGL ES, so desktop OpenGL must be bound before eglCreateContext.
  if (!eglBindAPI(EGL_OPENGL_API) ||
      !(rgb888 ? chooseRgb888(egl_->display, chosen)
               : chooseFirst(egl_->display, chosen))) {
    error_ = rgb888 ? "no 8-bit EGL configuration for desktop OpenGL"
                    : "no EGL configuration for desktop OpenGL";
    return;
  }
  egl_->context =
      eglCreateContext(egl_->display, chosen, EGL_NO_CONTEXT, nullptr);
  if (egl_->context == EGL_NO_CONTEXT ||
      !eglMakeCurrent(egl_->display, EGL_NO_SURFACE, EGL_NO_SURFACE,
                      egl_->context)) {
    error_ = "cannot create an OpenGL context through EGL";
    return;
  }
  if (!functions_->load(eglGetProcAddress)) {
    error_ = "the OpenGL context has no framebuffer objects";
    return;
  }
  GLint renderbufferMax = 0, viewportMax[2] = {0, 0};
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbufferMax);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewportMax);
  // A framebuffer must fit all three limits: a renderbuffer limit of 16384 with viewports up to
  // 16384 by 8192 gives 8192.
  maxSize_ = std::min({renderbufferMax, viewportMax[0], viewportMax[1]});
}

EglContext::~EglContext() {
  if (egl_->display == EGL_NO_DISPLAY)
    return;
  if (egl_->context != EGL_NO_CONTEXT) {
    // A context that is still current is only marked for deletion, so it is released first.
    eglMakeCurrent(egl_->display, EGL_NO_SURFACE, EGL_NO_SURFACE,
                   EGL_NO_CONTEXT);
    eglDestroyContext(egl_->display, egl_->context);
  }
  eglTerminate(egl_->display);
}
