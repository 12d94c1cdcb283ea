// The real program in a real window: a private Xvfb, Mesa's software
// renderer, with and without a window manager. Pixels are read back from the
// X server; input arrives through XTest as a person's would.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <thread>

#include "tests/window_fixture.h"

namespace {

class Window : public RunningProgram, public testing::TestWithParam<bool> {
protected:
  void SetUp() override { startAll(GetParam()); }
};

TEST_P(Window, WhiteWhenItMapsThenGreyLinesAccumulate) {
  // Desktops match the window with orbelane.desktop by its class.
  EXPECT_EQ(windowClass(server.display(), window), "orbelane/Orbelane");
  movePointer(server.display(), 640, 400);
  EXPECT_TRUE(waitUntil([&] { return !pointerVisible(server.display()); }, 5s))
      << "the pointer shows over the full-screen drawing";
  const Picture first = waitForCanvas();
  EXPECT_EQ(first.fraction(white), 1.0) << "lines before the white canvas";

  std::vector<Picture> pictures;
  for (int i = 0; i < 3; ++i) {
    std::this_thread::sleep_for(1s);
    pictures.push_back(picture());
  }
  for (const Picture &p : pictures) {
    EXPECT_EQ(p.coloured(), 0) << "every pixel is a grey";
    EXPECT_GT(p.fraction(white), 0.5) << "the canvas stays white";
  }
  EXPECT_GT(pictures[0].darkness(), 0.0);
  EXPECT_GT(pictures[1].darkness(), pictures[0].darkness());
  EXPECT_GT(pictures[2].darkness(), pictures[1].darkness());
  expectQuitsWith(XK_q, false);
}

TEST_P(Window, OtherKeysAndClicksChangeNothing) {
  waitForCanvas();
  std::this_thread::sleep_for(1s);
  const Picture before = picture();
  for (unsigned long key : {XK_a, XK_space, XK_Return, XK_w, XK_1, XK_F1,
                            XK_F11, XK_Left, XK_Home, XK_Tab, XK_BackSpace})
    pressKey(server.display(), key);
  pressKey(server.display(), XK_a, true);
  for (unsigned int button : {1u, 2u, 3u, 4u, 5u})
    click(server.display(), button, 400, 300);
  std::this_thread::sleep_for(1s);

  EXPECT_TRUE(program->running());
  EXPECT_TRUE(hasSize(screenWidth, screenHeight));
  const Picture after = picture();
  EXPECT_EQ(after.coloured(), 0);
  EXPECT_GT(after.darkness(), before.darkness()) << "wiped, or stopped";
  EXPECT_GT(overlap(before, after), 0.95) << "the picture was wiped";
  expectQuitsWith(XK_Escape, false);
}

TEST_P(Window, ResizeWipesAndTheCirclesGoOnFromWhereTheyAre) {
  waitForCanvas();
  std::this_thread::sleep_for(300ms);
  const Picture early = picture();
  ASSERT_GT(early.darkness(), 0.0);
  std::this_thread::sleep_for(4s);

  // To a window of the requested size and back to the whole screen.
  if (GetParam())
    setFullScreen(server.display(), window, false);
  else
    XResizeWindow(server.display(), window, 1024, 768);
  XFlush(server.display());
  ASSERT_TRUE(waitUntil([&] { return hasSize(1024, 768); }, 5s));
  waitForCanvas();
  // Out of full screen, the pointer shows again over the window.
  movePointer(server.display(), 500, 400);
  EXPECT_TRUE(waitUntil([&] { return pointerVisible(server.display()); }, 5s))
      << "the pointer stays hidden over a window that is not full screen";

  if (GetParam())
    setFullScreen(server.display(), window, true);
  else
    XResizeWindow(server.display(), window, screenWidth, screenHeight);
  XFlush(server.display());
  ASSERT_TRUE(
      waitUntil([&] { return hasSize(screenWidth, screenHeight); }, 5s));
  waitForCanvas();
  std::this_thread::sleep_for(300ms);
  const Picture regrown = picture();
  EXPECT_GT(regrown.darkness(), 0.0) << "no lines after the wipe";
  EXPECT_EQ(regrown.coloured(), 0);
  // Started again from the first circles, the same lines would come back.
  EXPECT_LT(overlap(regrown, early), 0.5) << "the circles started over";
  expectQuitsWith(XK_q, false);
}

INSTANTIATE_TEST_SUITE_P(, Window, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) {
                           return info.param ? "UnderOpenbox" : "Bare";
                         });

} // namespace
