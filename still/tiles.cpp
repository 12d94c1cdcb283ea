#include "still/tiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "still/offscreen.h"

namespace {
// Our own tiles stay within this many pixels, a quarter of GiB of canvas:
// tall pictures get more strips rather than more memory.
constexpr long tilePixels = 16384L * 4096;
} // namespace

std::string planTiles(int width, int height, int askedWidth, int askedHeight,
                      int maxSize, Tiling &tiling) {
  if (askedWidth > maxSize || askedHeight > maxSize)
    return "--tile " + std::to_string(askedWidth) + "x" +
           std::to_string(askedHeight) + " is larger than this GL allows (" +
           std::to_string(maxSize) + " pixels a side at most)";
  int w = askedWidth, h = askedHeight;
  if (!w) {
    w = std::min(width, maxSize);
    // The strip in memory is the picture's width by a tile's height.
    h = int(std::clamp<long>(tilePixels / width, 1, std::min(height, maxSize)));
  }
  tiling.tileWidth = std::min(w, width);
  tiling.tileHeight = std::min(h, height);
  tiling.columns = (width + tiling.tileWidth - 1) / tiling.tileWidth;
  tiling.rows = (height + tiling.tileHeight - 1) / tiling.tileHeight;
  return {};
}

int writeTiledPng(std::FILE *file, Offscreen &canvas, Render render,
                  const Tiling &tiling, const PngFacts &facts,
                  const std::function<void(long)> &progress) {
  const int width = render.width, height = render.height;
  std::vector<std::uint8_t> strip, tile;
  try {
    strip.resize(std::size_t(width) * std::size_t(tiling.tileHeight));
    tile.resize(std::size_t(tiling.tileWidth) * std::size_t(tiling.tileHeight));
  } catch (const std::bad_alloc &) {
    return ENOMEM;
  }
  int stripTop = -1; // the picture row the strip in memory starts at
  long done = 0;     // ticks over all tiles so far
  render.maxViewport = canvas.maxSize();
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
      if (!canvas.makeCanvas(columns, rows))
        return false;
      render.tile = Render::Tile{x, height - top - rows, columns, rows};
      renderTicks(render);
      done += render.ticks;
      canvas.readGreyBottomUp(tile.data());
      for (int y = 0; y < rows; ++y)
        std::memcpy(&strip[std::size_t(y) * width + x],
                    &tile[std::size_t(rows - 1 - y) * columns],
                    std::size_t(columns));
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
