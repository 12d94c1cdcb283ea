// orbelane-saver when its window goes at any moment of its start, with or
// without a stop signal waiting, and in windows it cannot draw in.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <sstream>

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

} // namespace
