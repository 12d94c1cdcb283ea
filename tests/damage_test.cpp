// The wallpaper reads back and shows only the tiles a tick's chords cross.
// Drawn for real off screen, every pixel a tick changes must lie in a
// marked tile, at sizes that stretch the field each way.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdio>

#include "field/circle.h"
#include "field/replay.h"
#include "gl/egl_context.h"
#include "gl/framebuffer.h"
#include "picture/canvas.h"
#include "wallpaper/damage.h"

namespace {

bool marked(const std::vector<PixelRect> &rects, int x, int y) {
  for (const PixelRect &r : rects)
    if (x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height)
      return true;
  return false;
}

TEST(TileMask, CoversEveryPixelATickChanges) {
  EglContext egl(EglPlatform::surfaceless, nullptr,
                 EglConfigChoice::firstDesktopGl);
  ASSERT_TRUE(egl.ok()) << egl.error();
  Framebuffer framebuffer(egl.functions(), PixelFormat::rgb8);
  for (auto [width, height] :
       {std::pair{1920, 1080}, std::pair{1024, 768}, std::pair{333, 517}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    ASSERT_TRUE(framebuffer.resize(width, height));
    setUpCanvas();
    startField(1);
    projectField(width, height);
    startCanvas();
    moveCircles();
    long changedPixels = 0;
    double markedShare = 0;
    constexpr int ticks = 40;
    for (int tick = 0; tick < ticks; ++tick) {
      TileMask mask(width, height);
      std::vector<ChordLine> chords;
      chordsOfPass(chords);
      mask.markChords(chords);
      const std::vector<PixelRect> rects = mask.rects();
      long area = 0;
      for (const PixelRect &r : rects)
        area += long(r.width) * r.height;
      markedShare += double(area) / (double(width) * height) / ticks;

      const std::vector<std::uint8_t> before = framebuffer.readRgb();
      drawChordPass();
      glFinish();
      const std::vector<std::uint8_t> after = framebuffer.readRgb();
      moveCircles();
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          const std::size_t i = (std::size_t(y) * width + x) * 3;
          if (before[i] == after[i] && before[i + 1] == after[i + 1] &&
              before[i + 2] == after[i + 2])
            continue;
          ++changedPixels;
          ASSERT_TRUE(marked(rects, x, y))
              << "tick " << tick << ": pixel " << x << "," << y
              << " changed outside the marked tiles";
        }
    }
    EXPECT_GT(changedPixels, 0);
    // Not the whole canvas: then nothing would be saved.
    EXPECT_LT(markedShare, 0.9);
    std::printf("%dx%d: %.0f %% of the canvas marked a tick\n", width, height,
                100 * markedShare);
  }
}

} // namespace
