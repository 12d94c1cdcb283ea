// Two pictures at once, each on a thread of its own, as a desktop with a
// picture on each screen draws them: each is exactly its seed's, line for
// line and pixel for pixel, as if it were drawn alone. Built under
// ThreadSanitizer too, which names any state the fields share.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "field/field.h"
#include "gl/egl_context.h"
#include "gl/framebuffer.h"
#include "still/render.h"
#include "tests/still_fixture.h"

namespace {

constexpr std::uint32_t seeds[2] = {7, 11};

// Each line of a seed's first ticks, in its passes' order, as bytes.
std::vector<std::uint8_t> linesOf(std::uint32_t seed, long ticks) {
  std::vector<ChordLine> lines;
  Field field;
  field.replay({.seed = seed,
                .ticks = ticks,
                .drawn = false,
                .beforeTick = [&lines](long, const Field &f) {
                  f.chordsOfPass(lines);
                }});
  std::vector<std::uint8_t> bytes(lines.size() * sizeof(ChordLine));
  if (!lines.empty())
    std::memcpy(bytes.data(), lines.data(), bytes.size());
  return bytes;
}

TEST(FieldsOnThreads, EachPlaysItsOwnSeedsLines) {
  constexpr long ticks = 300;
  const std::vector<std::uint8_t> alone[2] = {linesOf(seeds[0], ticks),
                                              linesOf(seeds[1], ticks)};
  ASSERT_NE(alone[0], alone[1]);
  ASSERT_GT(alone[0].size(), 10000 * sizeof(ChordLine));
  // The window's circles move beside them all the while.
  makeCircles();
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::uint8_t> together[2];
    std::latch started(3);
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
      threads.emplace_back([&, i] {
        started.arrive_and_wait();
        together[i] = linesOf(seeds[i], ticks);
      });
    started.arrive_and_wait();
    for (int step = 0; step < 20000; ++step)
      moveCircles(circles);
    for (std::thread &t : threads)
      t.join();
    EXPECT_TRUE(together[0] == alone[0]) << "seed " << seeds[0];
    EXPECT_TRUE(together[1] == alone[1]) << "seed " << seeds[1];
  }
}

// Each thread its own GL context and canvas: the picture on each is the
// still of its seed, to the pixel.
TEST_F(Still, FieldsOnTwoThreadsDrawEachItsSeedsStill) {
  constexpr int width = 320, height = 240;
  constexpr long ticks = 300;
  Picture stills[2];
  for (int i = 0; i < 2; ++i) {
    const std::string name = "seed" + std::to_string(seeds[i]) + ".png";
    ASSERT_EQ(still({"--size", "320x240", "--ticks", std::to_string(ticks),
                     "--seed", std::to_string(seeds[i]), "--output", name})
                  .status,
              0);
    const std::optional<Picture> png = readPng((dir / name).string());
    ASSERT_TRUE(png) << name;
    stills[i] = *png;
  }
  ASSERT_NE(stills[0].pixels, stills[1].pixels);

  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    Picture drawn[2];
    std::string errors[2];
    // Both drawn before either context ends: they share Mesa's display.
    std::latch started(2), drawnBoth(2);
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
      threads.emplace_back([&, i] {
        EglContext egl(EglPlatform::surfaceless, nullptr,
                       EglConfigChoice::firstDesktopGl);
        std::optional<Framebuffer> canvas;
        if (!egl.ok())
          errors[i] = egl.error();
        else if (canvas.emplace(egl.functions(), PixelFormat::rgb8);
                 !canvas->resize(width, height))
          errors[i] = "no canvas of 320x240";
        started.arrive_and_wait();
        if (errors[i].empty()) {
          Render render;
          render.width = width;
          render.height = height;
          render.replay.seed = seeds[i];
          render.replay.ticks = ticks;
          renderTicks(render);
          drawn[i] = Picture::fromRgb(width, height, canvas->readRgb());
        }
        drawnBoth.arrive_and_wait();
      });
    for (std::thread &t : threads)
      t.join();
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(errors[i], "") << "seed " << seeds[i];
      EXPECT_TRUE(drawn[i].pixels == stills[i].pixels) << "seed " << seeds[i];
    }
  }
}

} // namespace
