#include "still/tiles.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "gl/framebuffer.h"

namespace {
// Our own tiles stay within this many pixels, a quarter of GiB of canvas:
// tall pictures get more strips rather than more memory.
constexpr long tilePixels = 16384L * 4096;
} // namespace

std::string planTiles(int width, int height, int askedWidth, int askedHeight,
                      int maxSize, float lineWidth, Tiling &tiling) {
  const bool whole = width <= maxSize && height <= maxSize;
  tiling.margin = whole ? 0 : int(std::ceil(lineWidth)) + 2;
  const int largest = maxSize - 2 * tiling.margin;
  if (askedWidth > largest || askedHeight > largest)
    return "--tile " + std::to_string(askedWidth) + "x" +
           std::to_string(askedHeight) + " is larger than this GL allows (" +
           std::to_string(largest) + " pixels a side at most" +
           (tiling.margin ? " with " + std::to_string(tiling.margin) +
                                " around each tile at this size"
                          : std::string()) +
           ")";
  int w = askedWidth, h = askedHeight;
  if (!w) {
    w = width <= maxSize ? width : largest;
    // The strip in memory is the picture's width by a tile's height.
    h = int(std::clamp<long>(
        tilePixels / width, 1,
        std::min(height, height <= maxSize ? maxSize : largest)));
  }
  tiling.tileWidth = std::min(w, width);
  tiling.tileHeight = std::min(h, height);
  tiling.columns = (width + tiling.tileWidth - 1) / tiling.tileWidth;
  tiling.rows = (height + tiling.tileHeight - 1) / tiling.tileHeight;
  return {};
}

int writeTiledPng(std::FILE *file, Framebuffer &framebuffer, int maxSize,
                  Render render, const Tiling &tiling, const PngFacts &facts,
                  const std::function<void(long)> &progress) {
  const int width = render.width, height = render.height;
  std::vector<std::uint8_t> strip, tile;
  try {
    strip.resize(std::size_t(width) * std::size_t(tiling.tileHeight));
    tile.resize(std::size_t(tiling.tileWidth + 2 * tiling.margin) *
                std::size_t(tiling.tileHeight + 2 * tiling.margin));
  } catch (const std::bad_alloc &) {
    return ENOMEM;
  }
  int stripTop = -1; // the picture row the strip in memory starts at
  long done = 0;     // ticks over all tiles so far
  render.maxViewport = maxSize;
  render.progress = [&](long ticks) {
    if (progress)
      progress(done + ticks);
  };

  // Draws the strip of tiles that holds picture row `top` (rows counted
  // from the top, as the PNG holds them; GL counts from the bottom).
  auto drawStrip = [&](int top) {
    const int rows = std::min(tiling.tileHeight, height - top);
    for (int x = 0; x < width; x += tiling.tileWidth) {
      const int columns = std::min(tiling.tileWidth, width - x);
      const int bottom = height - top - rows; // in GL's rows
      // The tile and its margin, within the picture.
      const int left = std::max(0, x - tiling.margin);
      const int right = std::min(width, x + columns + tiling.margin);
      const int low = std::max(0, bottom - tiling.margin);
      const int high = std::min(height, bottom + rows + tiling.margin);
      const int drawnWidth = right - left;
      if (!framebuffer.resize(drawnWidth, high - low))
        return false;
      render.tile = Render::Tile{left, low, drawnWidth, high - low};
      renderTicks(render);
      done += render.ticks;
      framebuffer.readGreyBottomUp(tile.data());
      for (int y = 0; y < rows; ++y) {
        const int drawnRow = bottom + rows - 1 - y - low;
        std::memcpy(&strip[std::size_t(y) * width + x],
                    &tile[std::size_t(drawnRow) * drawnWidth + (x - left)],
                    std::size_t(columns));
      }
    }
    stripTop = top;
    return true;
  };
  return encodePngRows(
      file, width, height,
      [&](int y) -> const std::uint8_t * {
        if (stripTop < 0 || y >= stripTop + tiling.tileHeight)
          if (!drawStrip(y)) {
            errno = ENOMEM;
            return nullptr;
          }
        return &strip[std::size_t(y - stripTop) * width];
      },
      facts);
}
