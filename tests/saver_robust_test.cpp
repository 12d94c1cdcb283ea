// orbelane-saver when its window goes at any moment of its start, with or
// without a stop signal waiting; in windows it cannot draw in; stopped while
// its X server does not answer; under memory limits; and when no GL context
// can be made.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <thread>

#include "tests/scratch.h"
#include "tests/x_session.h"

namespace {
using Clock = std::chrono::steady_clock;

std::string hexId(Window window) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%lx", window);
  return text;
}

// When the saver is sent SIGTERM, if at all: before its window is
// destroyed, or a moment after, as XScreenSaver does as it unblanks.
enum class Stop { never, first, after };

struct Moment {
  int ms; // after the saver is started, its window is destroyed
  Stop stop;
};

std::string nameOf(const testing::TestParamInfo<Moment> &info) {
  const char *stop[] = {"", "AfterSigterm", "ThenSigterm"};
  return std::to_string(info.param.ms) + "ms" + stop[int(info.param.stop)];
}

class WindowGoesDuringTheStart : public testing::TestWithParam<Moment> {
protected:
  static void SetUpTestSuite() { server = new XServer(640, 480); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  static XServer *server;
  ScratchFolder scratch;
};
XServer *WindowGoesDuringTheStart::server = nullptr;

constexpr int repeats = 10;

// One line and status 1 at every moment: when the saver looks for the
// window, while it sets up GLX on it, or while it draws. With a stop
// signal waiting, or one that follows the window within 50 ms, status 0
// and nothing said.
TEST_P(WindowGoesDuringTheStart, OneLineOrQuietWhenStopped) {
  const Moment &m = GetParam();
  Display *d = server->display();
  const std::string errors = (scratch.path() / "stderr").string();
  for (int i = 0; i < repeats; ++i) {
    SCOPED_TRACE("run " + std::to_string(i));
    const Window w =
        XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 320, 240, 0, 0, 0);
    XMapWindow(d, w);
    XSync(d, False);
    const auto start = Clock::now();
    Child saver({ORBELANE_SAVER_PATH, "--window-id", std::to_string(w)},
                programEnvironment(*server), ChildIo{"", errors, ""});
    if (m.stop != Stop::never) {
      // The signal must find the saver holding it back (from its first
      // line of main), or it would die of it before running at all.
      while (!holdsTerm(saver.pid()) && Clock::now() - start < 5s)
        std::this_thread::sleep_for(100us);
      ASSERT_TRUE(holdsTerm(saver.pid()));
    }
    if (m.stop == Stop::first)
      saver.signal(SIGTERM);
    std::this_thread::sleep_until(start + std::chrono::milliseconds(m.ms));
    XDestroyWindow(d, w);
    XSync(d, False);
    if (m.stop == Stop::after) {
      std::this_thread::sleep_for(50ms);
      saver.signal(SIGTERM);
    }
    const auto status = saver.wait(10s);
    ASSERT_TRUE(status) << "still running";
    const std::string text = slurp(errors);
    if (m.stop != Stop::never) {
      EXPECT_EQ(*status, 0);
      EXPECT_EQ(text, "");
    } else {
      EXPECT_EQ(*status, 1);
      EXPECT_TRUE(text == "orbelane-saver: the window is gone\n" ||
                  text == "orbelane-saver: no window " + hexId(w) +
                              " on this display\n")
          << text;
    }
  }
}

std::vector<Moment> moments() {
  std::vector<Moment> all;
  for (Stop stop : {Stop::never, Stop::first, Stop::after})
    for (int ms = 0; ms <= 60; ms += 5)
      all.push_back({ms, stop});
  return all;
}
INSTANTIATE_TEST_SUITE_P(Moments, WindowGoesDuringTheStart,
                         testing::ValuesIn(moments()), nameOf);

