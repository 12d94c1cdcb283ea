// orbelane-wallpaper as sway's outputs come, go and change: two outputs of
// different sizes, an output added at rest, one removed, one resized at rest
// and while growing (the same size kept; a new size, and an output added,
// growing on to the still of its size, never black); the others growing on
// while a canvas catches up with a long picture; 300 sizes at rest leaving
// the resident memory where it was.
#include "tests/wallpaper_fixture.h"

// Screenshots of `output` until one equals `still`, for 30 s at most: at
// least one of that size before it still growing (so the change came while
// it grew), and none with a black pixel. A new output shows the
// compositor's black until its surface's first buffer; its screenshots
// count from the first with white in it.
testing::AssertionResult Wallpaper::grewIntoTheStill(const Picture &still,
                                                     const std::string &output,
                                                     bool added) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  bool same = false, grew = false, shown = !added;
  long black = 0;
  std::string last = "no screenshot";
  while (!same && std::chrono::steady_clock::now() < deadline) {
    shot = screenshot(output);
    shown = shown || shot.fraction(white) > 0;
    if (shown)
      black = std::max(black, blackPixels(shot));
    const long differ = differing(shot, still);
    same = differ == 0;
    grew = grew || (!same && sizeOf(shot) == sizeOf(still));
    last = sizeOf(shot) != sizeOf(still)
               ? "sizes differ: " + sizeOf(shot) + ", " + sizeOf(still)
               : std::to_string(differ) + " pixels differ";
    if (!same)
      std::this_thread::sleep_for(100ms);
  }
  if (black > 0)
    return testing::AssertionFailure()
           << black << " black pixels on " << output << keepShot();
  if (!same)
    return testing::AssertionFailure()
           << output << " not the still of " << sizeOf(still)
           << " in 30 s; the last: " << last << keepShot();
  if (!grew)
    return testing::AssertionFailure()
           << output << " had come to rest before it showed a picture of "
           << sizeOf(still) << ": the change did not come while it grew";
  return testing::AssertionSuccess();
}

