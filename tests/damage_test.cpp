// The wallpaper reads back and shows only the tiles a tick's chords cross.
// Drawn for real off screen, every pixel a tick changes must lie in a
// marked tile, at sizes that stretch the field each way; the rectangles
// made of the tiles cover every marked tile, joined across rows only where
// little is added.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <tuple>

#include "field/field.h"
#include "gl/egl_context.h"
#include "gl/framebuffer.h"
#include "picture/canvas.h"
#include "wallpaper/damage.h"

namespace {

// The edges are half-open: a rectangle at x 80 and 16 wide holds columns 80 to 95, and column 96
// belongs to its neighbour. With an inclusive right or bottom edge, a pixel changed just outside
// the marked tiles would pass.
bool marked(const std::vector<PixelRect> &rects, int x, int y) {
  for (const PixelRect &r : rects)
    if (x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height)
      return true;
  return false;
}

TEST(TileMask, CoversEveryPixelATickChanges) {
  // Made before the framebuffer, which takes its GL functions from it, and kept for all three
  // sizes. Surfaceless, so the test needs no display server.
  EglContext egl(EglPlatform::surfaceless, nullptr,
                 EglConfigChoice::firstDesktopGl);
  ASSERT_TRUE(egl.ok()) << egl.error();
  Framebuffer framebuffer(egl.functions(), PixelFormat::rgb8);
  // 1024x768 divides evenly into tiles of 16 pixels. 333x517 does so in neither direction: 20
  // whole columns and 13 pixels, 32 whole rows and 5 pixels, so its last tiles are cut at the
  // edges.
  for (auto [width, height] :
       {std::pair{1920, 1080}, std::pair{1024, 768}, std::pair{333, 517}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    ASSERT_TRUE(framebuffer.resize(width, height));
    setUpCanvas();
    Field field;
    projectField(width, height);
    startCanvas();
    field.move();
    long changedPixels = 0;
    double markedShare = 0, rectsATick = 0, bandShare = 0, bandsATick = 0;
    constexpr int ticks = 40;
    for (int tick = 0; tick < ticks; ++tick) {
      // A new mask for each tick: marks left from earlier ticks would hide a tile this tick failed
      // to mark.
      TileMask mask(width, height);
      std::vector<ChordLine> chords;
      // The chords are taken from the field where it stands now, and drawChordPass() below draws
      // from that same position. A move() between the two would mark tiles for other chords than
      // those drawn, so the field moves only once the pass is drawn and read back.
      field.chordsOfPass(chords);
      mask.markChords(chords);
      const std::vector<PixelRect> rects = mask.rects();
      const std::vector<PixelRect> bands = mask.bands();
      long area = 0;
      for (const PixelRect &r : rects)
        area += long(r.width) * r.height;
      // Each tick adds its share already divided by the number of ticks, so the sum ends as the
      // mean over all 40. Pixels are summed by rectangle, so an overlap would count twice.
      markedShare += double(area) / (double(width) * height) / ticks;
      rectsATick += double(rects.size()) / ticks;
      long bandArea = 0;
      for (const PixelRect &r : bands)
        bandArea += long(r.width) * r.height;
      bandShare += double(bandArea) / (double(width) * height) / ticks;
      bandsATick += double(bands.size()) / ticks;

      const std::vector<std::uint8_t> before = framebuffer.readRgb();
      field.drawChordPass();
      glFinish();
      const std::vector<std::uint8_t> after = framebuffer.readRgb();
      field.move();
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          // Three bytes a pixel and no padding between rows: at width 333 a row is 999 bytes. Row
          // y here is compared with row y of the rectangles, so both have to count rows from the
          // same edge of the canvas.
          const std::size_t i = (std::size_t(y) * width + x) * 3;
          // The check goes one way: a changed pixel must be marked, while a marked pixel may stay
          // as it was, since whole tiles are marked for thin lines.
          if (before[i] == after[i] && before[i + 1] == after[i + 1] &&
              before[i + 2] == after[i + 2])
            continue;
          ++changedPixels;
          // An assertion that ends the test at the first stray pixel; one that went on could
          // report every pixel of the canvas.
          ASSERT_TRUE(marked(rects, x, y))
              << "tick " << tick << ": pixel " << x << "," << y
              << " changed outside the marked tiles";
          ASSERT_TRUE(marked(bands, x, y))
              << "tick " << tick << ": pixel " << x << "," << y
              << " changed outside the damaged bands";
        }
    }
    // If nothing were drawn, no pixel would differ and the checks above would pass without having
    // tested anything.
    EXPECT_GT(changedPixels, 0);
    // Not the whole canvas: then nothing would be saved.
    EXPECT_LT(markedShare, 0.9);
    std::printf("%dx%d: %.0f %% of the canvas marked a tick, in %.0f "
                "rectangles; %.0f %% in %.0f bands\n",
                width, height, 100 * markedShare, rectsATick, 100 * bandShare,
                bandsATick);
  }
}

// Tiles are given in columns and rows, expected rectangles in pixels as x, y, width, height. On
// 333x517, tile 20,32 starts at 320,512 and is cut to 13x5; with tile 20,31 above it, the joined
// rectangle starts at 496 and is 16 + 5 = 21 high.
struct MergeCase {
  const char *name;
  bool bands; // TileMask::bands(), else rects()
  int width, height;
  std::vector<std::pair<int, int>> tiles; // column, row
  std::vector<PixelRect> expected;
};

// Tiles of 16 pixels a side.
const MergeCase mergeCases[] = {
    {"nothing marked", false, 1920, 1080, {}, {}},
    {"one tile", false, 1920, 1080, {{0, 0}}, {{0, 0, 16, 16}}},
    {"a column of tiles, one rectangle",
     false,
     1920,
     1080,
     {{5, 0}, {5, 1}, {5, 2}, {5, 3}},
     {{80, 0, 16, 64}}},
    {"the same run on three rows",
     false,
     1920,
     1080,
     {{2, 3}, {3, 3}, {4, 3}, {2, 4}, {3, 4}, {4, 4}, {2, 5}, {3, 5}, {4, 5}},
     {{32, 48, 48, 48}}},
    {"a gap of two tiles taken in, one of three not",
     false,
     1920,
     1080,
     {{0, 0}, {3, 0}, {0, 1}, {4, 1}},
     {{0, 0, 64, 16}, {0, 16, 16, 16}, {64, 16, 16, 16}}},
    {"a steep diagonal stays in steps",
     false,
     1920,
     1080,
     {{0, 0}, {1, 1}, {2, 2}},
     {{0, 0, 16, 16}, {16, 16, 16, 16}, {32, 32, 16, 16}}},
    // Runs of eight a tile apart: two rows make a box of 18 tiles for 16
    // (an eighth more), a third would make 30 for 24.
    {"a shallow diagonal joined two rows at a time",
     false,
     1920,
     1080,
     {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0},
      {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1},
      {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 2}, {8, 2}, {9, 2},
      {3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 3}, {8, 3}, {9, 3}, {10, 3}},
     {{0, 0, 144, 32}, {32, 32, 144, 32}}},
    {"two columns far apart, each its own",
     false,
     1920,
     1080,
     {{0, 0}, {0, 1}, {50, 0}, {50, 1}},
     {{0, 0, 16, 32}, {800, 0, 16, 32}}},
    {"the last tiles cut at the canvas's edges",
     false,
     333,
     517,
     {{20, 32}, {20, 31}},
     {{320, 496, 13, 21}}},
    // Bands of eight rows of tiles, gaps of up to eight columns taken in.
    {"rows of one band in one rectangle",
     true,
     1920,
     1080,
     {{3, 0}, {10, 7}},
     {{48, 0, 128, 128}}},
    {"a gap of eight taken in, one of nine not",
     true,
     1920,
     1080,
     {{0, 1}, {9, 2}, {19, 5}},
     {{0, 0, 160, 128}, {304, 0, 16, 128}}},
    {"a tile in each of two bands",
     true,
     1920,
     1080,
     {{0, 7}, {0, 8}},
     {{0, 0, 16, 128}, {0, 128, 16, 128}}},
    {"the last band and column cut at the canvas's edges",
     true,
     333,
     517,
     {{20, 32}},
     {{320, 512, 13, 5}}},
    {"nothing marked, no band", true, 1920, 1080, {}, {}},
};

