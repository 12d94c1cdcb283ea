#include "still/tiles.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>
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

TiledRows::TiledRows(Framebuffer &framebuffer, int maxSize, Render render,
                     const Tiling &tiling, std::function<void(long)> progress)
    : framebuffer_(framebuffer), render_(std::move(render)), tiling_(tiling),
      progress_(std::move(progress)) {
  try {
    tile_.resize(std::size_t(tiling.tileWidth + 2 * tiling.margin) *
                 std::size_t(tiling.tileHeight + 2 * tiling.margin));
    strip_.resize(std::size_t(render_.width) * std::size_t(tiling.tileHeight));
  } catch (const std::bad_alloc &) {
    strip_.clear();
    tile_.clear();
  }
  render_.maxViewport = maxSize;
  render_.replay.afterTick = [this](long ticks) {
    if (progress_)
      progress_(done_ + ticks);
  };
}

// Draws the strip of tiles that holds picture row `top` (rows counted from
// the top, as the picture holds them; GL counts from the bottom).
bool TiledRows::drawStrip(int top) {
  const int width = render_.width, height = render_.height;
  const int rows = std::min(tiling_.tileHeight, height - top);
  for (int x = 0; x < width; x += tiling_.tileWidth) {
    const int columns = std::min(tiling_.tileWidth, width - x);
    const int bottom = height - top - rows; // in GL's rows
    // The tile and its margin, within the picture.
    const int left = std::max(0, x - tiling_.margin);
    const int right = std::min(width, x + columns + tiling_.margin);
    const int low = std::max(0, bottom - tiling_.margin);
    const int high = std::min(height, bottom + rows + tiling_.margin);
    const int drawnWidth = right - left;
    if (!framebuffer_.resize(drawnWidth, high - low))
      return false;
    render_.tile = Render::Tile{left, low, drawnWidth, high - low};
    renderTicks(render_);
    done_ += render_.replay.ticks;
    framebuffer_.readGreyBottomUp(tile_.data());
    for (int y = 0; y < rows; ++y) {
      const int drawnRow = bottom + rows - 1 - y - low;
      std::memcpy(&strip_[std::size_t(y) * width + x],
                  &tile_[std::size_t(drawnRow) * drawnWidth + (x - left)],
                  std::size_t(columns));
    }
  }
  stripTop_ = top;
  return true;
}

const std::uint8_t *TiledRows::row(int y) {
  if (stripTop_ < 0 || y >= stripTop_ + tiling_.tileHeight)
    if (!drawStrip(y)) {
      errno = ENOMEM;
      return nullptr;
    }
  return &strip_[std::size_t(y - stripTop_) * render_.width];
}
