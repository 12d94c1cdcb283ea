// Which parts of a canvas have changed, in tiles of a few pixels. A tick
// changes only the tiles its chords cross (about a quarter of a 1920x1080
// canvas), and only those are read back and shown again: the compositor
// then composites only them too.
#pragma once

#include <cstdint>
#include <vector>

#include "field/circle.h"

// A rectangle of pixels, the top row 0.
struct PixelRect {
  int x, y, width, height;
};

class TileMask {
public:
  static constexpr int tile = 16; // pixels a side

  TileMask() = default;
  TileMask(int width, int height);

  // The tiles that the lines of these chords (in field coordinates, drawn
  // `lineWidth` pixels wide) can touch on a canvas of this mask's size, with
  // the field stretched over it.
  void markChords(const std::vector<ChordLine> &chords, float lineWidth = 1.0f);
  void markAll();
  void add(const TileMask &other);
  void clear();

  // Rectangles that cover the marked tiles, clipped to the canvas: one for
  // each run of marked tiles along a row of tiles, gaps of up to two tiles
  // taken in.
  std::vector<PixelRect> rects() const;

private:
  void markSegment(float x1, float y1, float x2, float y2, float reach);

  int width_ = 0, height_ = 0; // the canvas, in pixels
  int columns_ = 0, rows_ = 0;
  std::vector<std::uint8_t> marked_;
};
