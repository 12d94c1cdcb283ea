// orbelane-wallpaper's picture on sway: a terminal on top intact and the
// canvas around it the still of N ticks, with swaybg below; no processor
// time at rest; 20 runs of start, match, SIGTERM; --seed random twice, each
// the still of the seed it tells; outputs scaled by 2 and 1.25, each the
// still of its own pixels; only the outputs named by --output drawn, each
// with its own seed, one named but absent drawn when it comes with the seed
// it told; --look of a size and of the logical size, at scale 1 and 2.
#include "tests/wallpaper_fixture.h"

namespace {

// --- A window on top, the canvas around it --------------------------------

// Sway with a terminal on top and swaybg below the wallpaper of 90 ticks.
class OnTop : public Wallpaper {
protected:
  void SetUp() override {
    Wallpaper::SetUp();
    if (IsSkipped())
      return;
    NEED_PROGRAMS("foot", "swaybg", "jq");
    startSway(small, {termRule});
    wallpaper.emplace(startWallpaper({"--ticks", std::to_string(ticks)}));
    // swaybg on the background layer, arriving while the picture grows:
    // sway then arranges its layers again and configures the canvas with
    // the size it has, which must keep the picture.
    std::this_thread::sleep_for(1s);
    swaybg.emplace(std::vector<std::string>{"swaybg", "-c", "#ff0000"},
                   sway->clientEnvironment(),
                   ChildIo{"/dev/null", "/dev/null", ""});
    term.emplace(startTerminal());
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    const fs::path tree = dir / "tree.json";
    while (!rect && std::chrono::steady_clock::now() < deadline) {
      std::ofstream(tree) << sway->message({"-t", "get_tree"}).out;
      const CommandResult found = runCommand(
          {"jq", "-r",
           ".. | objects | select(.app_id? == \"orbelane-term\") | .rect | "
           "\"\\(.x) \\(.y) \\(.width) \\(.height)\"",
           tree.string()},
          dir, 10s);
      Area a;
      if (std::istringstream(found.out) >> a.x >> a.y >> a.width >> a.height)
        rect = a;
      else
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(rect)
        << "the terminal (app_id orbelane-term) was not in sway's tree in 20 s";
  }

  std::optional<Child> wallpaper, swaybg, term;
  std::optional<Area> rect;
};

TEST_F(OnTop, TheTerminalIsIntactAndTheCanvasAroundItTheStill) {
  EXPECT_TRUE(untilSame(stillOf(ticks, small), "", rect))
      << "the canvas around the terminal, with swaybg below";
  const long share = perMille(shot, termColour, rect);
  EXPECT_GE(share, 900) << "the terminal is not intact: " << share
                        << " per mille of it its "
                        << "background" << keepShot();
  const long red = perMille(shot, 0xFF0000);
  EXPECT_EQ(red, 0) << "swaybg's red shows: " << red << " per mille"
                    << keepShot();
  EXPECT_TRUE(stop(*wallpaper, SIGTERM));
}

TEST_F(OnTop, AtRestItUsesNoProcessorTime) {
  ASSERT_TRUE(untilSame(stillOf(ticks, small), "", rect))
      << "the picture of " << ticks << " ticks, which it rests on";
  const long before = cpuTicks(wallpaper->pid());
  std::this_thread::sleep_for(2s);
  const long rest = cpuTicks(wallpaper->pid()) - before;
  EXPECT_LE(rest, 2) << rest << " clock ticks used in 2 s at rest";
  EXPECT_TRUE(stop(*wallpaper, SIGTERM));
}

// --- Start, match, stop, again and again ----------------------------------

TEST_F(Wallpaper, TwentyRunsOfStartTheStillAndSigterm) {
  startSway(small);
  const Picture &still = stillOf(40, small);
  for (int run = 1; run <= 20; ++run) {
    Child wallpaper = startWallpaper({"--ticks", "40"});
    const testing::AssertionResult same = untilSame(still);
    const testing::AssertionResult stopped = stop(wallpaper, SIGTERM);
    EXPECT_TRUE(same) << "run " << run << " of 20";
    EXPECT_TRUE(stopped) << "run " << run << " of 20";
    if (!same || !stopped)
      break;
  }
}

// --- A new picture each time, drawn again from the seed it tells ----------

TEST_F(Wallpaper, SeedRandomTwiceEachTheStillOfItsSeed) {
  startSway(small);
  std::vector<std::uint32_t> seeds;
  const std::regex told(
      R"(orbelane-wallpaper: seed ([0-9]+) \(--seed ([0-9]+) draws it again\)
)");
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    Child wallpaper = startWallpaper({"--seed", "random", "--ticks", "40"});
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    std::string line;
    while ((line = said()).find('\n') == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(50ms);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, told) && m[1] == m[2])
        << "--seed random said, within 10 s: \"" << line << "\"";
    const auto seed = std::uint32_t(std::stoul(m[1]));
    EXPECT_TRUE(untilSame(stillOf(40, small, seed)))
        << "--seed random is not the still of its seed " << seed;
    EXPECT_TRUE(stop(wallpaper, SIGTERM, line));
    seeds.push_back(seed);
  }
  EXPECT_NE(seeds[0], seeds[1]) << "--seed random drew the same seed twice";
}

