// orbelane-saver and the power source, with UPower on a system bus of the
// test's own: on battery it rests, using no processor time, and on mains it
// grows again from where it was, so that once its ticks are drawn it holds
// the still of them; started on battery it rests from the start, unless
// told to grow; and the bus gone is mains.
#include <gtest/gtest.h>

#include "tests/power_bus.h"
#include "tests/resting.h"
#include "tests/scratch.h"
#include "tests/still_of.h"
#include "tests/x_session.h"

namespace {

class SaverPower : public testing::Test {
protected:
  void SetUp() override {
    const std::string missing = missingForPowerBus();
    if (!missing.empty())
      GTEST_SKIP() << missing << " is not installed: this check needs it";
  }

  Child startSaver(const PowerBus &bus, std::vector<std::string> args) {
    args.insert(args.begin(),
                {ORBELANE_SAVER_PATH, "--window-id", std::to_string(window)});
    std::vector<std::string> env = programEnvironment(server);
    env.push_back(bus.variable());
    return Child(args, env, ChildIo{"", (dir / "stderr").string(), ""});
  }

  std::optional<Picture> look() { return capture(server.display(), window); }

  ScratchFolder scratch;
  const fs::path &dir = scratch.path();
  XServer server{800, 600};
  const Window window = makeWindow(server.display(), 640, 480);
};

TEST_F(SaverPower, RestsOnBatteryAndGoesOnFromWhereItWasOnMains) {
  PowerBus bus;
  // Enough ticks to outlast the flips' growing (about 20 s of them).
  const std::string ticks = "600";
  Child saver = startSaver(bus, {"--ticks", ticks, "--seed", "3"});
  const int passed =
      expectFollowsPower(bus, saver.pid(), [this] { return look(); });
  std::printf("%d of 6 flips held\n", passed);

  // Not a tick lost or drawn twice across the rests.
  Picture rested;
  ASSERT_TRUE(waitForRest(
      saver.pid(), [this] { return look().value_or(Picture{}); }, 120s, rested))
      << "the saver did not come to rest after its " << ticks << " ticks";
  const std::string png = (dir / "still.png").string();
  const MadeStill made =
      makeStill(png, {"--ticks", ticks, "--seed", "3", "--size", "640x480"});
  ASSERT_TRUE(made.picture) << made.failure;
  EXPECT_EQ(differing(rested, *made.picture), 0)
      << "the picture after the rests is not the still of " << ticks
      << " ticks";
  saver.signal(SIGTERM);
  EXPECT_EQ(saver.wait(10s), std::optional<int>(0));
  EXPECT_EQ(slurp((dir / "stderr").string()), "");
}

TEST_F(SaverPower, StartedOnBatteryRestsFromTheStartUnlessToldToGrow) {
  PowerBus bus(true);
  {
    Child saver = startSaver(bus, {});
    std::this_thread::sleep_for(1s);
    std::string why;
    EXPECT_TRUE(rests(
        saver.pid(), [this] { return look(); }, why))
        << why;
    const std::optional<Picture> shown = look();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->fraction(white), 1.0) << "a line was drawn on battery";
  }
  Child saver = startSaver(bus, {"--on-battery", "grow"});
  EXPECT_TRUE(grows(
      saver.pid(), [this] { return look(); }, 10s))
      << "--on-battery grow did not grow on battery";
  saver.signal(SIGTERM);
  EXPECT_EQ(saver.wait(10s), std::optional<int>(0));
  EXPECT_EQ(slurp((dir / "stderr").string()), "");
}

// GLib's shared system bus ends its process when the bus goes; the saver
// only takes that as mains.
TEST_F(SaverPower, TheBusGoneOnBatteryMeansMains) {
  PowerBus bus(true);
  Child saver = startSaver(bus, {});
  std::this_thread::sleep_for(1s);
  std::string why;
  ASSERT_TRUE(rests(
      saver.pid(), [this] { return look(); }, why))
      << why;
  bus.endBus();
  EXPECT_TRUE(grows(
      saver.pid(), [this] { return look(); }, 10s))
      << "not growing after the bus went; the saver "
      << (saver.running() ? "runs" : "ended");
  saver.signal(SIGTERM);
  EXPECT_EQ(saver.wait(10s), std::optional<int>(0));
  EXPECT_EQ(slurp((dir / "stderr").string()), "");
}

} // namespace
