// orbelane-saver in the windows it can be given: its own, one the test
// creates (as a screensaver daemon would), and the root window. Pixels are
// read back from a private X server.
#include <X11/keysym.h>
#include <signal.h>

#include "tests/scratch.h"
#include "tests/still_of.h"
#include "tests/window_fixture.h"

namespace {

class Saver : public testing::Test {
protected:
  void run(std::vector<std::string> args, std::vector<std::string> env = {}) {
    args.insert(args.begin(), ORBELANE_SAVER_PATH);
    std::vector<std::string> all = programEnvironment(server);
    all.insert(all.end(), env.begin(), env.end());
    saver.emplace(args, all, ChildIo{"", (dir / "stderr").string(), ""});
  }
  std::string errorText() const { return slurp((dir / "stderr").string()); }

  Picture picture(Window w) {
    auto p = capture(server.display(), w);
    return p ? *p : Picture{};
  }

  // White at first (but for a tick's lines after a wipe, which come within
  // 30 ms); then grey lines, more of them every half second.
  void expectGrowingPicture(Window w, int width, int height,
                            double whiteAtFirst = 1.0) {
    Picture p;
    ASSERT_TRUE(waitUntil(
        [&] {
          p = picture(w);
          return p.width == width && p.fraction(white) >= whiteAtFirst;
        },
        5s))
        << "no white canvas; white " << p.fraction(white);
    double last = 0;
    for (int i = 0; i < 3; ++i) {
      std::this_thread::sleep_for(500ms);
      p = picture(w);
      EXPECT_EQ(p.coloured(), 0) << "every pixel is a grey";
      EXPECT_GT(p.darkness(), last) << "half second " << i;
      EXPECT_GT(p.fraction(white), 0.5);
      last = p.darkness();
    }
    EXPECT_EQ(p.width, width);
    EXPECT_EQ(p.height, height);
  }

  // The canvas is up with the first lines on it (the window the test makes
  // is black until the saver draws).
  bool drawing(Window w) {
    const Picture p = picture(w);
    return p.fraction(white) > 0.5 && p.darkness() > 0;
  }

  void expectEnds(int status, const std::string &error) {
    EXPECT_EQ(saver->wait(10s), std::optional<int>(status));
    EXPECT_EQ(errorText(), error);
  }

