// A desktop OpenGL context through EGL, current with no surface: whatever
// is drawn goes into framebuffer objects (gl/framebuffer.h). No window
// system's headers are needed here: the native display is an opaque
// pointer.
#pragma once

#include <memory>
#include <string>

struct GlFunctions;

enum class EglPlatform {
  surfaceless, // Mesa's surfaceless platform: no window and no server
  wayland,     // the native display is the compositor's wl_display
};

enum class EglConfigChoice {
  // The first configuration for desktop OpenGL EGL offers.
  firstDesktopGl,
  // Exactly 8 bits of red, green and blue and no alpha. EGL sorts deeper
  // configurations first, and Mesa's first is 10-bit: asked for "at least
  // 8", it answers with 10.
  exactRgb888,
};

class EglContext {
public:
  // Opens EGL on `platform` (`nativeDisplay` null for the surfaceless one),
  // chooses `config`, makes a context current with no surface and loads
  // the framebuffer entry points; on failure, error() says why.
  EglContext(EglPlatform platform, void *nativeDisplay, EglConfigChoice config);
  ~EglContext();
  EglContext(const EglContext &) = delete;
  EglContext &operator=(const EglContext &) = delete;

  bool ok() const { return error_.empty(); }
  const std::string &error() const { return error_; }
  // The largest width or height a framebuffer can have here.
  int maxSize() const { return maxSize_; }
  // The entry points, once ok().
  const GlFunctions &functions() const { return *functions_; }

private:
  struct Egl;
  std::unique_ptr<Egl> egl_;
  std::unique_ptr<GlFunctions> functions_;
  std::string error_;
  int maxSize_ = 0;
};
