#include "still/picture_size.h"

#include <algorithm>
#include <cstdio>

namespace {
// Bytes a pixel, measured on the tool's PNGs (seeds 1 to 3, 256x192 to
// 16384x12288, one-pixel lines and --look). The picture fills with lines as
// the ticks go on; after few ticks a larger picture is the sparser, after
// many the denser:
//   1000 ticks:  0.51 at 256x192, 0.31-0.36 at 1024x768, 0.23-0.27 at
//                4096x3072
//   2000 ticks:  0.57, 0.42-0.47, 0.34-0.40, 0.32 at 8192x6144
//   3000 ticks:  0.52 at 1024x768, 0.47 at 4096x3072
//   5000 ticks and more: 0.54-0.62, and the canvas the lines have covered
//                0.68 at 8192x6144 and 0.72-0.73 at 16384x12288 (20000
//                and 60000 ticks)
// Wider lines (--look) leave smoother greys and take less. Each bound is
// above the highest seen at 1024x768 and larger (a small picture's excess
// is within the overhead below): an estimate too low would let a render
// run for hours to a full disk, one too high refuses what would fit.
double bytesPerPixel(long ticks) {
  if (ticks <= 1000)
    return 0.45;
  if (ticks <= 3000)
    return 0.6;
  return 0.85;
}

// The chunks around the pixels (the header, the text of how it was made)
// and deflate's blocks of a small picture.
constexpr std::uint64_t overhead = 64 * 1024;
} // namespace

std::uint64_t pngBytesAtMost(int width, int height, long ticks) {
  const double pixels = double(width) * double(height);
  // No PNG of 8-bit greys is much larger than its pixels, a filter byte a
  // row and deflate's 5 bytes a stored block of 64 KB.
  const double raw = pixels * (1 + 5.0 / 65535) + height;
  return std::uint64_t(std::min(raw, pixels * bytesPerPixel(ticks))) + overhead;
}

std::string bytesText(std::uint64_t bytes) {
  const char *units[] = {"bytes", "KB", "MB", "GB", "TB", "PB", "EB"};
  double value = double(bytes);
  int unit = 0;
  while (value >= 1000 && unit < 6) {
    value /= 1000;
    ++unit;
  }
  char text[32];
  if (unit == 0 || value >= 100)
    std::snprintf(text, sizeof text, "%.0f %s", value, units[unit]);
  else
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  return text;
}
