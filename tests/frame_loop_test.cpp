// The frame loop's contract with GLUT and GL: what start-up prepares, and
// what each callback submits, checked against the recording stand-in.
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <tuple>
#include <vector>

#include "app/frame_loop.h"
#include "field/circle.h"
#include "tests/gl_recorder.h"

namespace {

using Positions = std::vector<std::array<float, 2>>;

// Start-up runs once a process, as in the program; every test then begins
// from the state right after it, whatever ran before.
class FrameLoop : public testing::Test {
protected:
  static void SetUpTestSuite() {
    // The saved positions double as the mark that start-up has already run.
    if (!start.empty())
      return; // a repeated run of the suite
    static char name[] = "orbelane";
    static char *argv[] = {name, nullptr};
    int argc = 1;
    glCalls().clear();
    // The program's state when the first tick is armed.
    afterEachCall() = [](const GlCall &call) {
      // The hook sees every recorded call, but the state matters at the moment the timer is armed.
      // Looked at after start-up, everything would be set whatever the order had been.
      if (call.name != "glutTimerFunc")
        return;
      armedWithCircles = std::all_of(circles.begin(), circles.end(),
                                     [](const Circle *c) { return c; });
      const GlutCallbacks &set = glutCallbacks();
      armedWithCallbacks = set.display && set.reshape && set.keyboard;
    };
    status = runOrbelane(argc, argv);
    // Removed at once, or the timer tests, which arm it again, would overwrite the two flags.
    afterEachCall() = nullptr;
    startUp = glCalls();
    start = positions();
  }
  void SetUp() override {
    // Puts back the frame loop's own state, so the next display counts as the first and no wipe is
    // left over from an earlier test.
    firstFrame = true;
    pendingWipe = {};
    // Writes the places into the existing circles rather than building new ones, so the table's
    // pointers stay as start-up left them.
    for (std::size_t i = 0; i < start.size(); ++i)
      std::tie(circles[i]->x, circles[i]->y) =
          std::pair(start[i][0], start[i][1]);
    windowSize() = {};
    screenSize() = {1280, 800};
    windowOpen() = true;
    glCalls().clear();
  }

  static Positions positions() {
    Positions p;
    for (const Circle *c : circles)
      p.push_back({c->x, c->y});
    return p;
  }

  // Static because the once-only set-up that fills them is static. The -1 can't be mistaken for
  // the 0 a finished run returns.
  static inline int status = -1;
  static inline bool armedWithCircles = false, armedWithCallbacks = false;
  static inline std::vector<GlCall> startUp;
  static inline Positions start;
};

// Start-up only prepares: the first tick is armed once the window, the
// canvas's GL state, the circles and the callbacks it needs all exist, and
// falls due a while later, from inside the main loop.
TEST_F(FrameLoop, FirstTickIsArmedForLaterOnceAllItNeedsExists) {
  const auto at = [&](const std::string &name) {
    return std::find_if(startUp.begin(), startUp.end(),
                        [&](const GlCall &c) { return c.name == name; });
  };
  // The recorder joins the window's title to the call's name, so this looks for the title too.
  const auto window = at("glutCreateWindow Orbelane");
  const auto timer = at("glutTimerFunc");
  ASSERT_NE(window, startUp.end());
  ASSERT_NE(timer, startUp.end());
  EXPECT_EQ(
      std::count_if(startUp.begin(), startUp.end(),
                    [](const GlCall &c) { return c.name == "glutTimerFunc"; }),
      1);
  EXPECT_EQ(timer->args.at(0), 200) << "ms from start-up to the first lines";
  // The prefix test lets GLUT calls through but also catches GLU ones such as gluOrtho2D, which
  // need a context as well.
  for (auto c = startUp.begin(); c != window; ++c)
    EXPECT_FALSE(c->name.starts_with("gl") && !c->name.starts_with("glut"))
        << c->name << " before there is a GL context";

  // The canvas: white, and lines that blend into it.
  const std::vector<GlCall> beforeTimer(window, timer);
  // Looks for each call anywhere between the window and the timer, since the order among the three
  // doesn't matter.
  for (const GlCall &state : std::vector<GlCall>{
           {"glClearColor", {1, 1, 1, 1}},
           {"glEnable", {GL_BLEND}},
           {"glBlendFunc", {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}}})
    EXPECT_NE(std::find(beforeTimer.begin(), beforeTimer.end(), state),
              beforeTimer.end())
        << testing::PrintToString(state) << " not set before the first tick";
  EXPECT_TRUE(armedWithCircles) << "the first tick would find no circles";
  EXPECT_TRUE(armedWithCallbacks)
      << "display, reshape and keyboard not registered before the first tick";

  ASSERT_FALSE(startUp.empty());
  EXPECT_EQ(startUp.back().name, "glutMainLoop") << "the last thing it does";
  EXPECT_EQ(status, 0) << "a main loop that returns ends the program with 0";
}

TEST_F(FrameLoop, RegistersItsCallbacksAndBuildsTheCircles) {
  EXPECT_EQ(glutCallbacks().display, &onDisplay);
  EXPECT_EQ(glutCallbacks().reshape, &onReshape);
  EXPECT_EQ(glutCallbacks().mouse, &onMouse);
  EXPECT_EQ(glutCallbacks().keyboard, &onKeyboard);
  EXPECT_EQ(glutCallbacks().timer, &onTimer);
  for (int i = 0; i < circleCount; ++i)
    ASSERT_NE(circles[i], nullptr) << i;
  EXPECT_EQ(circles[0]->x, 458.34375f);
}

TEST_F(FrameLoop, DisplayClearsOnlyTheFirstTimeAndMovesEveryCircle) {
  Positions expected = positions();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    for (std::size_t i = 0; i < expected.size(); ++i) {
      // Steps a copy, so the real circle stays put until display() runs. The check is that a
      // display moves each circle by exactly one move(), whatever that does.
      Circle step = *circles[i];
      step.move();
      expected[i] = {step.x, step.y};
    }
    glCalls().clear();
    glutCallbacks().display();
    std::vector<GlCall> calls;
    if (round == 0) {
      calls.push_back({"glClearColor", {1, 1, 1, 1}});
      calls.push_back({"glClear", {GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT}});
    }
    calls.push_back({"glFlush", {}});
    EXPECT_EQ(glCalls(), calls);
    EXPECT_EQ(positions(), expected);
  }
}

