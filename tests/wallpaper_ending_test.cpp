// How orbelane-wallpaper on sway ends or goes on: 50 stop signals at random
// moments (ORBELANE_STOP_ROUNDS sets how many, for a long run by hand); the
// compositor killed; an output too large for GL left out while the others go
// on, and the end when none is left; a table of memory limits, each drawing
// or ending in one line, never crashing; 12 outputs under 16 descriptors;
// stop signals while sway is stopped.
#include "tests/wallpaper_fixture.h"

namespace {

// --- Stop signals at random moments ---------------------------------------

TEST_F(Wallpaper, StopSignalsAtRandomMoments) {
  startSway(small);
  const char *asked = std::getenv("ORBELANE_STOP_ROUNDS");
  const int rounds = asked ? std::max(1, std::atoi(asked)) : 50;
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("moments drawn from seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // From the first instants (connecting, making the context) to well into
  // the ticking.
  std::uniform_int_distribution<int> moment(0, 1499);
  const int signals[] = {SIGTERM, SIGINT, SIGHUP};
  for (int n = 1; n <= rounds; ++n) {
    Child wallpaper = startWallpaper({});
    // Counted from its first line: before it, no program could catch a
    // signal (it is still being loaded).
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!holdsTerm(wallpaper.pid()) && wallpaper.running() &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(100us);
    ASSERT_TRUE(holdsTerm(wallpaper.pid()))
        << "start " << n << " of " << rounds
        << ": the wallpaper did not hold back the "
        << "stop signals within 5 s of its start";
    const int ms = moment(random);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    const testing::AssertionResult stopped = stop(wallpaper, signals[n % 3]);
    EXPECT_TRUE(stopped) << "stop " << n << " of " << rounds << ", after " << ms
                         << " ms";
    if (!stopped)
      break;
  }
}

// --- Compositor killed ----------------------------------------------------

TEST_F(Wallpaper, CompositorKilledStatusOneAndOneLine) {
  startSway(small);
  Child wallpaper = startWallpaper({});
  std::this_thread::sleep_for(1500ms);
  sway->kill();
  EXPECT_TRUE(endsSaying(wallpaper, 1, "its compositor was killed"));
}

// --- Outputs it cannot draw on, limits, a compositor that stops -----------

TEST_F(Wallpaper, AnOutputTooLargeIsLeftOutTheOthersGoOnUntilNoneIsLeft) {
  startSway(small);
  const std::string tooLarge = "16385x100"; // beyond llvmpipe's 16384
  ASSERT_EQ(sway->addOutput(tooLarge), "HEADLESS-2");
  Child wallpaper = startWallpaper({"--ticks", std::to_string(ticks)});
  ASSERT_TRUE(untilSame(stillOf(ticks, small), "HEADLESS-1"))
      << "the output beside the one too large";
  EXPECT_EQ(lineCount(said()), 1) << said();
  EXPECT_NE(said().find(tooLarge), std::string::npos) << said();
  // Given a size that can be drawn, it has its picture.
  ASSERT_EQ(sway->message({"output", "HEADLESS-2", "resolution", other}).status,
            0);
  EXPECT_TRUE(untilSame(stillOf(ticks, other), "HEADLESS-2"))
      << "the output no longer too large";
  // One left out, then none left: a line each, and the end.
  for (const char *name : {"HEADLESS-1", "HEADLESS-2"})
    ASSERT_EQ(sway->message({"output", name, "resolution", tooLarge}).status,
              0);
  EXPECT_TRUE(
      endsSaying(wallpaper, 3, "no output was left that it could draw on"));
}

TEST_F(Wallpaper, UnderAMemoryLimitItDrawsOrEndsInOneLineNeverCrashes) {
  startSway("1920x1080");
  // From too little to start Mesa at all to enough for the canvas, and the
  // limits under which making the context crashed (Mesa's or GLib's own
  // code, 3 of 3 each) before the wallpaper refused them first.
  std::vector<int> limits{218, 220, 228, 244, 248};
  for (int megabytes = 160; megabytes <= 400; megabytes += 16)
    limits.push_back(megabytes);
  int ran = 0, ended = 0;
  for (const int megabytes : limits) {
    SCOPED_TRACE("ulimit -v of " + std::to_string(megabytes) + " MB");
    Child wallpaper = startWallpaper({"--ticks", "60"}, {},
                                     "-v " + std::to_string(megabytes * 1024));
    const std::optional<int> status = wallpaper.wait(4s);
    if (!status) {
      ++ran;
      EXPECT_TRUE(stop(wallpaper, SIGTERM));
      continue;
    }
    ++ended;
    EXPECT_EQ(*status, 1) << said();
    EXPECT_EQ(lineCount(said()), 1) << said();
    EXPECT_EQ(said().rfind("orbelane-wallpaper: ", 0), 0u) << said();
    EXPECT_NE(said().find("memory limit"), std::string::npos) << said();
  }
  EXPECT_GT(ran, 0) << "no limit of the table left room to draw";
  EXPECT_GT(ended, 0) << "no limit of the table was too small";
}

// Each output's buffers cost descriptors only while they are made: twelve
// outputs draw under a limit of 16, where the 6 it holds anyway (the
// standard three, its connection, stop signals) and a descriptor kept for
// each output would need 18. Under so low a limit the power source is not
// watched: GLib ends the process when it runs out.
TEST_F(Wallpaper, TwelveOutputsUnderSixteenDescriptors) {
  const std::string size = "320x240";
  startSway(size);
  for (int n = 2; n <= 12; ++n)
    ASSERT_EQ(sway->addOutput(size), "HEADLESS-" + std::to_string(n));
  {
    Child wallpaper =
        startWallpaper({"--ticks", std::to_string(ticks)}, {}, "-n 16");
    for (const char *name : {"HEADLESS-1", "HEADLESS-12"})
      EXPECT_TRUE(untilSame(stillOf(ticks, size), name));
    EXPECT_TRUE(stop(wallpaper, SIGTERM));
  }
  // Too few to connect and draw at all: one line.
  Child starved = startWallpaper({}, {}, "-n 6");
  EXPECT_TRUE(endsSaying(starved, 1, "its start with 6 descriptors"));
}

TEST_F(Wallpaper, StopSignalsWhileSwayIsStopped) {
  startSway(small);
  // Sway stopped at a moment of the wallpaper's start-up (connecting, the
  // GL context, the first canvas) or later, then the wallpaper stopped.
  struct GoOn {
    pid_t pid;
    ~GoOn() { ::kill(pid, SIGCONT); }
  } goOn{sway->pid()};
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("moments drawn from seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> moment(0, 600);
  const int signals[] = {SIGTERM, SIGINT, SIGHUP};
  constexpr int rounds = 12;
  for (int n = 1; n <= rounds; ++n) {
    Child wallpaper = startWallpaper({});
    const int ms = moment(random);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    ::kill(sway->pid(), SIGSTOP);
    std::this_thread::sleep_for(100ms);
    const testing::AssertionResult stopped = stop(wallpaper, signals[n % 3]);
    ::kill(sway->pid(), SIGCONT);
    EXPECT_TRUE(stopped) << "round " << n << " of " << rounds
                         << ", sway stopped " << ms << " ms after the start";
    if (!stopped)
      break;
  }
}

} // namespace
