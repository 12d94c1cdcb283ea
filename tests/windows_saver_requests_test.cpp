// What ends orbelane.scr and what it refuses: a key, a click or a move of
// the mouse ends it, a jitter does not; a second one leaves the first alone;
// other requests are refused in one line.
#include "tests/windows_saver_fixture.h"

namespace {

// Each way to end it, each with another spelling of the request Windows
// uses; a jitter first, which must not end it.
TEST_F(WindowsSaver, EndsOnAKeyAClickOrAMoveNotOnAJitter) {
  boot({1024, 768});
  // setDword's own ASSERT leaves only setDword, so the wrapper is what stops the test when a
  // setting was not written.
  ASSERT_NO_FATAL_FAILURE(setDword("Ticks", 30));
  struct Case {
    const char *what;
    std::string request;
    std::function<void(Display *)> act;
  };
  // Offsets count from the pointer's start. Both clicks name the first jitter's spot (+2, +1), so
  // the button has to end the saver, not the distance. After the jitter the pointer stands at (+1,
  // +2), so the last case moves it 5 across and 2 back, ending 6 from the start.
  const std::vector<Case> cases{
      {"a key", "/s", [](Display *d) { pressKey(d, XK_a); }},
      {"a click", "/S",
       [](Display *d) { click(d, 1, pointerX + 2, pointerY + 1); }},
      {"a right click", "-s",
       [](Display *d) { click(d, 3, pointerX + 2, pointerY + 1); }},
      {"a move of 40 pixels", "/s:1",
       [](Display *d) { movePointer(d, pointerX + 40, pointerY + 20); }},
      {"a move of 6 pixels", "/s",
       [](Display *d) { movePointer(d, pointerX + 6, pointerY); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.what) + ", started with " + c.request);
    // The case before may have left the pointer up to 40 pixels away; it goes back before the
    // saver starts, not under a running one.
    movePointer(display(), pointerX, pointerY);
    start(c.request);
    // The picture is dropped; the wait matters, so that no input is sent before the saver rests.
    rested();
    movePointer(display(), pointerX + 2, pointerY + 1);
    movePointer(display(), pointerX + 1, pointerY + 2);
    // Fatal, because a saver ended by the jitter could still give status 0 below and pass for one
    // ended by the act.
    ASSERT_TRUE(stillRunning(2s)) << "a jitter of 2 pixels ended it";
    c.act(display());
    EXPECT_EQ(end(), std::optional<int>(0))
        << c.what << " did not end it with 0 within 30 s";
  }
}

TEST_F(WindowsSaver, ASecondOneEndsAtOnce) {
  boot({1024, 768});
  ASSERT_NO_FATAL_FAILURE(setDword("Ticks", 30));
  start();
  const Picture first = rested();
  // wine() waits for the second one's end and leaves `saver` holding the first, so the checks
  // below look at the first alone.
  const std::optional<int> second = wine({ORBELANE_SCR_PATH, "/s"});
  EXPECT_EQ(second, std::optional<int>(0))
      << "a second /s did not end with 0 within 60 s";
  EXPECT_TRUE(saver->running()) << "the first one runs on";
  EXPECT_EQ(screen().pixels, first.pixels) << "and its picture is untouched";
  pressKey(display(), XK_Escape);
  EXPECT_EQ(end(), std::optional<int>(0));
}

TEST_F(WindowsSaver, OtherRequestsAreRefusedInOneLine) {
  boot({1024, 768});
  struct Case {
    std::vector<std::string> args;
    int status;
    const char *says;
  };
  const std::vector<Case> cases{
      {{"/a"}, 1, "no password"},
      {{"/a", "1234"}, 1, "no password"},
      {{"/x"}, 2, "unknown argument '/x'"},
      {{"/s", "extra"}, 2, "unknown argument '/s extra'"},
      {{"/p"}, 2, "/p needs the number of the window"},
      {{"/p", "abc"}, 2, "/p needs the number of the window"},
      {{"/p:0"}, 2, "/p needs the number of the window"},
      {{"/p", "1234"}, 2, "there is no window 1234 to draw the preview in"},
      {{"/p", "1", "2"}, 2, "unknown argument '/p 1 2'"},
      {{"/c:x"}, 2, "unknown argument '/c:x'"},
      {{"/start"}, 2, "unknown argument '/start'"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> argv{"wine", ORBELANE_SCR_PATH};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const std::string err = (dir / "refused").string();
    // Standard output is thrown away, so the text has to come on standard error. A request still
    // running after 60 s gives no status and fails the comparison.
    const std::optional<int> status =
        Child(argv, env, ChildIo{"/dev/null", err, ""}).wait(60s);
    const std::string text = slurp(err);
    SCOPED_TRACE(argv.back());
    EXPECT_EQ(status, std::optional<int>(c.status));
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
    EXPECT_TRUE(text.starts_with("orbelane.scr: ")) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  }
  EXPECT_EQ(lastSeed(), std::nullopt) << "nothing was started";
}

} // namespace
