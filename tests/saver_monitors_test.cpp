// orbelane-saver --root on two monitors of different sizes side by side:
// each monitor holds the whole field at its own size, the still of its own
// size once the saver rests; so does --desktop's window, which follows the
// screen as it shrinks to one monitor; under XScreenSaver, a saver draws on
// each.
// Xvfb has no RandR outputs to place (it ignores xrandr --setmonitor), so
// this runs Xorg with its dummy video driver, which has real ones; that
// takes root.
#include <unistd.h>

#include <fstream>
#include <regex>

#include "tests/resting.h"
#include "tests/still_of.h"
#include "tests/window_fixture.h"
#include "tests/xscreensaver_daemon.h"

namespace {

// All monitors' canvases lie in one framebuffer of the root window's size.
// The one at its lower left corner draws the still's very pixels; another,
// drawn through a viewport away from the corner, meets other rounding where a
// line passes exactly between two pixel centres (187 of 1,310,720 pixels on
// the second monitor here); a tick more or less changes tens of thousands.
constexpr double pixelsAllowedToDiffer = 0.001;

using Monitor = DummyMonitor;
const auto &monitors = dummyMonitors;

class TwoMonitors : public testing::Test {
protected:
  void SetUp() override {
    const std::string missing = twoMonitorXorgMissing();
    if (!missing.empty())
      GTEST_SKIP() << missing;
    std::string why;
    name = startTwoMonitorXorg(scratch.path(), server, why);
    ASSERT_FALSE(name.empty()) << why;
    display = XOpenDisplay(name.c_str());
    ASSERT_TRUE(display);
  }
  void TearDown() override {
    saver.reset();
    if (display)
      XCloseDisplay(display);
  }

  std::vector<std::string> environment() const {
    return {"DISPLAY=" + name, "LIBGL_ALWAYS_SOFTWARE=1",
            "GALLIUM_DRIVER=llvmpipe"};
  }

  Picture screen() {
    auto p = capture(display, DefaultRootWindow(display));
    return p ? *p : Picture{};
  }

  Picture still(const Monitor &m) {
    return stillOf((scratch.path() / (m.output + ".png")).string(),
                   {"--ticks", "100", "--seed", "3", "--size",
                    std::to_string(m.width) + "x" + std::to_string(m.height)});
  }