// Windows that exist but cannot be drawn in: one line naming why.
TEST(SaverWindows, InputOnlyOrAnotherScreensWindowIsOneLine) {
  XServer server(320, 240, 2);
  ScratchFolder scratch;
  Display *d = server.display();
  ASSERT_EQ(ScreenCount(d), 2);
  XSetWindowAttributes none{};
  const Window inputOnly =
      XCreateWindow(d, RootWindow(d, 0), 0, 0, 100, 100, 0, 0, InputOnly,
                    CopyFromParent, 0, &none);
  const Window elsewhere =
      XCreateSimpleWindow(d, RootWindow(d, 1), 0, 0, 100, 100, 0, 0, 0);
  XMapWindow(d, inputOnly);
  XMapWindow(d, elsewhere);
  XSync(d, False);
  struct Case {
    Window window;
    std::string line;
  };
  for (const Case &c :
       {Case{inputOnly, "orbelane-saver: window " + hexId(inputOnly) +
                            " is an input-only window: nothing can be drawn "
                            "in it\n"},
        Case{elsewhere, "orbelane-saver: window " + hexId(elsewhere) +
                            " is on screen 1, not on screen 0 where the "
                            "saver draws (set DISPLAY to that screen)\n"}}) {
    const std::string errors = (scratch.path() / "stderr").string();
    Child saver({ORBELANE_SAVER_PATH, "--window-id", std::to_string(c.window)},
                programEnvironment(server), ChildIo{"", errors, ""});
    EXPECT_EQ(saver.wait(10s), std::optional<int>(1));
    EXPECT_EQ(slurp(errors), c.line);
  }
}

// --- Stopped while its X server does not answer ----------------------------

enum class Frozen { atStart, whileGrowing, atRest };

struct FrozenCase {
  Frozen when;
  int signal;
};

std::string nameOfFrozen(const testing::TestParamInfo<FrozenCase> &info) {
  const char *when[] = {"AtStart", "WhileGrowing", "AtRest"};
  return std::string(when[int(info.param.when)]) +
         (info.param.signal == SIGTERM  ? "Sigterm"
          : info.param.signal == SIGINT ? "Sigint"
                                        : "Sighup");
}

class ServerStopsAnswering : public testing::TestWithParam<FrozenCase> {};

// A server stopped (SIGSTOP) as it is connected to, while the picture grows
// or once it rests: the saver waits inside Xlib for an answer that does not
// come, and a stop signal must still end it, quietly, with status 0, before
// the server goes on.
TEST_P(ServerStopsAnswering, StopSignalEndsTheSaverQuietly) {
  const FrozenCase &c = GetParam();
  ScratchFolder scratch;
  const std::string errors = (scratch.path() / "stderr").string();
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE("run " + std::to_string(run) + " of 3");
    XServer server(320, 240);
    std::vector<std::string> args = {ORBELANE_SAVER_PATH, "--root"};
    if (c.when == Frozen::atRest)
      args.insert(args.end(), {"--ticks", "5"});
    if (c.when == Frozen::atStart)
      server.freeze();
    Child saver(args, programEnvironment(server), ChildIo{"", errors, ""});
    const auto start = Clock::now();
    while (!holdsTerm(saver.pid()) && saver.running() &&
           Clock::now() - start < 5s)
      std::this_thread::sleep_for(100us);
    ASSERT_TRUE(holdsTerm(saver.pid()))
        << "the saver did not hold back stop signals within 5 s";
    // Into its connection's set-up, its ticks, or its rest after 5 ticks.
    std::this_thread::sleep_for(c.when == Frozen::atStart ? 300ms : 1500ms);
    if (c.when != Frozen::atStart)
      server.freeze();
    std::this_thread::sleep_for(200ms);
    saver.signal(c.signal);
    const std::optional<int> status = saver.wait(5s);
    server.thaw();
    ASSERT_TRUE(status) << "still running 5 s after " << c.signal
                        << " while its server did not answer";
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(slurp(errors), "");
  }
}

std::vector<FrozenCase> frozenCases() {
  std::vector<FrozenCase> all;
  for (Frozen when : {Frozen::atStart, Frozen::whileGrowing, Frozen::atRest})
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
      all.push_back({when, signal});
  return all;
}
INSTANTIATE_TEST_SUITE_P(Moments, ServerStopsAnswering,
                         testing::ValuesIn(frozenCases()), nameOfFrozen);

// --- Under a memory limit ---------------------------------------------------

