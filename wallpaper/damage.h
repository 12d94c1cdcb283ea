// Which parts of a canvas have changed, in tiles of a few pixels. A tick
// changes only the tiles its chords cross (a fifth to a quarter of a
// 1920x1080 canvas), and only those are read back; the compositor is told
// of a few larger bands around them.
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

  void markTile(int column, int row);

  // Rectangles that cover the marked tiles, clipped to the canvas: the runs
  // of marked tiles along each row of tiles (gaps of up to two tiles taken
  // in), each joined to one of the row above when the rectangle around both
  // takes in at most an eighth more than the runs it holds. Each rectangle
  // is a request to the compositor, which merges every one into what it has
  // been sent so far; a few more pixels cost both sides less.
  std::vector<PixelRect> rects() const;
  // Fewer, larger rectangles that cover the marked tiles, clipped to the
  // canvas, for the compositor's damage: bands of `bandRows` rows of tiles,
  // in each a rectangle for each run of columns marked in any of its rows,
  // gaps of up to `bandGap` tiles taken in. Sway, for one, merges each
  // rectangle into the damage it has been sent so far, then clears and
  // composites each by itself: that costs it more than the pixels a band
  // takes in (docs/performance.md).
  static constexpr int bandRows = 8, bandGap = 8;
  std::vector<PixelRect> bands() const;

private:
  void markSegment(float x1, float y1, float x2, float y2, float reach);

  int width_ = 0, height_ = 0; // the canvas, in pixels
  int columns_ = 0, rows_ = 0;
  std::vector<std::uint8_t> marked_;
};
