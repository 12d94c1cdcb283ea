// A fixture that runs the real program full screen on a private X server,
// with or without a window manager.
#pragma once

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "tests/scratch.h"
#include "tests/x_session.h"

constexpr int screenWidth = 1280; // not the requested 1024 x 768
constexpr int screenHeight = 800;

inline bool waitUntil(const std::function<bool()> &done,
                      std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done())
      return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

class RunningProgram {
public:
  void startAll(bool withWindowManager) {
    if (withWindowManager)
      wm.emplace(server.startWindowManager());
    start();
  }

  // The program's standard error goes to `errors`.
  void start(bool softpipe = false) {
    static int runs = 0;
    errors = (scratch.path() / ("stderr-" + std::to_string(++runs))).string();
    program.emplace(std::vector<std::string>{ORBELANE_PATH},
                    programEnvironment(server, softpipe),
                    ChildIo{"", errors, ""});
    auto found = waitForWindow(server.display(), "Orbelane", 10s);
    ASSERT_TRUE(found) << "no window titled Orbelane";
    window = *found;
    ASSERT_TRUE(
        waitUntil([&] { return hasSize(screenWidth, screenHeight); }, 10s))
        << "window never covered the screen";
  }

  bool hasSize(int width, int height) {
    const Rect r = rootGeometry(server.display(), window);
    return r.width == width && r.height == height &&
           (width != screenWidth || (r.x == 0 && r.y == 0));
  }

  Picture picture() {
    auto p = capture(server.display(), window);
    return p ? *p : Picture{};
  }

  // The canvas right after a wipe: white, but for the lines of a tick or two
  // (each covers about one per cent of the screen).
  Picture waitForCanvas() {
    Picture p;
    const bool ok = waitUntil(
        [&] {
          p = picture();
          return !p.pixels.empty() && p.fraction(white) > 0.95;
        },
        5s);
    if (!ok)
      p.savePpm(testing::TempDir() + "canvas.ppm");
    EXPECT_TRUE(ok) << "canvas not white; saved canvas.ppm";
    return p;
  }

  void expectQuitsWith(unsigned long key, bool shifted) {
    pressKey(server.display(), key, shifted);
    EXPECT_EQ(program->wait(10s), std::optional<int>(0))
        << "key " << key << (shifted ? " with shift" : "");
  }

  std::string errorText() const { return slurp(errors); }

  ScratchFolder scratch; // outlives the programs that write into it
  XServer server{screenWidth, screenHeight};
  std::string errors;
  std::optional<Child> wm;
  std::optional<Child> program;
  ::Window window = 0;
};
