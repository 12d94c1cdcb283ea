// The pointer over orbelane-wallpaper: as a background a click over it
// reaches the layer surface below it, as it would a desktop shell's; as the
// idle screen (overlay) the click is its own, and reaches nothing hidden
// below it. layer_probe is the surface below, and clicks.
#include "tests/wallpaper_fixture.h"

namespace {

// The probe's plain colour, as screenshots show it.
constexpr std::uint32_t probeColour = 0x00c000;

class PointerOver : public Wallpaper {
protected:
  // The lines `word` the probe has printed.
  int count(const std::string &word) const {
    std::istringstream lines(slurp(probeOut.string()));
    int n = 0;
    for (std::string line; std::getline(lines, line);)
      n += line == word;
    return n;
  }
  int buttons() const { return count("button"); }

  // The probe's click, and how many buttons it had been told of once the
  // compositor had handled it; nothing if the click was not done in 10 s.
  std::optional<int> click() {
    const int before = count("clicked");
    probe->signal(SIGUSR1);
    if (!within(10s, [&] { return count("clicked") > before; }))
      return std::nullopt;
    return buttons();
  }

  // Waits up to `timeout` for `done`.
  template <class Done>
  static bool within(std::chrono::milliseconds timeout, Done done) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline)
        return false;
      std::this_thread::sleep_for(100ms);
    }
    return true;
  }

  // The probe on the background layer, shown, and its own click reaching
  // it while nothing is above it.
  void startProbe() {
    probe.emplace(std::vector<std::string>{ORBELANE_LAYER_PROBE_PATH},
                  sway->clientEnvironment(),
                  ChildIo{probeOut.string(), probeErr.string(), ""});
    ASSERT_TRUE(within(
        10s, [&] { return slurp(probeOut.string()).starts_with("shown\n"); }))
        << "the probe did not show in 10 s; it said: "
        << slurp(probeErr.string());
    ASSERT_EQ(click(), std::optional<int>(1))
        << "the probe's click did not reach the probe, with nothing above "
           "it; it said: "
        << slurp(probeErr.string());
  }

  // The wallpaper on `layer`, once it covers the probe.
  Child startCovering(const std::string &layer) {
    Child wallpaper = startWallpaper({"--layer", layer});
    bool covered = within(30s, [&] {
      const Picture p = screenshot();
      return perMille(p, probeColour) == 0 && blackPixels(p) == 0;
    });
    EXPECT_TRUE(covered) << "the wallpaper on the " << layer
                         << " layer did not cover the probe in 30 s; it said: "
                         << said() << keepShot();
    return wallpaper;
  }

  const fs::path probeOut = dir / "probe.out";
  const fs::path probeErr = dir / "probe.err";
  std::optional<Child> probe;
};

// On the bottom layer, as sway shows a second background-layer surface
// below the first; the background layer takes the same input region.
TEST_F(PointerOver, AsABackgroundAClickReachesTheSurfaceBelow) {
  startSway(small);
  ASSERT_NO_FATAL_FAILURE(startProbe());
  Child wallpaper = startCovering("bottom");
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(click(), std::optional<int>(2))
      << "a click over the wallpaper did not reach the surface below";
  EXPECT_TRUE(stop(wallpaper, SIGTERM));
}

TEST_F(PointerOver, AsTheIdleScreenAClickIsItsOwn) {
  startSway(small);
  ASSERT_NO_FATAL_FAILURE(startProbe());
  Child wallpaper = startCovering("overlay");
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(click(), std::optional<int>(1))
      << "a click over the idle screen reached the surface hidden below it";
  // The probe still hears the pointer once the idle screen is gone.
  EXPECT_TRUE(stop(wallpaper, SIGTERM));
  EXPECT_EQ(click(), std::optional<int>(2))
      << "the probe's click did not reach it after the idle screen ended";
}

} // namespace
