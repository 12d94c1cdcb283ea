// orbelane-saver with --ticks, --look and --seed random: after its ticks the
// window holds what orbelane-still draws with the same seed, ticks, size and
// look, and the saver rests without using the processor.
#include <signal.h>
#include <unistd.h>

#include <regex>

#include "tests/resting.h"
#include "tests/still_of.h"
#include "tests/window_fixture.h"

namespace {

// The saver draws into a framebuffer object of the window's size, as the
// still tool does, and copies it onto the window: the same pixels exactly.
// (Drawn straight onto the window, Mesa keeps the buffer upside down from an
// off-screen one's, and a line exactly between pixel centres takes the
// neighbouring pixel: some pixels in ten thousand would differ.)

class Resting : public testing::Test {
protected:
  void startServer(int width, int height) { server.emplace(width, height); }
  Display *display() { return server->display(); }

  void run(std::vector<std::string> args) {
    args.insert(args.begin(), ORBELANE_SAVER_PATH);
    // Not the last run's lines while the new one starts.
    fs::remove(dir / "stderr");
    saver.emplace(args, programEnvironment(*server),
                  ChildIo{"", (dir / "stderr").string(), ""});
  }
  std::string errorText() const { return slurp((dir / "stderr").string()); }

  Picture picture(Window w) {
    auto p = capture(display(), w);
    return p ? *p : Picture{};
  }

  Picture restingPicture(Window w) {
    Picture rested;
    EXPECT_TRUE(waitForRest(
        saver->pid(), [&] { return picture(w); }, 120s, rested))
        << "the saver did not come to rest";
    return rested;
  }

  Picture still(const std::vector<std::string> &args, const std::string &tag) {
    return stillOf((dir / ("still-" + tag + ".png")).string(), args);
  }

  void expectMatches(const Picture &shown, const Picture &drawn,
                     const std::string &tag) {
    ASSERT_EQ(shown.width, drawn.width);
    ASSERT_EQ(shown.height, drawn.height);
    const long differ = differing(shown, drawn);
    std::printf("%s: %ld of %zu pixels differ from the still\n", tag.c_str(),
                differ, shown.pixels.size());
    if (differ) {
      shown.savePpm((dir / (tag + "-saver.ppm")).string());
      drawn.savePpm((dir / (tag + "-still.ppm")).string());
    }
    EXPECT_EQ(differ, 0) << differ << " of " << shown.pixels.size()
                         << " pixels differ";
    EXPECT_LT(shown.fraction(white), 0.99) << "lines were drawn";
  }

  // Processor time over five seconds at rest: under half a per cent of a
  // core is less than 2.5 clock ticks of 10 ms.
  void expectIdle() {
    const long hz = sysconf(_SC_CLK_TCK);
    const long before = cpuTicks(saver->pid());
    std::this_thread::sleep_for(5s);
    const long used = cpuTicks(saver->pid()) - before;
    EXPECT_LT(double(used) / double(hz) / 5.0, 0.005)
        << used << " clock ticks in 5 s";
  }

  void stop() {
    saver->signal(SIGTERM);
    EXPECT_EQ(saver->wait(10s), std::optional<int>(0));
  }

  ScratchFolder scratch; // outlives the programs that write into it
  const fs::path &dir = scratch.path();
  std::optional<XServer> server;
  std::optional<Child> saver;
};

TEST_F(Resting, GivenWindowHoldsTheStillOfItsTicksAtEachOfItsSizes) {
  startServer(1920, 1080);
  const Window w = makeWindow(display(), 1920, 1080);
  run({"--window-id", std::to_string(w), "--ticks", "150", "--seed", "5"});
  const Picture still1920 = still(
      {"--ticks", "150", "--seed", "5", "--size", "1920x1080"}, "1920x1080");
  expectMatches(restingPicture(w), still1920, "1920x1080");
  expectIdle();

  // A window over part of it, then gone: the uncovered part comes back
  // blank, and the resting saver shows its picture there again.
  const Window cover = makeWindow(display(), 800, 500, 300, 200);
  std::this_thread::sleep_for(500ms);
  XDestroyWindow(display(), cover);
  XSync(display(), False);
  expectMatches(restingPicture(w), still1920, "1920x1080 uncovered");

  XResizeWindow(display(), w, 1280, 720);
  XSync(display(), False);
  expectMatches(restingPicture(w),
                still({"--ticks", "150", "--seed", "5", "--size", "1280x720"},
                      "1280x720"),
                "1280x720");
  stop();
  EXPECT_EQ(errorText(), "");
}

TEST_F(Resting, LargeRootWithTheLookOfASmallScreen) {
  startServer(3840, 2160);
  run({"--root", "--ticks", "150", "--look", "1024x768"});
  const Picture shown = restingPicture(DefaultRootWindow(display()));
  const Picture looked = still(
      {"--ticks", "150", "--size", "3840x2160", "--look", "1024x768"}, "look");
  expectMatches(shown, looked, "look");
  // Without the look the same ticks draw other, one-pixel lines.
  const Picture fine = still({"--ticks", "150", "--size", "3840x2160"}, "fine");
  EXPECT_GT(differing(shown, fine), long(shown.pixels.size() / 100));
  expectIdle();
  stop();
}

TEST_F(Resting, RandomSeedIsNewEachRunAndDrawsAgainFromItsLine) {
  startServer(1024, 768);
  const std::regex line("orbelane-saver: seed ([0-9]+) \\(--seed \\1 draws it "
                        "again\\)\n");
  std::vector<std::string> seeds;
  std::vector<Picture> pictures;
  for (int run_ = 0; run_ < 2; ++run_) {
    const Window w = makeWindow(display(), 640, 480);
    run({"--window-id", std::to_string(w), "--ticks", "100", "--seed",
         "random"});
    const Picture shown = restingPicture(w);
    std::smatch found;
    const std::string text = errorText();
    ASSERT_TRUE(std::regex_match(text, found, line)) << text;
    seeds.push_back(found[1]);
    expectMatches(
        shown,
        still({"--ticks", "100", "--size", "640x480", "--seed", seeds.back()},
              seeds.back()),
        seeds.back());
    pictures.push_back(shown);
    stop();
    XDestroyWindow(display(), w);
  }
  EXPECT_NE(seeds[0], seeds[1]);
  EXPECT_GT(differing(pictures[0], pictures[1]), 1000);

  // The saver's own window shows its seed in its title.
  run({"--seed", "random", "--ticks", "5"});
  ASSERT_TRUE(waitUntil([&] { return !errorText().empty(); }, 10s));
  std::smatch found;
  const std::string text = errorText();
  ASSERT_TRUE(std::regex_match(text, found, line)) << text;
  EXPECT_TRUE(
      waitForWindow(display(), "Orbelane (seed " + found[1].str() + ")", 10s));
  stop();
}

} // namespace
