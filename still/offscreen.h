// An off-screen GL context through EGL on Mesa's surfaceless platform: no
// window and no X server. The picture is drawn into a framebuffer object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Offscreen {
public:
  // Opens the EGL display and a context; on failure, error() says why.
  Offscreen();
  ~Offscreen();
  Offscreen(const Offscreen &) = delete;
  Offscreen &operator=(const Offscreen &) = delete;

  bool ok() const { return error_.empty(); }
  const std::string &error() const { return error_; }

  // The largest width or height a canvas can have here.
  int maxSize() const { return maxSize_; }
  // The widest line this GL draws, in pixels.
  float maxLineWidth() const;
  // Makes a width x height canvas the target of all drawing.
  bool makeCanvas(int width, int height);
  // The canvas as rows of RGB bytes, top row first.
  std::vector<std::uint8_t> readRgb() const;
  // The canvas as rows of grey bytes, top row first: its red, which every
  // pixel of the drawing shares with its green and blue.
  std::vector<std::uint8_t> readGrey() const;
  // The same into `rows`, bottom row first, as GL holds it.
  void readGreyBottomUp(std::uint8_t *rows) const;

private:
  struct Egl;
  std::unique_ptr<Egl> egl_;
  std::string error_;
  int maxSize_ = 0;
  int width_ = 0;
  int height_ = 0;
};