using RectTuple = std::tuple<int, int, int, int>;

// Puts rectangles in order of x, then y, so that comparing two lists ignores the order they were
// made in. Duplicates are kept: a rectangle returned twice does not equal one expected once.
std::vector<RectTuple> sorted(const std::vector<PixelRect> &rects) {
  std::vector<RectTuple> tuples;
  for (const PixelRect &r : rects)
    tuples.emplace_back(r.x, r.y, r.width, r.height);
  std::sort(tuples.begin(), tuples.end());
  return tuples;
}

// Each rectangle begins with a space, so the text follows straight on the words of a failure
// message; an empty list adds nothing.
std::string shown(const std::vector<PixelRect> &rects) {
  std::string s;
  for (const PixelRect &r : rects)
    s += " (" + std::to_string(r.x) + "," + std::to_string(r.y) + " " +
         std::to_string(r.width) + "x" + std::to_string(r.height) + ")";
  return s;
}

// Coverage and bounds are checked apart from the expected list, so a mistaken entry in the table
// cannot excuse a lost tile. The comparison after them then fixes exactly how tiles are joined.
TEST(TileMask, RectanglesCoverTheMarkedTilesAsMerged) {
  for (const MergeCase &c : mergeCases) {
    SCOPED_TRACE(c.name);
    TileMask mask(c.width, c.height);
    for (auto [column, row] : c.tiles)
      mask.markTile(column, row);
    const std::vector<PixelRect> rects = c.bands ? mask.bands() : mask.rects();
    // Never less than the marked tiles, never off the canvas.
    for (auto [column, row] : c.tiles)
      for (int y = row * TileMask::tile;
           y < std::min((row + 1) * TileMask::tile, c.height); ++y)
        for (int x = column * TileMask::tile;
             x < std::min((column + 1) * TileMask::tile, c.width); ++x)
          ASSERT_TRUE(marked(rects, x, y)) << "pixel " << x << "," << y;
    for (const PixelRect &r : rects)
      EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.width > 0 && r.height > 0 &&
                  r.x + r.width <= c.width && r.y + r.height <= c.height)
          << shown({r});
    EXPECT_TRUE(sorted(rects) == sorted(c.expected))
        << "made" << shown(rects) << ", not" << shown(c.expected);
  }
}

TEST(TileMask, AllMarkedIsTheWholeCanvasInOneOrInFullBands) {
  for (auto [width, height] : {std::pair{1920, 1080}, std::pair{333, 517}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    TileMask mask(width, height);
    mask.markAll();
    EXPECT_TRUE(sorted(mask.rects()) == sorted({{0, 0, width, height}}))
        << shown(mask.rects());
    std::vector<PixelRect> bands;
    // Eight rows of 16 pixels, 128 in all. A height of 1080 gives eight full bands and a last one
    // of 56; 517 gives four and a last one of 5.
    constexpr int band = TileMask::bandRows * TileMask::tile;
    for (int y = 0; y < height; y += band)
      bands.push_back({0, y, width, std::min(band, height - y)});
    EXPECT_TRUE(sorted(mask.bands()) == sorted(bands)) << shown(mask.bands());
  }
}

} // namespace
