#include "wallpaper/damage.h"

#include <algorithm>
#include <cmath>

namespace {
// A line lights pixels within half its width and a pixel of its ideal
// segment; a pixel more of margin covers rounding between this arithmetic
// and the rasteriser's.
float reachOf(float lineWidth) { return 1.5f + lineWidth / 2.0f; }
} // namespace

TileMask::TileMask(int width, int height)
    : width_(width), height_(height), columns_((width + tile - 1) / tile),
      rows_((height + tile - 1) / tile),
      marked_(std::size_t(columns_) * std::size_t(rows_), 0) {}

void TileMask::markSegment(float x1, float y1, float x2, float y2,
                           float reach) {
  // The segment swept by a square of `reach` on each side: for each row of
  // tiles it reaches, the part of the segment whose square meets that row,
  // and the columns that part's squares meet. A few tiles per row instead
  // of a point per pixel.
  const float top = std::min(y1, y2) - reach;
  const float bottom = std::max(y1, y2) + reach;
  const int firstRow = std::max(0, int(std::floor(top / tile)));
  const int lastRow = std::min(rows_ - 1, int(std::floor(bottom / tile)));
  for (int row = firstRow; row <= lastRow; ++row) {
    float from = 0, to = 1; // along the segment
    if (y2 != y1) {
      const float a = (float(row * tile) - reach - y1) / (y2 - y1);
      const float b = (float((row + 1) * tile) + reach - y1) / (y2 - y1);
      from = std::max(0.0f, std::min(a, b));
      to = std::min(1.0f, std::max(a, b));
      if (from > to)
        continue;
    }
    const float xa = x1 + from * (x2 - x1), xb = x1 + to * (x2 - x1);
    const int first =
        std::max(0, int(std::floor((std::min(xa, xb) - reach) / tile)));
    const int last = std::min(
        columns_ - 1, int(std::floor((std::max(xa, xb) + reach) / tile)));
    std::uint8_t *line = &marked_[std::size_t(row) * std::size_t(columns_)];
    for (int column = first; column <= last; ++column)
      line[column] = 1;
  }
}

void TileMask::markChords(const std::vector<ChordLine> &chords,
                          float lineWidth) {
  const float reach = reachOf(lineWidth);
  const float sx = float(width_) / (2.0f * fieldHalfWidth);
  const float sy = float(height_) / (2.0f * fieldHalfHeight);
  for (const ChordLine &c : chords)
    // In pixels, the top row 0.
    markSegment((c.x1 + fieldHalfWidth) * sx, (fieldHalfHeight - c.y1) * sy,
                (c.x2 + fieldHalfWidth) * sx, (fieldHalfHeight - c.y2) * sy,
                reach);
}

void TileMask::markAll() { std::fill(marked_.begin(), marked_.end(), 1); }

void TileMask::add(const TileMask &other) {
  if (other.marked_.size() != marked_.size()) {
    markAll();
    return;
  }
  for (std::size_t i = 0; i < marked_.size(); ++i)
    marked_[i] |= other.marked_[i];
}

void TileMask::clear() { std::fill(marked_.begin(), marked_.end(), 0); }

void TileMask::markTile(int column, int row) {
  if (column >= 0 && row >= 0 && column < columns_ && row < rows_)
    marked_[std::size_t(row) * std::size_t(columns_) + std::size_t(column)] = 1;
}

namespace {
// Rectangles in tiles, the last row and column not included; `held`: the
// tiles of the runs it was made of.
struct TileRect {
  int first, last, top, bottom;
  long held;
};
} // namespace

std::vector<PixelRect> TileMask::rects() const {
  std::vector<TileRect> done, open, below;
  for (int row = 0; row < rows_; ++row) {
    const std::uint8_t *line =
        &marked_[std::size_t(row) * std::size_t(columns_)];
    below.clear();
    for (int column = 0; column < columns_;) {
      if (!line[column]) {
        ++column;
        continue;
      }
      // A run, taking in gaps of a tile or two: a read of a few more
      // pixels costs less than one more read.
      const int first = column;
      int last = column;
      for (int c = column + 1; c < columns_ && c <= last + 3; ++c)
        if (line[c])
          last = c;
      column = last + 1;
      TileRect run{first, column, row, row + 1, column - first};
      // Open rectangles end at this row and are in the order of their
      // columns, as are the runs: the first that takes this run in.
      for (auto it = open.begin(); it != open.end(); ++it) {
        const int from = std::min(it->first, run.first);
        const int to = std::max(it->last, run.last);
        const long box = long(to - from) * long(row + 1 - it->top);
        const long held = it->held + run.held;
        if (8 * (box - held) > held)
          continue;
        run = {from, to, it->top, row + 1, held};
        open.erase(it);
        break;
      }
      below.push_back(run);
    }
    done.insert(done.end(), open.begin(), open.end());
    std::swap(open, below);
  }
  done.insert(done.end(), open.begin(), open.end());
  std::vector<PixelRect> rects;
  rects.reserve(done.size());
  for (const TileRect &r : done) {
    const int x = r.first * tile, y = r.top * tile;
    rects.push_back({x, y, std::min(r.last * tile, width_) - x,
                     std::min(r.bottom * tile, height_) - y});
  }
  return rects;
}

std::vector<PixelRect> TileMask::bands() const {
  std::vector<PixelRect> rects;
  std::vector<std::uint8_t> any(static_cast<std::size_t>(columns_));
  for (int top = 0; top < rows_; top += bandRows) {
    const int bottom = std::min(rows_, top + bandRows);
    std::fill(any.begin(), any.end(), 0);
    for (int row = top; row < bottom; ++row) {
      const std::uint8_t *line =
          &marked_[std::size_t(row) * std::size_t(columns_)];
      for (int column = 0; column < columns_; ++column)
        any[std::size_t(column)] |= line[column];
    }
    for (int column = 0; column < columns_;) {
      if (!any[std::size_t(column)]) {
        ++column;
        continue;
      }
      const int first = column;
      int last = column;
      for (int c = column + 1; c < columns_ && c <= last + bandGap + 1; ++c)
        if (any[std::size_t(c)])
          last = c;
      column = last + 1;
      const int x = first * tile, y = top * tile;
      rects.push_back({x, y, std::min(column * tile, width_) - x,
                       std::min(bottom * tile, height_) - y});
    }
  }
  return rects;
}
