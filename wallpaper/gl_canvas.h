// The GL side of the wallpaper: one EGL context on the compositor's display,
// and a canvas for each output in a framebuffer object of its own. Nothing
// is drawn into a window's buffers: a canvas is never erased, and no EGL
// configuration here keeps a window's buffer from one swap to the next.
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <memory>
#include <string>

#include "wallpaper/damage.h"

struct GlFunctions;

class GlContext {
public:
  // Opens EGL on the compositor's display with an 8-bit RGB configuration
  // and makes a context current, with no surface; on failure, error() says
  // why.
  explicit GlContext(wl_display *display);
  ~GlContext();
  GlContext(const GlContext &) = delete;
  GlContext &operator=(const GlContext &) = delete;

  bool ok() const { return error_.empty(); }
  const std::string &error() const { return error_; }
  // The largest width or height a canvas can have here.
  int maxSize() const { return maxSize_; }
  const GlFunctions &functions() const { return *functions_; }

private:
  struct Egl;
  std::unique_ptr<Egl> egl_;
  std::unique_ptr<GlFunctions> functions_;
  std::string error_;
  int maxSize_ = 0;
};

// One output's canvas: an 8-bit RGB framebuffer object.
class GlCanvas {
public:
  explicit GlCanvas(const GlContext &context);
  ~GlCanvas();
  GlCanvas(const GlCanvas &) = delete;
  GlCanvas &operator=(const GlCanvas &) = delete;

  // Storage for a canvas of this size, bound, with the field projected on
  // it; its pixels are undefined until wiped. False if GL refuses the size.
  bool resize(int width, int height);
  // Makes this canvas the target of drawing, with its viewport.
  void bind() const;
  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return width_ == 0; }

  // The pixels of `area` into an image of the canvas's size, top row first,
  // as XRGB8888 rows `stride` bytes apart (the layout of a wl_shm buffer on
  // a little-endian machine); the rest of the image is left as it is.
  void read(std::uint8_t *xrgb, int stride, const PixelRect &area) const;

private:
  const GlFunctions &gl_;
  unsigned framebuffer_ = 0;
  unsigned renderbuffer_ = 0;
  int width_ = 0;
  int height_ = 0;
};