// Lists the calls one wipe must make. The projection is the same for every size, so a 300 by 900
// window shows the whole field, stretched.
std::vector<GlCall> wipeAt(int w, int h) {
  // Both sides must equal the screen's: with the 1280 by 800 set before each test, 1920 by 1080
  // keeps the pointer.
  const bool fullScreen = w == screenSize().width && h == screenSize().height;
  return {
      // The pointer is hidden over the whole screen only.
      {"glutSetCursor",
       {double(fullScreen ? GLUT_CURSOR_NONE : GLUT_CURSOR_INHERIT)}},
      {"glViewport", {0, 0, double(w), double(h)}},
      {"glMatrixMode", {GL_PROJECTION}},
      {"glLoadIdentity", {}},
      {"gluOrtho2D", {-512, 512, -384, 384}},
      {"glMatrixMode", {GL_MODELVIEW}},
      {"glLoadIdentity", {}},
      // Makes Mesa take the window's new size before the wipe.
      {"glClear", {GL_COLOR_BUFFER_BIT}},
      {"glFlush", {}},
      {"glClear", {GL_COLOR_BUFFER_BIT}},
  };
}

TEST_F(FrameLoop, ReshapeSetsViewportAndFixedProjectionAndWipes) {
  const auto before = positions();
  for (auto [w, h] :
       {std::pair{1024, 768}, {1280, 800}, {1920, 1080}, {300, 900}}) {
    // The window already has the size that reshape announces, so the one wipe is enough; the next
    // test covers the other case.
    windowSize() = {w, h};
    glCalls().clear();
    glutCallbacks().reshape(w, h);
    EXPECT_EQ(glCalls(), wipeAt(w, h));
  }
  EXPECT_EQ(positions(), before) << "a wipe keeps the circles where they are";
}

TEST_F(FrameLoop, SizeAnnouncedBeforeTheServerHasItIsWipedAgainOnceItHas) {
  glutCallbacks().display(); // the first display's own wipe is not at issue
  // Sets the two sizes apart: the server still has 1280 by 800 when reshape announces 1024 by 768.
  // The wipe is done at once and also stays pending.
  windowSize() = {1280, 800};
  glCalls().clear();
  glutCallbacks().reshape(1024, 768);
  EXPECT_EQ(glCalls(), wipeAt(1024, 768));

  const std::vector<GlCall> flushOnly{{"glFlush", {}}};
  for (int i = 0; i < 3; ++i) {
    glCalls().clear();
    glutCallbacks().display();
    EXPECT_EQ(glCalls(), flushOnly) << "the window does not have it yet";
  }

  // The server catches up, so the next display repeats the full wipe ahead of its usual flush.
  windowSize() = {1024, 768};
  glCalls().clear();
  glutCallbacks().display();
  std::vector<GlCall> expected = wipeAt(1024, 768);
  expected.push_back({"glFlush", {}});
  EXPECT_EQ(glCalls(), expected);

  glCalls().clear();
  glutCallbacks().display();
  EXPECT_EQ(glCalls(), flushOnly) << "wiped once, not at every display";
}

TEST_F(FrameLoop, TimerDrawsTheChordsThenAsksForRedisplayAndRearms) {
  const auto before = positions();
  // Drawing leaves the circles in place, so a pass drawn here gives the very calls the tick must
  // make. After them come the redisplay request and a timer of 30 ms with the value 1.
  drawChordPass(circles);
  std::vector<GlCall> expected = glCalls();
  ASSERT_FALSE(expected.empty());
  expected.push_back({"glutPostRedisplay", {}});
  expected.push_back({"glutTimerFunc", {30, 1}});

  glCalls().clear();
  glutCallbacks().timer(1);
  EXPECT_EQ(glCalls(), expected);
  EXPECT_EQ(positions(), before) << "the tick draws; only display moves";
}

TEST_F(FrameLoop, TimerDueAfterTheWindowIsGoneDrawsNothing) {
  // GLUT has no call to cancel an armed timer, so one can still fall due after the window has
  // closed.
  windowOpen() = false;
  glutCallbacks().timer(1);
  EXPECT_EQ(glCalls(), std::vector<GlCall>{}) << "no lines, and not re-armed";
}

TEST_F(FrameLoop, OnlyQuitKeysLeaveTheLoop) {
  // Covers the whole range of an unsigned char, so a key added by accident would show up. 27 is
  // Escape, and both cases of q count; 10 and 20 are just a pointer position.
  for (int key = 0; key < 256; ++key) {
    glCalls().clear();
    glutCallbacks().keyboard(static_cast<unsigned char>(key), 10, 20);
    const bool quits = key == 'q' || key == 'Q' || key == 27;
    if (quits)
      EXPECT_EQ(glCalls(), (std::vector<GlCall>{{"glutLeaveMainLoop", {}}}))
          << key;
    else
      EXPECT_TRUE(glCalls().empty()) << key;
  }
}

} // namespace
