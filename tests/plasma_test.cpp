// The Plasma wallpaper in a headless Plasma desktop (tests/plasma_session.h):
// KWin with two virtual outputs, plasmashell with the wallpaper installed
// under a prefix of the test's, chosen on each desktop by a desktop script.
// Screenshots (KWin's ScreenShot2) are compared pixel for pixel with
// orbelane-still's pictures. It checks: each screen its own seed's still
// at its ticks, again for each change of the seeds (the pictures start
// again), and at rest, with plasmashell using next to no processor time; a
// file in ~/Desktop shown as its icon over the picture; the same pictures
// back after plasmashell is started again; settings taken, refused and
// drawn; rest on battery. Skipped, saying what is
// missing, where Plasma is not installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <thread>

#include "tests/plasma_session.h"
#include "tests/power_bus.h"
#include "tests/resting.h"
#include "tests/same_screenshot.h"
#include "tests/scratch.h"
#include "tests/still_of.h"

namespace {

constexpr long ticks = 120;
constexpr int width = 1024, height = 768;
const char *const outputs[] = {"Virtual-0", "Virtual-1"};

#define NEED_PLASMA()                                                          \
  do {                                                                         \
    const std::string missing = PlasmaSession::missingPart();                  \
    if (!missing.empty())                                                      \
      GTEST_SKIP() << missing << " is not installed: this check needs it";     \
  } while (0)

class OnPlasma : public testing::Test {
protected:
  // The still of `seed` at the test's size and ticks, with `look` ("WxH")
  // if one is given.
  const Picture &stillOf(std::uint32_t seed, const std::string &look = "") {
    const std::string name = std::to_string(seed) + look;
    auto found = stills.find(name);
    if (found != stills.end())
      return found->second;
    std::vector<std::string> args{
        "--size",  std::to_string(width) + "x" + std::to_string(height),
        "--seed",  std::to_string(seed),
        "--ticks", std::to_string(ticks)};
    if (!look.empty())
      args.insert(args.end(), {"--look", look});
    MadeStill made = makeStill(dir / ("still-" + name + ".png"), args);
    if (!made.picture)
      throw std::runtime_error(made.failure);
    return stills.emplace(name, std::move(*made.picture)).first->second;
  }

  // The wallpaper chosen on every desktop, screen 0 drawing `first` and
  // screen 1 `second`, for `ticks` ticks.
  testing::AssertionResult choose(std::uint32_t first, std::uint32_t second,
                                  const std::string &more = "") {
    const std::string script =
        "desktops().forEach(function (d) {"
        "  d.wallpaperPlugin = 'org.orbelane.wallpaper';"
        "  d.currentConfigGroup = ['Wallpaper', 'org.orbelane.wallpaper',"
        "                          'General'];"
        "  d.writeConfig('Seed', d.screen == 0 ? " +
        std::to_string(first) + " : " + std::to_string(second) +
        ");"
        "  d.writeConfig('Ticks', " +
        std::to_string(ticks) + ");" + more + "});";
    std::string why;
    if (!plasma->evaluate(script, &why))
      return testing::AssertionFailure() << "the script failed: " << why;
    return testing::AssertionSuccess();
  }

  testing::AssertionResult untilSame(const Picture &want,
                                     const std::string &output) {
    return untilScreenshotIs(plasma->kwin(), output, want, 60s, shot);
  }
  std::string keepShot() { return keptShot(shot); }

  // Both screens their stills, screen 0 of `first` and screen 1 of
  // `second`.
  testing::AssertionResult bothStills(std::uint32_t first,
                                      std::uint32_t second) {
    const std::uint32_t seeds[] = {first, second};
    for (int i = 0; i < 2; ++i)
      if (testing::AssertionResult same =
              untilSame(stillOf(seeds[i]), outputs[i]);
          !same)
        return same << " (seed " << seeds[i] << ")";
    return testing::AssertionSuccess();
  }

  void TearDown() override {
    if (HasFailure() && plasma)
      std::cerr << "plasmashell's last lines:\n"
                << plasma->shellLogTail(12) << "\n";
  }

