// The saver in a headless GNOME Shell (tests/gnome_session.h), an X client
// of its Xwayland, as a user's session would run it. It checks: the
// session itself (a screenshot of the screen's size, an X client that sees
// a root window of that size, the pointer moved by remote desktop); runs of
// `orbelane-saver --desktop --ticks N`, each showing below the top bar
// exactly what orbelane-still draws, and GNOME's own background again once
// it is stopped; and runs with a terminal opened over
// it, where only the pixels of the terminal's window differ from the still.
// Skipped, saying why, where GNOME Shell is not installed.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>

#include "tests/gnome_session.h"
#include "tests/scratch.h"
#include "tests/still_of.h"
#include "tests/x_session.h"

namespace {

constexpr int width = 1024, height = 768;
constexpr long ticks = 60;
constexpr int runs = 5;

#define NEED_GNOME()                                                           \
  do {                                                                         \
    const std::string missing = GnomeSession::missing();                       \
    if (!missing.empty())                                                      \
      GTEST_SKIP() << missing << ": this check needs it";                      \
  } while (0)

// A rectangle of the screen, and whether a pixel lies in it.
bool inside(const Rect &r, int x, int y) {
  return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

class OnGnome : public testing::Test {
protected:
  void TearDown() override {
    if (display)
      XCloseDisplay(display);
    if (HasFailure() && gnome)
      std::cerr << "GNOME Shell's last lines:\n" << gnome->logTail(8) << "\n";
  }

  void startSession() {
    gnome = std::make_unique<GnomeSession>(dir, width, height);
    // The top bar's height: the rows from the top of the bare desktop's
    // right edge that are the bar's colour.
    std::string why;
    std::optional<Picture> shot = gnome->screenshot("", &why);
    ASSERT_TRUE(shot) << why;
    bare = std::move(*shot);
    const auto at = [&](int x, int y) {
      return bare
          .pixels[std::size_t(y) * std::size_t(bare.width) + std::size_t(x)];
    };
    while (topBar < height && at(width - 1, topBar) == at(width - 1, 0))
      ++topBar;
    ASSERT_GT(topBar, 0);
    ASSERT_LT(topBar, height / 8) << "no top bar found";
    // The test's own connection to Xwayland, to find the terminal's window.
    for (const std::string &variable : gnome->clientEnvironment())
      if (variable.starts_with("XAUTHORITY="))
        setenv("XAUTHORITY", variable.substr(11).c_str(), 1);
    display = XOpenDisplay(gnome->xDisplay().c_str());
    ASSERT_TRUE(display) << "cannot open Xwayland's " << gnome->xDisplay();
  }

  const Picture &still() {
    if (stillPicture.pixels.empty()) {
      const fs::path png = dir / "still.png";
      stillPicture = stillOf(
          png.string(), {"--ticks", std::to_string(ticks), "--size",
                         std::to_string(width) + "x" + std::to_string(height)});
    }
    return stillPicture;
  }

  Child startSaver() {
    const fs::path err = dir / ("saver-" + std::to_string(++started) + ".err");
    return gnome->start({gnome->program(ORBELANE_SAVER_PATH).string(),
                         "--desktop", "--ticks", std::to_string(ticks)},
                        ChildIo{"", err.string(), ""});
  }
  std::string said() const {
    return slurp(
        (dir / ("saver-" + std::to_string(started) + ".err")).string());
  }

  // Pixels below the top bar that differ from the still, those inside
  // `allowed` apart; and how many inside it do.
  struct Difference {
    long outside = 0, inside = 0;
    int left = width, top = height, right = -1, bottom = -1; // of outside
  };
  Difference differences(const Picture &shot, const Rect &allowed) {
    Difference d;
    const Picture &drawn = still();
    for (int y = topBar; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const std::size_t i = std::size_t(y) * width + std::size_t(x);
        if (shot.pixels[i] == drawn.pixels[i])
          continue;
        if (inside(allowed, x, y)) {
          ++d.inside;
        } else {
          ++d.outside;
          d.left = std::min(d.left, x);
          d.right = std::max(d.right, x);
          d.top = std::min(d.top, y);
          d.bottom = std::max(d.bottom, y);
        }
      }
    return d;
  }

  // Screenshots until one is the still below the top bar outside `allowed`
  // and, when `allowed` is not empty, differs inside it and is the same as
  // the one before (what covers it is drawn): 300 ms apart, for 30 s at
  // most.
  testing::AssertionResult untilShown(const Rect &allowed) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    const long area = long(allowed.width) * allowed.height;
    std::string last = "no screenshot";
    Picture seen;
    while (std::chrono::steady_clock::now() < deadline) {
      std::string why;
      std::optional<Picture> shot = gnome->screenshot("", &why);
      if (!shot) {
        last = why;
      } else if (shot->width != width || shot->height != height ||
                 still().width != width || still().height != height) {
        last = "a screenshot or still not of " + std::to_string(width) + "x" +
               std::to_string(height);
      } else {
        const Difference d = differences(*shot, allowed);
        if (d.outside == 0 &&
            (area == 0 || (d.inside > 0 && shot->pixels == seen.pixels)))
          return testing::AssertionSuccess();
        last = std::to_string(d.outside) +
               " pixels below the top bar differ outside the allowed "
               "rectangle (from " +
               std::to_string(d.left) + "," + std::to_string(d.top) + " to " +
               std::to_string(d.right) + "," + std::to_string(d.bottom) +
               "), " + std::to_string(d.inside) + " of " +
               std::to_string(area) + " inside it";
        seen = std::move(*shot);
      }
      std::this_thread::sleep_for(300ms);
    }
    const fs::path kept = fs::temp_directory_path() /
                          ("orbelane-gnome-" + std::to_string(getpid()) + "-" +
                           std::to_string(started) + ".ppm");
    if (!seen.pixels.empty())
      seen.savePpm(kept.string());
    return testing::AssertionFailure()
           << "no screenshot as wanted in 30 s; the last: " << last
           << (seen.pixels.empty() ? "" : " (kept as " + kept.string() + ")");
  }

  // Screenshots until one is the bare desktop below the top bar, 300 ms
  // apart for 10 s at most.
  testing::AssertionResult untilBare() {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    const std::size_t first = std::size_t(topBar) * width;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::optional<Picture> shot = gnome->screenshot("", nullptr);
      if (shot && shot->pixels.size() == bare.pixels.size() &&
          std::equal(shot->pixels.begin() + long(first), shot->pixels.end(),
                     bare.pixels.begin() + long(first)))
        return testing::AssertionSuccess();
      std::this_thread::sleep_for(300ms);
    }
    return testing::AssertionFailure()
           << "the bare desktop did not come back within 10 s";
  }

