// orbelane.scr's picture under Wine: at rest it is orbelane-still's, pixel
// for pixel, run after run and at each size; while it grows it is drawn on
// the window too.
#include "tests/windows_saver_fixture.h"

namespace {

class RestedPicture : public WindowsSaver,
                      public testing::WithParamInterface<Size> {};

// Ten runs in a row at each size, each ended by a key.
TEST_P(RestedPicture, IsTheStillsTenTimesInARow) {
  const Size size = GetParam();
  boot(size);
  ASSERT_NO_FATAL_FAILURE(setDword("Ticks", ticks));
  const Picture drawn = still(1, ticks, size);
  ASSERT_LT(drawn.fraction(white), 0.99) << "the still has lines";
  constexpr int runs = 10;
  int matched = 0;
  for (int run = 1; run <= runs; ++run) {
    start();
    const Picture shown = rested();
    const long n = differ(shown, drawn, "run" + std::to_string(run));
    EXPECT_EQ(n, 0) << "run " << run << ": " << n << " of "
                    << drawn.pixels.size() << " pixels differ from the still";
    matched += n == 0;
    if (run == 1) {
      // Wine's opengl32 draws with Mesa's software renderer.
      const std::string maps =
          slurp("/proc/" + std::to_string(saver->pid()) + "/maps");
      EXPECT_NE(maps.find("swrast_dri.so"), std::string::npos)
          << "Mesa's swrast_dri.so is not loaded in the saver";
      EXPECT_FALSE(pointerVisible(display())) << "the pointer is hidden";
    }
    pressKey(display(), XK_space);
    EXPECT_EQ(end(), std::optional<int>(0))
        << "run " << run << ": a key did not end the saver with 0 within 30 s";
  }
  std::printf("%dx%d: %d of %d runs matched the still\n", size.width,
              size.height, matched, runs);
  EXPECT_EQ(matched, runs);
}

INSTANTIATE_TEST_SUITE_P(Sizes, RestedPicture,
                         testing::Values(Size{1024, 768}, Size{1920, 1080}),
                         [](const testing::TestParamInfo<Size> &info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

// While it grows the lines are drawn on the window as well as on the
// canvas: what the screen shows then lies on the still of the ticks to
// come, and gains lines.
TEST_F(WindowsSaver, GrowsOnTheWindow) {
  const Size size{1920, 1080};
  boot(size);
  constexpr long many = 400; // about 15 s of growing here
  ASSERT_NO_FATAL_FAILURE(setDword("Ticks", many));
  const Picture drawn = still(1, many, size);
  start();
  std::vector<Picture> looks;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (looks.size() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(3s);
    const Picture p = screen();
    if (p.fraction(white) < 1.0 && p.fraction(white) > drawn.fraction(white))
      looks.push_back(p);
  }
  ASSERT_EQ(looks.size(), 2u)
      << "two looks at the growing picture within 60 s, each with lines";
  for (const Picture &p : looks)
    EXPECT_GT(overlap(p, drawn), 0.999)
        << "its lines lie where the still's are";
  EXPECT_GT(looks[0].fraction(white), looks[1].fraction(white))
      << "it gains lines";
  pressKey(display(), XK_Escape);
  EXPECT_EQ(end(), std::optional<int>(0));
}

} // namespace
