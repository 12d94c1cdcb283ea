// orbelane-wallpaper on compositors besides the sway of wallpaper_*_test.cpp:
// Phosh's phoc (headless, pixman; grim's screenshots) and KDE's KWin
// (`kwin_wayland --virtual`, in a D-Bus session of its own; screenshots
// through its ScreenShot2 interface), each run as an ordinary user in a
// runtime folder of its own (tests/compositor_sessions.h); and sway again
// for the layers. Screenshots are compared pixel for pixel with
// orbelane-still's pictures. It checks: on phoc and KWin, 10 runs of start,
// the still of N ticks on the bottom layer, SIGTERM; on sway, phoc and KWin,
// the layers in their order (a picture on the background layer started
// after one on the bottom layer stays below it, as one on the bottom layer
// does below the overlay, shows when the one above it ends, and is covered
// by it started again); on KWin, two outputs each the still, and one turned
// off and on again (tests/kwin_outputs.cpp) while the picture grows and at
// rest, each time the still again. A test whose compositor is not installed
// is skipped, saying which program is missing.
#include <gtest/gtest.h>
#include <signal.h>

#include <iostream>
#include <map>
#include <memory>
#include <thread>

#include "tests/compositor_sessions.h"
#include "tests/same_screenshot.h"
#include "tests/scratch.h"
#include "tests/still_of.h"

namespace {

constexpr long ticks = 40;
const std::string size = "800x600";

#define NEED_PROGRAMS(...)                                                     \
  do {                                                                         \
    const std::string missing = missingProgram({__VA_ARGS__});                 \
    if (!missing.empty())                                                      \
      GTEST_SKIP() << missing << " is not installed: this check needs it";     \
  } while (0)

class OnCompositor : public testing::Test {
protected:
  // The still of `n` ticks at `size` from `seed`, made once.
  const Picture &stillOf(long n, std::uint32_t seed = 1) {
    const std::string name =
        "still-" + std::to_string(n) + "-" + std::to_string(seed) + ".png";
    auto found = stills.find(name);
    if (found != stills.end())
      return found->second;
    MadeStill made = makeStill((dir / name).string(),
                               {"--ticks", std::to_string(n), "--size", size,
                                "--seed", std::to_string(seed)});
    if (!made.picture)
      throw std::runtime_error(made.failure);
    return stills.emplace(name, std::move(*made.picture)).first->second;
  }

  // The wallpaper with these options on the compositor; what it says goes
  // to a file of its own, `said(n)` for the n-th started.
  Child startWallpaper(std::vector<std::string> args) {
    args.insert(args.begin(), ORBELANE_WALLPAPER_PATH);
    const fs::path err =
        dir / ("wallpaper-" + std::to_string(++started) + ".err");
    std::error_code ignored;
    fs::remove(err, ignored);
    return Child(args, desktop->clientEnvironment(),
                 ChildIo{"", err.string(), ""});
  }
  std::string said(int n) const {
    return slurp((dir / ("wallpaper-" + std::to_string(n) + ".err")).string());
  }

  // Ended by SIGTERM within 10 s, with status 0 and nothing said.
  testing::AssertionResult stop(Child &wallpaper, int n) {
    wallpaper.signal(SIGTERM);
    const std::optional<int> status = wallpaper.wait(10s);
    if (!status)
      return testing::AssertionFailure()
             << "the wallpaper had not ended 10 s after SIGTERM";
    if (*status != 0 || !said(n).empty())
      return testing::AssertionFailure()
             << "status " << *status << " after SIGTERM; it said: " << said(n);
    return testing::AssertionSuccess();
  }

  testing::AssertionResult untilSame(const Picture &still,
                                     const std::string &output) {
    return untilScreenshotIs(*desktop, output, still, 30s, shot);
  }
  std::string keepShot() { return keptShot(shot); }

  // `runs` times: the wallpaper started, the still of `ticks` ticks on
  // `output`, SIGTERM.
  void runsOfStartTheStillAndSigterm(const std::string &output, int runs) {
    const Picture &still = stillOf(ticks);
    for (int run = 1; run <= runs; ++run) {
      Child wallpaper = startWallpaper({"--ticks", std::to_string(ticks)});
      const testing::AssertionResult same = untilSame(still, output);
      const testing::AssertionResult stopped = stop(wallpaper, started);
      EXPECT_TRUE(same) << "run " << run << " of " << runs;
      EXPECT_TRUE(stopped) << "run " << run << " of " << runs;
      if (!same || !stopped)
        break;
    }
  }

