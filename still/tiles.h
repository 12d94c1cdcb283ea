// A PNG larger than GL's largest canvas (or in tiles when asked): the
// picture drawn tile by tile, each tile playing all the ticks, and streamed
// to the file one strip of tiles at a time, so memory holds one strip.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "still/png_file.h"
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

// Renders `render` (its size the whole picture's) in the tiles, each drawn
// in `framebuffer` (`maxSize` pixels a side at most), and writes the PNG to
// `file`; `progress` is told the ticks done over all the tiles. Returns 0,
// or the errno of what failed.
int writeTiledPng(std::FILE *file, Framebuffer &framebuffer, int maxSize,
                  Render render, const Tiling &tiling, const PngFacts &facts,
                  const std::function<void(long)> &progress);