// The saver run under `ulimit -v` of `megabytes`.
Child underLimit(int megabytes, const std::vector<std::string> &args,
                 const XServer &server, const std::string &errors) {
  std::vector<std::string> argv = {"sh", "-c",
                                   "ulimit -v " +
                                       std::to_string(megabytes * 1024) +
                                       " && exec \"$0\" \"$@\"",
                                   ORBELANE_SAVER_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return Child(argv, programEnvironment(server), ChildIo{"", errors, ""});
}

// Under a limit too small for Mesa the saver refuses before Mesa would fail
// inside its calls (a crash there, not a report): one line naming the
// picture and the limit, status 1. Under one large enough it draws, and
// ends on SIGTERM with 0. Three runs each: a failure inside Mesa is not
// always the same run's.
TEST(SaverUnderMemoryLimit, RefusesInOneLineOrDraws) {
  XServer server(1024, 768);
  ScratchFolder scratch;
  const std::string errors = (scratch.path() / "stderr").string();
  struct Case {
    int megabytes;
    std::vector<std::string> args;
    bool draws;
    std::string size;
  };
  const Case cases[] = {
      {150, {"--root"}, false, "1024x768"},
      {220, {"--root"}, false, "1024x768"},
      {250, {}, false, "1024x768"}, // its own window
      {300, {"--root", "--ticks", "20"}, false, "1024x768"},
      {600, {"--root"}, true, ""},
      {600, {"--root", "--ticks", "20"}, true, ""},
  };
  for (const Case &c : cases)
    for (int run = 1; run <= 3; ++run) {
      SCOPED_TRACE(std::to_string(c.megabytes) + " MB, " +
                   (c.args.empty() ? "its own window" : c.args[0]) +
                   (c.args.size() > 1 ? " --ticks 20" : "") + ", run " +
                   std::to_string(run));
      Child saver = underLimit(c.megabytes, c.args, server, errors);
      if (c.draws) {
        std::this_thread::sleep_for(2s);
        ASSERT_TRUE(saver.running()) << "ended by itself: " << slurp(errors);
        saver.signal(SIGTERM);
        EXPECT_EQ(saver.wait(10s), std::optional<int>(0));
        EXPECT_EQ(slurp(errors), "");
      } else {
        EXPECT_EQ(saver.wait(10s), std::optional<int>(1));
        EXPECT_EQ(slurp(errors), "orbelane-saver: cannot draw a " + c.size +
                                     " picture under a memory limit of " +
                                     std::to_string(c.megabytes) + " MB\n");
      }
    }
}

// A window that grows past what the limit leaves room for ends the saver
// in one line, before Mesa would fail to make the larger buffers.
TEST(SaverUnderMemoryLimit, WindowGrownPastTheLimitIsOneLine) {
  XServer server(640, 480);
  ScratchFolder scratch;
  const std::string errors = (scratch.path() / "stderr").string();
  Display *d = server.display();
  const Window w = makeWindow(d, 320, 240);
  Child saver =
      underLimit(500, {"--window-id", std::to_string(w)}, server, errors);
  std::this_thread::sleep_for(1500ms);
  ASSERT_TRUE(saver.running()) << slurp(errors);
  XResizeWindow(d, w, 4000, 3000);
  XSync(d, False);
  EXPECT_EQ(saver.wait(10s), std::optional<int>(1));
  EXPECT_EQ(slurp(errors), "orbelane-saver: cannot draw a 4000x3000 picture "
                           "under a memory limit of 500 MB\n");
}

// --- No GL context ----------------------------------------------------------

// Mesa that cannot make a context (indirect GLX, which the server refuses;
// no driver where it looks): the saver's one line, not Mesa's lines before
// it, and no second line as it lets go of the display.
TEST(SaverWithoutGl, OneLineOfItsOwn) {
  XServer server(320, 240);
  ScratchFolder scratch;
  const std::string errors = (scratch.path() / "stderr").string();
  for (const char *setting :
       {"LIBGL_ALWAYS_INDIRECT=1", "LIBGL_DRIVERS_PATH=/nonexistent"}) {
    SCOPED_TRACE(setting);
    std::vector<std::string> env = programEnvironment(server);
    env.emplace_back(setting);
    Child saver({ORBELANE_SAVER_PATH, "--root"}, env, ChildIo{"", errors, ""});
    EXPECT_EQ(saver.wait(10s), std::optional<int>(1));
    const std::string said = slurp(errors);
    EXPECT_TRUE(said.starts_with("orbelane-saver: cannot create an OpenGL "
                                 "context") &&
                std::count(said.begin(), said.end(), '\n') == 1)
        << said;
  }
}

} // namespace