  testing::AssertionResult stop(Child &saver) {
    saver.signal(SIGTERM);
    const std::optional<int> status = saver.wait(10s);
    if (status == 0 && said().empty())
      return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "after SIGTERM: status "
           << (status ? std::to_string(*status) : "none in 10 s")
           << "; it said: " << said();
  }

  // The top-level window (a child of the root window, its frame and
  // shadow with it) of the viewable window titled `title`.
  std::optional<Rect> topLevelOf(const std::string &title) {
    const std::optional<Window> found = waitForWindow(display, title, 20s);
    if (!found)
      return std::nullopt;
    Window w = *found, root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    while (XQueryTree(display, w, &root, &parent, &children, &count)) {
      if (children)
        XFree(children);
      if (parent == root)
        break;
      w = parent;
    }
    return rootGeometry(display, w);
  }

  ScratchFolder scratch;
  const fs::path dir = scratch.path();
  std::unique_ptr<GnomeSession> gnome;
  Display *display = nullptr;
  int topBar = 0;
  Picture bare, stillPicture; // the desktop without the saver; the still
  int started = 0;
};

TEST_F(OnGnome, TheSessionGivesScreenshotsXClientsAndThePointer) {
  NEED_GNOME();
  gnome = std::make_unique<GnomeSession>(dir, width, height);
  std::string why;
  const std::optional<Picture> shot = gnome->screenshot("", &why);
  ASSERT_TRUE(shot) << why;
  EXPECT_EQ(shot->width, width);
  EXPECT_EQ(shot->height, height);

  const CommandResult root = gnome->asClient({"xwininfo", "-root"});
  ASSERT_EQ(root.status, 0) << root.err;
  EXPECT_NE(root.out.find("Width: " + std::to_string(width)), std::string::npos)
      << root.out;
  EXPECT_NE(root.out.find("Height: " + std::to_string(height)),
            std::string::npos)
      << root.out;

  // A move is input: mutter's idle time starts again from it.
  const auto idleTime = [this]() -> long {
    const CommandResult idle = gnome->asClient(
        {"gdbus", "call", "--session", "--dest", "org.gnome.Mutter.IdleMonitor",
         "--object-path", "/org/gnome/Mutter/IdleMonitor/Core", "--method",
         "org.gnome.Mutter.IdleMonitor.GetIdletime"});
    std::istringstream in(idle.out);
    std::string word;
    long ms = -1;
    in >> word >> ms; // "(uint64 1234,)"
    return idle.status == 0 ? ms : -1;
  };
  const auto before = idleTime();
  ASSERT_GE(before, 0) << "no idle time from mutter";
  std::this_thread::sleep_for(1500ms);
  ASSERT_GE(idleTime(), 1000) << "idle for 1.5 s";
  ASSERT_TRUE(gnome->movePointer(10, 5, &why)) << why;
  const long after = idleTime();
  EXPECT_GE(after, 0);
  EXPECT_LT(after, 1000) << "idle for " << after << " ms after the move";
}