  ScratchFolder scratch;
  const fs::path dir = scratch.path();
  std::map<std::string, Picture> stills;
  std::unique_ptr<PlasmaSession> plasma;
  Picture shot;
};

// Seeds 7 and 11, then swapped, four times over: each change starts both
// pictures again and each grows to its still. Then at rest: the same
// pictures two seconds apart, and plasmashell under 2 % of a core.
TEST_F(OnPlasma, EachScreenItsSeedsStillAgainForEachChangeThenRests) {
  NEED_PLASMA();
  plasma = std::make_unique<PlasmaSession>(dir, width, height, 2);
  constexpr int rounds = 4;
  int same = 0;
  for (int round = 0; round < rounds; ++round) {
    const std::uint32_t first = round % 2 == 0 ? 7 : 11;
    const std::uint32_t second = round % 2 == 0 ? 11 : 7;
    ASSERT_TRUE(choose(first, second)) << "round " << round + 1;
    const testing::AssertionResult both = bothStills(first, second);
    EXPECT_TRUE(both) << "round " << round + 1 << " of " << rounds;
    if (!both)
      break;
    same += 2;
  }
  EXPECT_EQ(same, 2 * rounds) << "outputs equal to their still";
  std::cout << same << " of " << 2 * rounds
            << " outputs equal to their still (0 pixels differ)\n";

  // At rest: nothing drawn, and next to nothing used.
  const long hz = sysconf(_SC_CLK_TCK);
  const long before = cpuTicks(plasma->shellPid());
  std::this_thread::sleep_for(10s);
  const long used = cpuTicks(plasma->shellPid()) - before;
  EXPECT_LT(used * 100, 2 * 10 * hz)
      << "plasmashell used " << used << " of " << 10 * hz
      << " clock ticks in 10 s at rest";
  for (int i = 0; i < 2; ++i) {
    std::string why;
    const std::optional<Picture> resting =
        plasma->kwin().screenshot(outputs[i], &why);
    ASSERT_TRUE(resting) << why;
    EXPECT_EQ(differing(*resting, stillOf(i == 0 ? 11 : 7)), 0)
        << outputs[i] << " at rest";
  }
}

// A file in ~/Desktop is shown as its icon over the picture, at the
// desktop's top left, and the picture is untouched everywhere else; after
// plasmashell starts again, the same picture and icon come back.
TEST_F(OnPlasma, ADesktopIconOverThePictureAndBackAfterARestart) {
  NEED_PLASMA();
  plasma = std::make_unique<PlasmaSession>(dir, width, height, 2);
  ASSERT_TRUE(choose(7, 11));
  ASSERT_TRUE(bothStills(7, 11)) << "before the icon";

  { std::ofstream(plasma->desktopFolder() / "notes.txt") << "notes\n"; }
  // The icon's corner of the desktop, left out of the comparison.
  constexpr int corner = 160;
  const auto withIcon = [&](const char *when) -> testing::AssertionResult {
    const Picture &still = stillOf(7);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    std::string last = "no screenshot";
    while (std::chrono::steady_clock::now() < deadline) {
      std::string why;
      const std::optional<Picture> taken =
          plasma->kwin().screenshot(outputs[0], &why);
      if (!taken) {
        last = why;
      } else if (taken->width != width || taken->height != height) {
        last = "a screenshot of another size";
      } else {
        long inCorner = 0, outside = 0;
        for (int y = 0; y < height; ++y)
          for (int x = 0; x < width; ++x) {
            const std::size_t i = std::size_t(y) * width + x;
            if (taken->pixels[i] == still.pixels[i])
              continue;
            (x < corner && y < corner ? inCorner : outside) += 1;
          }
        // An icon and its name are some thousands of pixels.
        if (inCorner > 1000 && outside == 0)
          return testing::AssertionSuccess();
        last = std::to_string(inCorner) + " pixels differ in the corner, " +
               std::to_string(outside) + " outside it";
        shot = *taken;
      }
      std::this_thread::sleep_for(300ms);
    }
    return testing::AssertionFailure()
           << when << ": no icon over the picture in 30 s; the last: " << last
           << keepShot();
  };
  EXPECT_TRUE(withIcon("the file put in ~/Desktop"));

  plasma->restartShell();
  EXPECT_TRUE(untilSame(stillOf(11), outputs[1]))
      << "screen 1 after plasmashell started again";
  EXPECT_TRUE(withIcon("after plasmashell started again"));
}

// Settings written by a desktop script, as Plasma's dialog writes them:
// a look gives the still of that look; a seed out of range is refused
// with one line in plasmashell's log and the picture goes on as it was; a
// drawn seed is kept in DrawnSeed, and the picture is that seed's.
TEST_F(OnPlasma, SettingsTakenRefusedAndDrawn) {
  NEED_PLASMA();
  plasma = std::make_unique<PlasmaSession>(dir, width, height, 2);
  ASSERT_TRUE(choose(7, 11, "d.writeConfig('Look', '512x384');"));
  EXPECT_TRUE(untilSame(stillOf(7, "512x384"), outputs[0]))
      << "the look of 512x384";

  ASSERT_TRUE(choose(7, 11, "d.writeConfig('Look', '');"));
  ASSERT_TRUE(bothStills(7, 11));
  ASSERT_TRUE(choose(0, 2147483648, ""));
  const std::string refusal = "orbelane-plasma: a seed is a whole number from "
                              "1 to 2147483647, not \"0\": the picture goes "
                              "on as it was";
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (slurp(plasma->shellLogPath()).find(refusal) == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(200ms);
  EXPECT_NE(slurp(plasma->shellLogPath()).find(refusal), std::string::npos)
      << "no line refusing seed 0 in plasmashell's log within 20 s";
  // Two seconds on, the pictures are still those of 7 and 11 at rest.
  std::this_thread::sleep_for(2s);
  for (int i = 0; i < 2; ++i) {
    std::string why;
    const std::optional<Picture> kept =
        plasma->kwin().screenshot(outputs[i], &why);
    ASSERT_TRUE(kept) << why;
    EXPECT_EQ(differing(*kept, stillOf(i == 0 ? 7 : 11)), 0)
        << outputs[i] << " after a seed out of range";
  }

  ASSERT_TRUE(choose(7, 11, "d.writeConfig('RandomSeed', true);"));
  // The seed drawn on screen 0, as the settings page would show it.
  std::string drawn, why;
  const auto drawnBy = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < drawnBy) {
    const std::optional<std::string> said = plasma->evaluate(
        "var d = desktops().filter(function (d) { return d.screen == 0; })[0];"
        "d.currentConfigGroup = ['Wallpaper', 'org.orbelane.wallpaper',"
        "                        'General'];"
        "print(d.readConfig('DrawnSeed'));",
        &why);
    if (said) {
      // gdbus shows the text printed as ('N',).
      const std::size_t open = said->find('\''),
                        close = said->find('\'', open + 1);
      if (open != std::string::npos && close != std::string::npos)
        drawn = said->substr(open + 1, close - open - 1);
    }
    if (!drawn.empty() && drawn != "0")
      break;
    std::this_thread::sleep_for(300ms);
  }
  ASSERT_FALSE(drawn.empty() || drawn == "0")
      << "no seed drawn in 20 s (" << why << ")";
  EXPECT_TRUE(untilSame(stillOf(std::uint32_t(std::stoul(drawn))), outputs[0]))
      << "the picture of the drawn seed " << drawn;
}

// On battery the picture rests, plasmashell using no processor time for
// it, and on mains it grows again, as the saver's and the layer-shell
// wallpaper's do (UPower's stand-in on a system bus of the test's).
TEST_F(OnPlasma, RestsOnBatteryAndGrowsOnMains) {
  NEED_PLASMA();
  const std::string missing = missingForPowerBus();
  if (!missing.empty())
    GTEST_SKIP() << missing << " is not installed: this check needs it";
  PowerBus bus;
  plasma = std::make_unique<PlasmaSession>(dir, width, height, 1,
                                           PlasmaSession::Panels::removed,
                                           std::vector{bus.variable()});
  // Growing for as long as it is shown.
  ASSERT_TRUE(choose(7, 7, "d.writeConfig('Ticks', 0);"));
  const Look look = [&]() -> std::optional<Picture> {
    return plasma->kwin().screenshot(outputs[0], nullptr);
  };
  const int passed = expectFollowsPower(bus, plasma->shellPid(), look);
  std::cout << passed << " of 6 flips held\n";
  EXPECT_EQ(passed, 6);
}

// Where Qt Quick draws without OpenGL, one line in plasmashell's log, a
// white wallpaper, and plasmashell goes on.
TEST_F(OnPlasma, WithoutOpenGLOneLineAndWhite) {
  NEED_PLASMA();
  plasma = std::make_unique<PlasmaSession>(
      dir, width, height, 1, PlasmaSession::Panels::removed,
      std::vector<std::string>{"QT_QUICK_BACKEND=software"});
  ASSERT_TRUE(choose(7, 7));
  const std::string line = "orbelane-plasma: no OpenGL context to draw in";
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  bool allWhite = false, said = false;
  while (!(allWhite && said) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(300ms);
    said = slurp(plasma->shellLogPath()).find(line) != std::string::npos;
    const std::optional<Picture> shot =
        plasma->kwin().screenshot(outputs[0], nullptr);
    allWhite = shot && shot->fraction(white) == 1.0;
  }
  EXPECT_TRUE(said) << "no line \"" << line << "\" within 30 s";
  EXPECT_TRUE(allWhite) << "the wallpaper is not all white within 30 s";
  const std::string log = slurp(plasma->shellLogPath());
  std::size_t lines = 0;
  for (std::size_t at = log.find(line); at != std::string::npos;
       at = log.find(line, at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u) << "the line said more than once";
  EXPECT_TRUE(processRunning(plasma->shellPid())) << "plasmashell ended";
}

// A screen wider than a framebuffer can be: one line in plasmashell's log,
// and plasmashell goes on. (Its white is not looked at: at that width
// KWin shows none of plasmashell's window, whose own buffer is as wide.)
TEST_F(OnPlasma, AFramebufferRefusedOneLine) {
  NEED_PLASMA();
  plasma = std::make_unique<PlasmaSession>(dir, 16400, 64, 1,
                                           PlasmaSession::Panels::kept);
  ASSERT_TRUE(choose(7, 7));
  const std::string line =
      "orbelane-plasma: cannot make a framebuffer of 16400x64: the wallpaper "
      "is left white";
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (slurp(plasma->shellLogPath()).find(line) == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(300ms);
  EXPECT_NE(slurp(plasma->shellLogPath()).find(line), std::string::npos)
      << "no line \"" << line << "\" within 30 s";
  // Two seconds more, and it is still running.
  std::this_thread::sleep_for(2s);
  EXPECT_TRUE(processRunning(plasma->shellPid())) << "plasmashell ended";
}

} // namespace