  ScratchFolder scratch;
  const fs::path dir = scratch.path();
  XServer server{1280, 800};
  std::optional<Child> saver;
};

TEST_F(Saver, OwnWindowShowsThePictureAndQuitKeysEndIt) {
  const std::vector<std::pair<unsigned long, bool>> keys{
      {XK_q, false}, {XK_q, true}, {XK_Escape, false}};
  for (auto [key, shifted] : keys) {
    run({});
    const auto w = waitForWindow(server.display(), "Orbelane", 10s);
    ASSERT_TRUE(w);
    XSetInputFocus(server.display(), *w, RevertToParent, CurrentTime);
    expectGrowingPicture(*w, 1024, 768);
    pressKey(server.display(), key, shifted);
    expectEnds(0, "");
  }
}

// At its new size the window shows the picture of that size at the ticks
// done, drawn again as fast as the machine can, and grows on from there.
// About 200 ticks in, the picture of those ticks at 900x700 is some 0.85 as
// dark as at 640x480 (its lines a smaller share of a larger window): shown
// within a few seconds, where a canvas wiped and grown again at 30 ms a tick
// would need over 4 s to reach 0.7.
TEST_F(Saver, GivenWindowFollowsItsSizeWithThePictureOfItsTicks) {
  const Window w = makeWindow(server.display(), 640, 480);
  run({"--window-id", std::to_string(w)});
  expectGrowingPicture(w, 640, 480);
  std::this_thread::sleep_for(4500ms);
  const double grown = picture(w).darkness();
  XResizeWindow(server.display(), w, 900, 700);
  XSync(server.display(), False);
  Picture p;
  EXPECT_TRUE(waitUntil(
      [&] {
        p = picture(w);
        return p.width == 900 && p.coloured() == 0 && p.fraction(white) > 0.3 &&
               p.darkness() > 0.7 * grown;
      },
      3s))
      << "darkness " << p.darkness() << " and white " << p.fraction(white)
      << " at " << p.width << "x" << p.height << ", " << grown
      << " before at 640x480";
  expectGrowingPicture(w, 900, 700, 0.0);
  saver->signal(SIGTERM);
  expectEnds(0, "");
}

TEST_F(Saver, WindowFromTheScreensaverDaemon) {
  const Window w = makeWindow(server.display(), 800, 600);
  char hex[32];
  std::snprintf(hex, sizeof hex, "0x%lx", w);
  run({"-root"}, {std::string("XSCREENSAVER_WINDOW=") + hex});
  expectGrowingPicture(w, 800, 600);
  saver->signal(SIGTERM);
  expectEnds(0, "");
}

TEST_F(Saver, RootWindow) {
  run({"--root"});
  expectGrowingPicture(DefaultRootWindow(server.display()), 1280, 800);
  saver->signal(SIGINT);
  expectEnds(0, "");
}

TEST_F(Saver, EndsQuietlyOnEveryStopSignal) {
  for (int stop : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(stop);
    const Window w = makeWindow(server.display(), 320, 240);
    run({"--window-id", std::to_string(w)});
    ASSERT_TRUE(waitUntil([&] { return drawing(w); }, 5s));
    saver->signal(stop);
    expectEnds(0, "");
    XDestroyWindow(server.display(), w);
  }
}

TEST_F(Saver, LostWindowOrDisplayIsStatusOneAndOneLine) {
  Window w = makeWindow(server.display(), 320, 240);
  run({"--window-id", std::to_string(w)});
  ASSERT_TRUE(waitUntil([&] { return drawing(w); }, 5s));
  XDestroyWindow(server.display(), w);
  XSync(server.display(), False);
  expectEnds(1, "orbelane-saver: the window is gone\n");

  // A window of another client, which lives until the server dies; the
  // test's own connection closes as the server is killed, and would take
  // its windows with it.
  Display *other = XOpenDisplay(server.name().c_str());
  ASSERT_TRUE(other);
  w = makeWindow(other, 320, 240);
  run({"--window-id", std::to_string(w)});
  ASSERT_TRUE(waitUntil([&] { return drawing(w); }, 5s));
  server.kill(); // `other` is left as it is: closing it now would fail
  expectEnds(1, "orbelane-saver: lost the connection to the X display\n");
}

TEST_F(Saver, BadStartIsOneLine) {
  const Window w = makeWindow(server.display(), 32, 32);
  XDestroyWindow(server.display(), w);
  XSync(server.display(), False);
  struct Case {
    std::vector<std::string> args, env;
    int status;
    std::string error;
  };
  const std::vector<Case> cases{
      {{"--window-id", std::to_string(w)},
       {},
       1,
       "orbelane-saver: no window 0x" +
           [&] {
             char hex[32];
             std::snprintf(hex, sizeof hex, "%lx", w);
             return std::string(hex);
           }() +
           " on this display\n"},
      {{"--seed", "0"},
       {},
       2,
       "orbelane-saver: --seed takes a whole number from 1 to 2147483647 "
       "or random, not '0' (see --help)\n"},
      {{"--ticks", "0"},
       {},
       2,
       "orbelane-saver: --ticks takes a whole number above 0, not '0' "
       "(see --help)\n"},
      {{"--frobnicate"},
       {},
       2,
       "orbelane-saver: unknown option '--frobnicate' (see --help)\n"},
      {{},
       {"DISPLAY=:nonexistent"},
       1,
       "orbelane-saver: cannot open the X display\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    run(c.args, c.env);
    expectEnds(c.status, c.error);
  }
}

// The saver's picture against the still renderer's, both at 1024 x 768: the
// same circles give the same lines, other seeds other lines.
TEST_F(Saver, SeedOneDrawsTheProgramsCirclesAndOtherSeedsOthers) {
  auto stillPicture = [&](const std::string &seed) {
    return stillOf((dir / ("still-" + seed + ".png")).string(),
                   {"--ticks", "150", "--seed", seed});
  };
  auto saverPicture = [&](const std::string &seed) {
    const Window w = makeWindow(server.display(), 1024, 768);
    run({"--window-id", std::to_string(w), "--seed", seed});
    EXPECT_TRUE(waitUntil([&] { return drawing(w); }, 5s));
    std::this_thread::sleep_for(1500ms); // about 50 ticks, fewer than 150
    saver->signal(SIGSTOP);
    const Picture p = picture(w);
    saver->signal(SIGCONT);
    saver->signal(SIGTERM);
    expectEnds(0, "");
    XDestroyWindow(server.display(), w);
    return p;
  };
  const Picture one = saverPicture("1"), two = saverPicture("2");
  const Picture stillOne = stillPicture("1"), stillTwo = stillPicture("2");
  ASSERT_EQ(stillOne.width, 1024);
  ASSERT_EQ(stillTwo.width, 1024);
  EXPECT_GT(overlap(one, stillOne), 0.9) << "seed 1, as the program draws";
  EXPECT_GT(overlap(two, stillTwo), 0.9) << "seed 2, the same every run";
  EXPECT_LT(overlap(one, stillTwo), 0.5) << "seed 2 draws other lines";
  EXPECT_LT(overlap(two, stillOne), 0.5);
}

} // namespace
