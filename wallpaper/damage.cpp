#include "wallpaper/damage.h"

#include <algorithm>
#include <cmath>

namespace {
// A one-pixel line lights pixels within a pixel of its ideal segment; two
// more of margin cover rounding between this arithmetic and the
// rasteriser's.
constexpr float reach = 2.0f;
} // namespace

TileMask::TileMask(int width, int height)
    : width_(width), height_(height), columns_((width + tile - 1) / tile),
      rows_((height + tile - 1) / tile),
      marked_(std::size_t(columns_) * std::size_t(rows_), 0) {}

void TileMask::mark(int x, int y) {
  const int column = x / tile, row = y / tile;
  if (x >= 0 && y >= 0 && column < columns_ && row < rows_)
    marked_[std::size_t(row) * std::size_t(columns_) + std::size_t(column)] = 1;
}

void TileMask::markChords(const std::vector<Chord> &chords) {
  const float sx = float(width_) / (2.0f * fieldHalfWidth);
  const float sy = float(height_) / (2.0f * fieldHalfHeight);
  for (const Chord &c : chords) {
    // In pixels, the top row 0.
    const float x1 = (c.x1 + fieldHalfWidth) * sx;
    const float y1 = (fieldHalfHeight - c.y1) * sy;
    const float x2 = (c.x2 + fieldHalfWidth) * sx;
    const float y2 = (fieldHalfHeight - c.y2) * sy;
    // Points along the segment a pixel apart, each with the square of
    // `reach` around it: every pixel the line lights is within a pixel and
    // a half of one of them. (Points half a tile apart missed lines that cut
    // a tile's corner between two of them.)
    const float length = std::hypot(x2 - x1, y2 - y1);
    const int steps = int(length) + 1;
    for (int s = 0; s <= steps; ++s) {
      const float f = float(s) / float(steps);
      const float x = x1 + f * (x2 - x1), y = y1 + f * (y2 - y1);
      for (float dx : {-reach, reach})
        for (float dy : {-reach, reach})
          mark(int(std::floor(x + dx)), int(std::floor(y + dy)));
    }
  }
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

bool TileMask::empty() const {
  return std::find(marked_.begin(), marked_.end(), 1) == marked_.end();
}

std::vector<PixelRect> TileMask::rects() const {
  std::vector<PixelRect> rects;
  for (int row = 0; row < rows_; ++row) {
    const std::uint8_t *line =
        &marked_[std::size_t(row) * std::size_t(columns_)];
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
      const int x = first * tile, y = row * tile;
      rects.push_back({x, y, std::min(column * tile, width_) - x,
                       std::min(y + tile, height_) - y});
    }
  }
  return rects;
}

std::vector<Chord> chordsOfPass() {
  std::vector<Chord> chords;
  for (const Circle *a : circles)
    for (const Circle *b : circles)
      if (a != b)
        if (const auto chord = chordOf(*a, *b))
          chords.push_back(*chord);
  return chords;
}
