// Pictures as the tests and the print comparison look at them: read back
// from the X server or from a PNG file, in one form.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

constexpr std::uint32_t white = 0xFFFFFF;

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels; // 0xRRGGBB, rows top first

  // From rows of RGB bytes, top row first (as Framebuffer::readRgb gives).
  static Picture fromRgb(int width, int height,
                         const std::vector<std::uint8_t> &rgb);

  static int red(std::uint32_t p) { return (p >> 16) & 0xFF; }
  static int green(std::uint32_t p) { return (p >> 8) & 0xFF; }
  static int blue(std::uint32_t p) { return p & 0xFF; }
  double fraction(std::uint32_t colour) const;
  // Pixels with r, g and b unequal.
  long coloured() const;
  // The mean grey, 0 black to 255 white; the drawing is grey, so its green
  // stands for all three.
  double meanGrey() const;
  // Sum over pixels of how far each is below white, per pixel.
  double darkness() const;
  // For a person to look at when a check fails.
  void savePpm(const std::string &path) const;
};

// "WIDTHxHEIGHT", for what a test says.
inline std::string sizeOf(const Picture &p) {
  return std::to_string(p.width) + "x" + std::to_string(p.height);
}

// Share of the non-white pixels of `a` that are non-white in `b` too.
double overlap(const Picture &a, const Picture &b);

// The greys of the picture shrunk `factor` times by averaging each block of
// pixels, rows top first.
std::vector<double> shrunkGreys(const Picture &picture, int factor);
// Mean distance, in grey levels, between `greys` and the picture's.
double meanGreyDifference(const std::vector<double> &greys,
                          const Picture &picture);

// A PNG file: its pixels, and how it is stored.
struct PngFile {
  Picture picture;
  int colourType = -1, bitDepth = 0; // as stored, before any conversion
  std::map<std::string, std::string> text;
  std::uint32_t xPerMetre = 0, yPerMetre = 0;
  int unit = -1; // of the pHYs chunk; -1 without one
};

// Nothing if the file cannot be read as a PNG.
std::optional<PngFile> readPngFile(const std::string &path);
std::optional<Picture> readPng(const std::string &path);
