// A picture larger than GL's largest framebuffer (or in tiles when asked):
// drawn tile by tile, each tile playing all the ticks, and handed on one
// strip of tiles at a time, so memory holds one strip.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "still/render.h"

class Framebuffer;

struct Tiling {
  int tileWidth = 0, tileHeight = 0;
  int columns = 0, rows = 0;
  // Pixels drawn around each tile and dropped: past GL's largest canvas a
  // tile's projection clips the lines at its edges, which cuts a wide
  // line's end square across it, so the clip is kept out of the picture.
  int margin = 0;
  long tiles() const { return long(columns) * rows; }
};

// The tiles of a width x height picture: of the asked size (0 for a
// choice of ours, as large as `maxSize` allows within a bounded memory),
// clipped to the picture. Returns an error for a tile GL cannot make.
std::string planTiles(int width, int height, int askedWidth, int askedHeight,
                      int maxSize, float lineWidth, Tiling &tiling);

// The rows of a tiled picture, top first, drawn a strip of tiles at a
// time as they are asked for: each tile plays all the ticks of `render`
// (its size the whole picture's) into `framebuffer`. `progress` is told the
// ticks done over all the tiles.
class TiledRows {
public:
  TiledRows(Framebuffer &framebuffer, int maxSize, Render render,
            const Tiling &tiling, std::function<void(long)> progress);

  // Whether the strip and a tile could be held in memory.
  bool ok() const { return !strip_.empty(); }
  // Row y's bytes, asked for in order; null, with errno set, when its strip
  // cannot be drawn.
  const std::uint8_t *row(int y);

private:
  bool drawStrip(int top);

  Framebuffer &framebuffer_;
  Render render_;
  Tiling tiling_;
  std::function<void(long)> progress_;
  std::vector<std::uint8_t> strip_, tile_;
  int stripTop_ = -1; // the picture row the strip in memory starts at
  long done_ = 0;     // ticks over all tiles so far
};