  ScratchFolder scratch;
  std::optional<Child> server;
  std::string name;
  Display *display = nullptr;
  std::optional<Child> saver;
};

TEST_F(TwoMonitors, EachMonitorHoldsTheStillOfItsOwnSize) {
  saver.emplace(std::vector<std::string>{ORBELANE_SAVER_PATH, "--root",
                                         "--ticks", "100", "--seed", "3"},
                environment());
  Picture after;
  ASSERT_TRUE(waitForRest(
      saver->pid(), [&] { return screen(); }, 120s, after))
      << "the saver did not come to rest";
  for (const Monitor &m : monitors) {
    SCOPED_TRACE(m.output);
    const Picture shown = cropped(after, m.x, 0, m.width, m.height);
    const long differ = differing(shown, still(m));
    std::printf("%s: %ld of %zu pixels differ from the still of its size\n",
                m.output.c_str(), differ, shown.pixels.size());
    EXPECT_LE(double(differ),
              pixelsAllowedToDiffer * double(shown.pixels.size()));
    EXPECT_LT(shown.fraction(white), 0.99) << "lines were drawn";
  }
  saver->signal(SIGTERM);
  EXPECT_EQ(saver->wait(10s), std::optional<int>(0));
}

// The desktop window lies over the whole screen, a canvas for each monitor
// as on the root window; when the second monitor is turned off and the
// screen shrinks to the first, it shrinks with it and holds the first's
// still again.
TEST_F(TwoMonitors, TheDesktopWindowHoldsEachMonitorsStillAndFollowsTheScreen) {
  saver.emplace(std::vector<std::string>{ORBELANE_SAVER_PATH, "--desktop",
                                         "--ticks", "100", "--seed", "3"},
                environment());
  const std::optional<Window> w = waitForWindow(display, "Orbelane", 10s);
  ASSERT_TRUE(w) << "no window titled Orbelane";
  const Monitor &second = monitors[1];
  const int wide = second.x + second.width;
  EXPECT_EQ(rootGeometry(display, *w), (Rect{0, 0, wide, 1080}));
  const auto expectStills = [&](int count) {
    Picture after;
    ASSERT_TRUE(waitForRest(
        saver->pid(), [&] { return screen(); }, 120s, after))
        << "the saver did not come to rest";
    for (int i = 0; i < count; ++i) {
      const Monitor &m = monitors[i];
      SCOPED_TRACE(m.output);
      const Picture shown = cropped(after, m.x, 0, m.width, m.height);
      const long differ = differing(shown, still(m));
      std::printf("%s: %ld of %zu pixels differ from the still of its size\n",
                  m.output.c_str(), differ, shown.pixels.size());
      EXPECT_LE(double(differ),
                pixelsAllowedToDiffer * double(shown.pixels.size()));
      EXPECT_LT(shown.fraction(white), 0.99) << "lines were drawn";
    }
  };
  expectStills(2);

  const Monitor &first = monitors[0];
  const std::string size =
      std::to_string(first.width) + "x" + std::to_string(first.height);
  ASSERT_EQ(Child({"xrandr", "--output", second.output, "--off", "--fb", size},
                  {"DISPLAY=" + name})
                .wait(30s),
            std::optional<int>(0));
  EXPECT_TRUE(waitUntil(
      [&] {
        return rootGeometry(display, *w) ==
               Rect{0, 0, first.width, first.height};
      },
      10s))
      << "the window did not shrink to the screen's " << size;
  expectStills(1);
  saver->signal(SIGTERM);
  EXPECT_EQ(saver->wait(10s), std::optional<int>(0));
}

// XScreenSaver gives each monitor a window of its own and runs a saver in
// each; it starts none as root, so it runs as an ordinary user.
TEST_F(TwoMonitors, UnderXScreenSaverEveryMonitorDraws) {
  if (!xscreensaverInstalled())
    GTEST_SKIP() << "XScreenSaver is not installed (Debian package "
                    "xscreensaver, without recommends)";
  XScreenSaverDaemon xscreensaver;
  ASSERT_NO_FATAL_FAILURE(xscreensaver.prepare(scratch, ORBELANE_SAVER_PATH,
                                               "--root", environment()));
  const std::string log = (scratch.path() / "daemon.log").string();
  ASSERT_NO_FATAL_FAILURE(xscreensaver.start(log));
  ASSERT_EQ(xscreensaver.command("-activate"), std::optional<int>(0));

  // Each monitor's rectangle: a white canvas whose lines grow.
  const auto darkness = [&](const Picture &p, const Monitor &m) {
    return cropped(p, m.x, 0, m.width, m.height).darkness();
  };
  Picture early;
  const bool drawing = waitUntil(
      [&] {
        early = screen();
        if (early.pixels.empty())
          return false;
        for (const Monitor &m : monitors) {
          const Picture part = cropped(early, m.x, 0, m.width, m.height);
          if (part.fraction(white) < 0.9 || part.darkness() <= 0)
            return false;
        }
        return true;
      },
      30s);
  ASSERT_TRUE(drawing) << slurp(log);
  std::this_thread::sleep_for(1s);
  const Picture later = screen();
  for (const Monitor &m : monitors) {
    SCOPED_TRACE(m.output);
    EXPECT_GT(darkness(later, m), darkness(early, m)) << "the lines grow";
    EXPECT_EQ(cropped(later, m.x, 0, m.width, m.height).coloured(), 0);
  }
  // Two savers, one for each monitor's window.
  const std::string text = slurp(log);
  const std::string saved = "orbelane-saver --root\" in pid";
  std::size_t forks = 0;
  for (std::size_t at = text.find(saved); at != std::string::npos;
       at = text.find(saved, at + 1))
    ++forks;
  EXPECT_EQ(forks, 2u) << text;
  EXPECT_EQ(xscreensaver.command("-deactivate"), std::optional<int>(0));
}

} // namespace
