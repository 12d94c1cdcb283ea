// A framebuffer object with one colour renderbuffer: pixels drawn off any
// window, read back or copied onto the window.
#pragma once

#include <cstdint>
#include <vector>

struct GlFunctions;

enum class PixelFormat { rgb8, rgba8 };

class Framebuffer {
public:
  // None is made until the first resize(); `gl` outlives it, and its
  // context is current whenever the framebuffer is used or let go.
  Framebuffer(const GlFunctions &gl, PixelFormat format);
  ~Framebuffer();
  Framebuffer(const Framebuffer &) = delete;
  Framebuffer &operator=(const Framebuffer &) = delete;

  // Storage for width x height pixels, bound (the viewport left as it was);
  // its pixels are undefined until drawn. False, and empty, if GL refuses
  // the size.
  bool resize(int width, int height);
  // Makes this the framebuffer drawn to and read from; the viewport is left
  // as it is.
  void bind() const;
  // The same, with the viewport over all of it.
  void bindWithViewport() const;
  // Makes the default framebuffer (the window's) the one drawn to and read
  // from instead.
  void bindDefault() const;
  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return width_ == 0; }

  // Copies all of it onto the same place of the default framebuffer, the
  // scissor test left as it was; the default framebuffer is then the one
  // drawn to and this the one read from.
  void blitToDefault() const;

  // Read-backs of this framebuffer, bound.
  // As rows of RGB bytes, top row first.
  std::vector<std::uint8_t> readRgb() const;
  // As rows of grey bytes, top row first: the red of each pixel, which a
  // grey pixel shares with its green and blue.
  std::vector<std::uint8_t> readGrey() const;
  // The same into `rows`, bottom row first, as GL holds them.
  void readGreyBottomUp(std::uint8_t *rows) const;
  // The pixels of the rectangle at (x, y) (from the top left), width x
  // height, into an image of the framebuffer's size, top row first, as
  // XRGB8888 rows `stride` bytes apart (the layout of a wl_shm buffer on a
  // little-endian machine); the rest of the image is left as it is. Only
  // right for grey pixels, red equal to blue: see the definition.
  void readGreyAsXrgb(std::uint8_t *xrgb, int stride, int x, int y, int width,
                      int height) const;

private:
  const GlFunctions &gl_;
  PixelFormat format_;
  unsigned framebuffer_ = 0;
  unsigned renderbuffer_ = 0;
  int width_ = 0;
  int height_ = 0;
};
