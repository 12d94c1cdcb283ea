// orbelane-wallpaper on sway resting on battery and growing on from where
// it was on mains, as UPower's stand-in tells; started on battery and told to
// grow, growing.
#include "tests/wallpaper_fixture.h"

namespace {

// --- On battery: resting, and growing on from where it was on mains -------

class OnBattery : public Wallpaper {
protected:
  void SetUp() override {
    Wallpaper::SetUp();
    const std::string missing = missingForPowerBus();
    if (!IsSkipped() && !missing.empty())
      GTEST_SKIP() << missing << " is not installed: this check needs it";
  }
  const Look look = [this] { return sway->screenshot("HEADLESS-1"); };
};

TEST_F(OnBattery, RestsOnBatteryAndGoesOnFromWhereItWasOnMains) {
  PowerBus bus;
  startSway(small);
  // Enough ticks to outlast the flips' growing.
  const long many = 400;
  Child wallpaper =
      startWallpaper({"--ticks", std::to_string(many)}, {bus.variable()});
  const int passed = expectFollowsPower(bus, wallpaper.pid(), look);
  std::printf("%d of 6 flips held\n", passed);
  // Not a tick lost or drawn twice across the rests.
  EXPECT_TRUE(untilSame(stillOf(many, small), "HEADLESS-1"));
  EXPECT_TRUE(stop(wallpaper, SIGTERM));
}

TEST_F(OnBattery, StartedOnBatteryToldToGrowGrows) {
  PowerBus bus(true);
  startSway(small);
  Child wallpaper = startWallpaper({"--on-battery", "grow"}, {bus.variable()});
  EXPECT_TRUE(grows(wallpaper.pid(), look, 10s))
      << "--on-battery grow did not grow on battery";
  EXPECT_TRUE(stop(wallpaper, SIGTERM));
}

} // namespace