  // Each layer over the one below it, a picture of its own seed on each:
  // the upper started first, the lower after it drawn below it, and shown
  // when the upper ends; the upper started again, over it.
  void layersInOrder(const std::string &output) {
    struct Pair {
      const char *lower, *upper;
    };
    for (const Pair &pair :
         {Pair{"background", "bottom"}, Pair{"bottom", "overlay"}}) {
      SCOPED_TRACE(std::string("--layer ") + pair.upper + " over --layer " +
                   pair.lower);
      Child upper = startWallpaper(
          {"--layer", pair.upper, "--seed", "3", "--ticks", "40"});
      const int upperN = started;
      ASSERT_TRUE(untilSame(stillOf(ticks, 3), output))
          << "the upper picture alone";
      Child lower = startWallpaper(
          {"--layer", pair.lower, "--seed", "2", "--ticks", "40"});
      const int lowerN = started;
      // Its 40 ticks take about 1.2 s; given 3 s more, it has drawn them.
      const auto deadline = std::chrono::steady_clock::now() + 5s;
      while (!holdsTerm(lower.pid()) && lower.running() &&
             std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
      std::this_thread::sleep_for(4s);
      EXPECT_TRUE(lower.running())
          << "the lower wallpaper ended: " << said(lowerN);
      std::string why;
      const std::optional<Picture> both = desktop->screenshot(output, &why);
      ASSERT_TRUE(both) << why;
      EXPECT_TRUE(both->pixels == stillOf(ticks, 3).pixels)
          << "the lower picture, started later, is not below the upper";
      EXPECT_TRUE(stop(upper, upperN));
      EXPECT_TRUE(untilSame(stillOf(ticks, 2), output))
          << "the lower picture, the upper gone";
      // And started after the lower, over it: a compositor that puts the
      // later surface of a layer below passes the check before.
      Child again = startWallpaper(
          {"--layer", pair.upper, "--seed", "3", "--ticks", "40"});
      EXPECT_TRUE(untilSame(stillOf(ticks, 3), output))
          << "the upper picture, started later, over the lower";
      EXPECT_TRUE(stop(again, started));
      EXPECT_TRUE(stop(lower, lowerN));
    }
  }

  void TearDown() override {
    if (HasFailure() && desktop)
      std::cerr << "the compositor's last lines:\n"
                << desktop->logTail(8) << "\n";
  }

  ScratchFolder scratch;
  const fs::path dir = scratch.path();
  std::map<std::string, Picture> stills;
  std::unique_ptr<Compositor> desktop;
  int started = 0;
  Picture shot;
};

// --- sway ------------------------------------------------------------------

// The wallpaper tests' sway (tests/sway_session.h), here for the layers'
// order.
TEST_F(OnCompositor, SwayLayersInOrder) {
  NEED_PROGRAMS("sway", "swaymsg", "grim");
  desktop = std::make_unique<SwaySession>(dir, size);
  layersInOrder("HEADLESS-1");
}

// --- phoc ------------------------------------------------------------------

TEST_F(OnCompositor, PhocTenRunsOfStartTheStillAndSigterm) {
  NEED_PROGRAMS("phoc", "grim");
  desktop = std::make_unique<PhocSession>(dir, size);
  runsOfStartTheStillAndSigterm("HEADLESS-1", 10);
}

TEST_F(OnCompositor, PhocLayersInOrder) {
  NEED_PROGRAMS("phoc", "grim");
  desktop = std::make_unique<PhocSession>(dir, size);
  layersInOrder("HEADLESS-1");
}

// --- KWin ------------------------------------------------------------------

#define NEED_KWIN() NEED_PROGRAMS("kwin_wayland", "dbus-run-session")

TEST_F(OnCompositor, KwinTenRunsOfStartTheStillAndSigterm) {
  NEED_KWIN();
  desktop = std::make_unique<KwinSession>(dir, 800, 600);
  runsOfStartTheStillAndSigterm("Virtual-0", 10);
}

TEST_F(OnCompositor, KwinLayersInOrder) {
  NEED_KWIN();
  desktop = std::make_unique<KwinSession>(dir, 800, 600);
  layersInOrder("Virtual-0");
}

TEST_F(OnCompositor, KwinTwoOutputsEachTheStill) {
  NEED_KWIN();
  desktop = std::make_unique<KwinSession>(dir, 800, 600, 2);
  Child wallpaper = startWallpaper({"--ticks", std::to_string(ticks)});
  EXPECT_TRUE(untilSame(stillOf(ticks), "Virtual-0"));
  EXPECT_TRUE(untilSame(stillOf(ticks), "Virtual-1"));
  EXPECT_TRUE(stop(wallpaper, started));
}

// Turned off and on again by KWin's output management, as its display
// settings do: while the picture grows, and at rest; each time it comes
// back with the picture of its size, the other output going on.
TEST_F(OnCompositor, KwinAnOutputTurnedOffAndOnGetsThePictureAgain) {
  NEED_KWIN();
  if (std::string(ORBELANE_KWIN_OUTPUTS_PATH).empty())
    GTEST_SKIP() << "kwin_outputs was not built (plasma-wayland-protocols "
                    "is not installed): this check needs it";
  desktop = std::make_unique<KwinSession>(dir, 800, 600, 2);
  const auto turn = [this](const std::string &how) {
    const CommandResult r =
        runCommand({ORBELANE_KWIN_OUTPUTS_PATH, "Virtual-1", how}, dir, 20s,
                   desktop->clientEnvironment());
    return r.status == 0 ? testing::AssertionSuccess()
                         : testing::AssertionFailure()
                               << "kwin_outputs Virtual-1 " << how
                               << ": status " << r.status << ": " << r.err;
  };
  // About 6 s of growing: turned off and on within it.
  constexpr long grown = 200;
  Child wallpaper = startWallpaper({"--ticks", std::to_string(grown)});
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!holdsTerm(wallpaper.pid()) && wallpaper.running() &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(turn("off"));
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(turn("on"));
  EXPECT_TRUE(untilSame(stillOf(grown), "Virtual-1"))
      << "turned off and on while growing";
  EXPECT_TRUE(untilSame(stillOf(grown), "Virtual-0"));
  ASSERT_TRUE(turn("off"));
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(turn("on"));
  EXPECT_TRUE(untilSame(stillOf(grown), "Virtual-1"))
      << "turned off and on at rest";
  EXPECT_TRUE(wallpaper.running()) << "it ended: " << said(started);
  EXPECT_TRUE(stop(wallpaper, started));
}

} // namespace