namespace {

// --- Outputs: two of different sizes, one added later, one resized --------

TEST_F(Wallpaper, TwoOutputsEachTheStillOfItsSize) {
  startSway(small);
  ASSERT_EQ(sway->addOutput(other), "HEADLESS-2");
  Child wallpaper = startWallpaper({"--ticks", std::to_string(ticks)});
  EXPECT_TRUE(untilSame(stillOf(ticks, small), "HEADLESS-1"));
  EXPECT_TRUE(untilSame(stillOf(ticks, other), "HEADLESS-2"));
  EXPECT_TRUE(stop(wallpaper, SIGTERM));
}

TEST_F(Wallpaper, AnOutputAddedAtRestShowsTheWholePicture) {
  startSway(small);
  ASSERT_EQ(sway->addOutput(other), "HEADLESS-2");
  Child wallpaper = startWallpaper({"--ticks", std::to_string(ticks)});
  ASSERT_TRUE(untilSame(stillOf(ticks, small), "HEADLESS-1"))
      << "the picture of " << ticks << " ticks, which it rests on";
  ASSERT_EQ(sway->addOutput(third), "HEADLESS-3");
  EXPECT_TRUE(untilSame(stillOf(ticks, third), "HEADLESS-3"))
      << "the output added at rest";
  EXPECT_TRUE(stop(wallpaper, SIGINT));
}

TEST_F(Wallpaper, AnOutputGoneTheWallpaperGoesOn) {
  startSway(small);
  ASSERT_EQ(sway->addOutput(other), "HEADLESS-2");
  ASSERT_EQ(sway->addOutput(third), "HEADLESS-3");
  Child wallpaper = startWallpaper({"--ticks", std::to_string(ticks)});
  ASSERT_TRUE(untilSame(stillOf(ticks, third), "HEADLESS-3"));
  if (sway->message({"output", "HEADLESS-3", "unplug"}).status != 0) {
    ASSERT_EQ(sway->message({"output", "HEADLESS-3", "disable"}).status, 0)
        << "swaymsg output HEADLESS-3 disable";
  }
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(wallpaper.running())
      << "the wallpaper ended when an output went, status "
      << wallpaper.wait(0ms).value_or(-1) << ": " << said();
  EXPECT_TRUE(untilSame(stillOf(ticks, small), "HEADLESS-1"))
      << "the output left after another went";
  EXPECT_TRUE(stop(wallpaper, SIGINT));
}

TEST_F(Wallpaper, AnOutputResizedAtRestShowsTheStillOfItsNewSize) {
  startSway(small);
  ASSERT_EQ(sway->addOutput(other), "HEADLESS-2");
  Child wallpaper = startWallpaper({"--ticks", std::to_string(ticks)});
  ASSERT_TRUE(untilSame(stillOf(ticks, other), "HEADLESS-2"))
      << "the picture of " << ticks << " ticks, which it rests on";
  ASSERT_EQ(
      sway->message({"output", "HEADLESS-2", "resolution", "560x420"}).status,
      0);
  EXPECT_TRUE(untilSame(stillOf(ticks, "560x420"), "HEADLESS-2"))
      << "the output resized at rest";
  EXPECT_TRUE(stop(wallpaper, SIGINT));
}

// At rest each new size plays the picture again on a canvas of that size;
// what that takes is given back, so a compositor that changes the size
// again and again does not make the wallpaper grow.
TEST_F(Wallpaper, ThreeHundredSizesAtRestLeaveItsMemoryWhereItWas) {
  startSway(small);
  Child wallpaper = startWallpaper({"--ticks", std::to_string(ticks)});
  ASSERT_TRUE(untilSame(stillOf(ticks, small), "HEADLESS-1"))
      << "the picture of " << ticks << " ticks, which it rests on";
  const long first = residentKb(wallpaper.pid());
  ASSERT_GT(first, 0) << "no VmRSS in /proc/" << wallpaper.pid() << "/status";
  std::string figures = std::to_string(first);
  constexpr int changes = 300;
  for (int n = 1; n <= changes; ++n) {
    const std::string &size = n % 2 ? other : small;
    ASSERT_EQ(
        sway->message({"output", "HEADLESS-1", "resolution", size}).status, 0)
        << "swaymsg output HEADLESS-1 resolution " << size;
    // Each size shown in full before the next, so each is replayed.
    ASSERT_TRUE(untilSame(stillOf(ticks, size), "HEADLESS-1", {}, 20ms))
        << "size " << n << " of " << changes << ", " << size;
    if (n % 50 == 0)
      figures += " " + std::to_string(residentKb(wallpaper.pid()));
  }
  const long last = residentKb(wallpaper.pid());
  RecordProperty("resident_kb", figures);
  std::cout << "resident kB at rest, then every 50 sizes: " << figures << "\n";
  EXPECT_LE(last, first + first / 10)
      << "resident " << last << " kB after " << changes << " sizes, " << first
      << " kB after the first rest (every 50: " << figures << ")";
  EXPECT_TRUE(stop(wallpaper, SIGTERM));
}

// While growing: the same size again keeps the picture.
TEST_F(Wallpaper, WhileGrowingTheSameSizeAgainKeepsThePicture) {
  startSway(small);
  Child wallpaper = startWallpaper({});
  std::this_thread::sleep_for(3s);
  const Picture a = screenshot("HEADLESS-1");
  ASSERT_EQ(sway->message({"output", "HEADLESS-1", "resolution", small}).status,
            0);
  std::this_thread::sleep_for(500ms);
  const Picture b = screenshot("HEADLESS-1");
  EXPECT_EQ(sizeOf(b), small);
  EXPECT_EQ(blackPixels(b), 0);
  EXPECT_GE(b.darkness(), a.darkness())
      << "the picture was not kept: darkness " << b.darkness() << " after "
      << a.darkness();
  EXPECT_TRUE(stop(wallpaper, SIGHUP));
}

// A canvas catching up with a long picture does so between the ticks of
// the others: they grow on meanwhile, and a stop ends it there. Some 600
// ticks take seconds to play again at 1920x1080.
TEST_F(Wallpaper, WhileACanvasCatchesUpTheOthersGrowOn) {
  startSway(small);
  ASSERT_EQ(sway->addOutput(other), "HEADLESS-2");
  Child wallpaper = startWallpaper({});
  std::this_thread::sleep_for(20s);
  ASSERT_EQ(
      sway->message({"output", "HEADLESS-2", "resolution", "1920x1080"}).status,
      0);
  const Picture a = screenshot("HEADLESS-1");
  std::this_thread::sleep_for(300ms);
  const Picture b = screenshot("HEADLESS-1");
  EXPECT_GT(b.darkness(), a.darkness())
      << "HEADLESS-1 stood still while HEADLESS-2 caught up";
  EXPECT_TRUE(stop(wallpaper, SIGTERM));
}

// Long enough to grow for some seconds after a change made a second in.
constexpr long growing = 200;

TEST_F(Wallpaper, ResizedWhileGrowingItRestsOnTheStillOfItsNewSize) {
  startSway(small);
  Child wallpaper = startWallpaper({"--ticks", std::to_string(growing)});
  std::this_thread::sleep_for(1500ms);
  ASSERT_GT(screenshot("HEADLESS-1").darkness(), 0)
      << "the picture did not grow in 1.5 s";
  ASSERT_EQ(sway->message({"output", "HEADLESS-1", "resolution", other}).status,
            0);
  EXPECT_TRUE(grewIntoTheStill(stillOf(growing, other), "HEADLESS-1"))
      << "resized from " << small << " to " << other << " while growing";
  EXPECT_TRUE(stop(wallpaper, SIGHUP));
}

TEST_F(Wallpaper, AddedWhileGrowingItRestsOnTheStillOfItsSize) {
  startSway(small);
  Child wallpaper = startWallpaper({"--ticks", std::to_string(growing)});
  std::this_thread::sleep_for(1500ms);
  ASSERT_GT(screenshot("HEADLESS-1").darkness(), 0)
      << "the picture did not grow in 1.5 s";
  ASSERT_EQ(sway->addOutput(third), "HEADLESS-2");
  EXPECT_TRUE(grewIntoTheStill(stillOf(growing, third), "HEADLESS-2", true))
      << "the output added while growing";
  EXPECT_TRUE(untilSame(stillOf(growing, small), "HEADLESS-1"))
      << "the output there from the start";
  EXPECT_TRUE(stop(wallpaper, SIGINT));
}

// An output asked for by a name the compositor does not have (a typo, or
// one to come) is waited for in one line naming those it has, said again
// when they change; an output of that name is drawn on once it comes.
TEST_F(Wallpaper, AnOutputAskedForAndNotThereIsWaitedForInOneLine) {
  const std::string size = "320x240";
  startSway(size);
  Child wallpaper = startWallpaper(
      {"--ticks", "30", "--output", "HEADLESS-2", "--output", "NOPE"});
  const auto saysWithin = [&](const std::string &line) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (said().find(line) == std::string::npos) {
      if (std::chrono::steady_clock::now() >= deadline)
        return false;
      std::this_thread::sleep_for(50ms);
    }
    return true;
  };
  EXPECT_TRUE(saysWithin("orbelane-wallpaper: waiting for outputs named "
                         "HEADLESS-2 and NOPE; the compositor has "
                         "HEADLESS-1\n"))
      << "said within 10 s: " << said();
  ASSERT_EQ(sway->addOutput(size), "HEADLESS-2");
  EXPECT_TRUE(saysWithin("orbelane-wallpaper: waiting for an output named "
                         "NOPE; the compositor has HEADLESS-1 and "
                         "HEADLESS-2\n"))
      << "said within 10 s: " << said();
  EXPECT_TRUE(untilSame(stillOf(30, size), "HEADLESS-2"));
  EXPECT_EQ(lineCount(said()), 2) << said();
  EXPECT_TRUE(stop(wallpaper, SIGTERM, said()));
}

} // namespace