// --- Scaled outputs: the output's own pixels ------------------------------

// On a scaled output the canvas has the output's pixels, lines one pixel
// wide: the still of the output's mode, not a magnified one of the
// surface's size. A whole scale, and fractions through the viewport.
TEST_F(Wallpaper, OnAScaledOutputTheStillOfItsOwnPixels) {
  startSway(small);
  ASSERT_EQ(sway->addOutput(other), "HEADLESS-2");
  struct Case {
    const char *output, *scale, *mode;
  };
  const Case cases[] = {{"HEADLESS-1", "2", "800x600"},
                        {"HEADLESS-2", "1.25", "640x480"}};
  for (const Case &c : cases)
    ASSERT_EQ(sway->message({"output", c.output, "scale", c.scale}).status, 0);
  Child wallpaper = startWallpaper({"--ticks", std::to_string(ticks)});
  for (const Case &c : cases) {
    sway->setShotScale(c.scale);
    EXPECT_TRUE(untilSame(stillOf(ticks, c.mode), c.output))
        << c.output << " at scale " << c.scale;
  }
  EXPECT_TRUE(stop(wallpaper, SIGTERM));
}

// --- Outputs by name, each with a picture of its own; looks ---------------

// Only the outputs named get a canvas, each with the seed given to it or the
// --seed of all; one named but absent is waited for, and when it comes it
// shows the picture it would have had from the start.
TEST_F(Wallpaper, OnlyTheOutputsNamedEachWithItsOwnPicture) {
  startSway(small);
  ASSERT_EQ(sway->addOutput(other), "HEADLESS-2");
  ASSERT_EQ(sway->addOutput(third), "HEADLESS-3");
  Child wallpaper =
      startWallpaper({"--ticks", std::to_string(ticks), "--seed", "9",
                      "--output", "HEADLESS-1", "--output", "HEADLESS-3:5",
                      "--output", "HEADLESS-4:random"});
  EXPECT_TRUE(untilSame(stillOf(ticks, small, 9), "HEADLESS-1"));
  EXPECT_TRUE(untilSame(stillOf(ticks, third, 5), "HEADLESS-3"));
  // Both at rest by now: an output not named never has a canvas.
  EXPECT_EQ(perMille(screenshot("HEADLESS-2"), 0xFFFFFF), 0)
      << "white on HEADLESS-2, which was not named";

  // The seed drawn for the absent output, and the line that it is waited
  // for, naming those there are.
  const std::string told = said();
  std::smatch seed;
  ASSERT_TRUE(std::regex_match(
      told, seed,
      std::regex("orbelane-wallpaper: seed ([0-9]+) for HEADLESS-4 "
                 "\\(--output HEADLESS-4:\\1 draws it again\\)\n"
                 "orbelane-wallpaper: waiting for an output named HEADLESS-4; "
                 "the compositor has HEADLESS-1, HEADLESS-2 and HEADLESS-3\n")))
      << "said: " << told;
  ASSERT_EQ(sway->addOutput(other), "HEADLESS-4");
  EXPECT_TRUE(
      untilSame(stillOf(ticks, other, std::stoul(seed[1])), "HEADLESS-4"))
      << "the output named but absent at first, with the seed it was told";
  EXPECT_TRUE(stop(wallpaper, SIGTERM, told));
}

// The look of a smaller canvas widens the lines as the still tool does; the
// look of the logical size widens them by the output's scale.
TEST_F(Wallpaper, TheLookOfAnotherSizeAndOfTheLogicalSize) {
  startSway(small);
  ASSERT_EQ(sway->addOutput(other), "HEADLESS-2");
  ASSERT_EQ(sway->message({"output", "HEADLESS-2", "scale", "2"}).status, 0);
  struct Case {
    const char *look;
    std::string first, second; // each output's still's --look; none: none
  };
  const Case cases[] = {{"400x300", "400x300", "400x300"},
                        {"logical", "", "320x240"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string("--look ") + c.look);
    Child wallpaper =
        startWallpaper({"--ticks", std::to_string(ticks), "--look", c.look});
    sway->setShotScale("1");
    EXPECT_TRUE(untilSame(stillOf(ticks, small, 1, c.first), "HEADLESS-1"));
    sway->setShotScale("2");
    EXPECT_TRUE(untilSame(stillOf(ticks, other, 1, c.second), "HEADLESS-2"))
        << "at scale 2";
    EXPECT_TRUE(stop(wallpaper, SIGTERM));
  }
}

} // namespace
