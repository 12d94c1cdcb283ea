// orbelane.scr on two monitors of different sizes, each holding the still of
// its own size.
#include "tests/windows_saver_fixture.h"

namespace {

// Two monitors of different sizes side by side: a window on each, each
// holding the still of its own size. Xvfb has no RandR outputs to place, so
// this runs Xorg with its dummy video driver, which takes root.
class TwoMonitors : public WindowsSaver {
protected:
  void SetUp() override {
    WindowsSaver::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    const std::string missing = twoMonitorXorgMissing();
    if (!missing.empty())
      GTEST_SKIP() << missing;
    std::string why;
    name = startTwoMonitorXorg(dir, xorg, why);
    ASSERT_FALSE(name.empty()) << why;
    x = XOpenDisplay(name.c_str());
    ASSERT_TRUE(x) << "cannot connect to " << name;
    bootOn({"DISPLAY=" + name, "LIBGL_ALWAYS_SOFTWARE=1"}, x);
  }

  void TearDown() override {
    WindowsSaver::TearDown();
    if (x)
      XCloseDisplay(x);
  }

  std::optional<Child> xorg;
  std::string name;
  Display *x = nullptr;
};

Picture part(const Picture &whole, int left, Size size) {
  Picture p{size.width, size.height, {}};
  for (int y = 0; y < size.height; ++y)
    for (int i = 0; i < size.width; ++i)
      p.pixels.push_back(whole.pixels[std::size_t(y) * whole.width + left + i]);
  return p;
}

TEST_F(TwoMonitors, EachHoldsTheStillOfItsOwnSize) {
  ASSERT_NO_FATAL_FAILURE(setDword("Ticks", 100));
  ASSERT_NO_FATAL_FAILURE(setDword("Seed", 3));
  start();
  const Picture shown = rested();
  ASSERT_EQ(shown.width, 3200);
  const struct {
    int left;
    Size size;
  } monitors[] = {{0, {1920, 1080}}, {1920, {1280, 1024}}};
  for (const auto &m : monitors) {
    const long n = differ(part(shown, m.left, m.size), still(3, 100, m.size),
                          "monitor" + std::to_string(m.size.width));
    std::printf("%dx%d monitor: %ld pixels differ from the still\n",
                m.size.width, m.size.height, n);
    EXPECT_EQ(n, 0) << "the " << m.size.width << "x" << m.size.height
                    << " monitor";
  }
  pressKey(display(), XK_Escape);
  EXPECT_EQ(end(), std::optional<int>(0));
}

} // namespace