TEST_F(OnGnome, TheDesktopIsTheStillBelowTheTopBar) {
  NEED_GNOME();
  ASSERT_NO_FATAL_FAILURE(startSession());
  int shown = 0;
  for (int run = 1; run <= runs; ++run) {
    Child saver = startSaver();
    const testing::AssertionResult same = untilShown(Rect{0, 0, 0, 0});
    const testing::AssertionResult stopped = stop(saver);
    // Its window goes with it, and GNOME's own background shows again.
    const testing::AssertionResult gone = untilBare();
    EXPECT_TRUE(same) << "run " << run << " of " << runs;
    EXPECT_TRUE(stopped) << "run " << run << " of " << runs;
    EXPECT_TRUE(gone) << "run " << run << " of " << runs;
    if (!same || !stopped || !gone)
      break;
    ++shown;
  }
  std::printf("the still below the top bar in %d of %d runs\n", shown, runs);
}

// A terminal opened over the desktop covers it in its own rectangle only:
// the desktop is kept below it.
TEST_F(OnGnome, ATerminalOverTheDesktopChangesOnlyItsOwnRectangle) {
  NEED_GNOME();
  ASSERT_NO_FATAL_FAILURE(startSession());
  int shown = 0;
  for (int run = 1; run <= runs; ++run) {
    Child saver = startSaver();
    ASSERT_TRUE(untilShown(Rect{0, 0, 0, 0})) << "run " << run;
    const std::string title = "orbelane-terminal-" + std::to_string(run);
    Child terminal = gnome->start(
        {"xterm", "-title", title, "-geometry",
         "70x20+" + std::to_string(80 * run) + "+" + std::to_string(150)},
        ChildIo{"", (dir / "xterm.err").string(), ""});
    const std::optional<Rect> frame = topLevelOf(title);
    ASSERT_TRUE(frame) << "no window titled " << title << " in 20 s; xterm "
                       << (terminal.running() ? "runs" : "ended") << ": "
                       << slurp((dir / "xterm.err").string());
    // Mutter draws the window's shadow around its frame window: measured
    // here, 13 to 17 pixels past its edges.
    constexpr int shadow = 32;
    const Rect rect{frame->x - shadow, frame->y - shadow,
                    frame->width + 2 * shadow, frame->height + 2 * shadow};
    const testing::AssertionResult covered = untilShown(rect);
    terminal.stop();
    const testing::AssertionResult stopped = stop(saver);
    EXPECT_TRUE(covered) << "run " << run << " of " << runs
                         << ", the terminal's frame at " << frame->x << ","
                         << frame->y << " " << frame->width << "x"
                         << frame->height;
    EXPECT_TRUE(stopped) << "run " << run << " of " << runs;
    if (!covered || !stopped)
      break;
    ++shown;
  }
  std::printf("only the terminal's rectangle differed in %d of %d runs\n",
              shown, runs);
}

} // namespace
