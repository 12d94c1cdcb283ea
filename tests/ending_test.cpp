// Every way the window program can end, with the status and the words it
// must end with: its quit keys (mid-animation and at once, with and without a
// window manager), a close through the window manager at several moments (one
// while a tick is due), the window destroyed by another client, and the X
// server gone.
#include <X11/keysym.h>
#include <signal.h>

#include "tests/window_fixture.h"

namespace {

using Ends = RunningProgram;

struct Ending {
  std::string name;
  bool windowManager;
  bool softpipe;
  std::function<void(Ends &)> end;
  int status;
  std::string error; // all of standard error
};

void PrintTo(const Ending &e, std::ostream *out) { *out << e.name; }

void midAnimation(Ends &e) {
  e.waitForCanvas();
  std::this_thread::sleep_for(500ms);
}

void quitKey(Ends &e, unsigned long key, bool shifted) {
  midAnimation(e);
  pressKey(e.server.display(), key, shifted);
}

void close(Ends &e) { closeThroughWindowManager(e.server.display(), e.window); }

// Another client destroys the program's window under it.
void destroyMidAnimation(Ends &e) {
  midAnimation(e);
  XDestroyWindow(e.server.display(), e.window);
  XFlush(e.server.display());
}

// The close arrives while the program is held, and it goes on only once a
// tick has fallen due: the timer and the close meet in one turn of its loop.
void closeWhileATickIsDue(Ends &e) {
  midAnimation(e);
  e.program->signal(SIGSTOP);
  close(e);
  XSync(e.server.display(), False);
  std::this_thread::sleep_for(200ms);
  e.program->signal(SIGCONT);
}

void closeAfterResize(Ends &e) {
  midAnimation(e);
  setFullScreen(e.server.display(), e.window, false);
  waitUntil(
      [&] { return rootGeometry(e.server.display(), e.window).width == 1024; },
      5s);
  close(e);
}

const std::string gone = "orbelane: the window is gone\n";
const std::string lost = "orbelane: lost the connection to the X display\n";

std::vector<Ending> endings() {
  std::vector<Ending> table{
      {"CloseAtStartUp", true, false, close, 0, ""},
      {"CloseAfterResize", true, false, closeAfterResize, 0, ""},
      {"DestroyedByAnotherClient", false, false, destroyMidAnimation, 1, gone},
      {"DestroyedUnderWindowManager", true, false, destroyMidAnimation, 1,
       gone},
      {"ServerKilled", false, false,
       [](Ends &e) {
         midAnimation(e);
         e.server.kill();
       },
       1, lost},
      {"ServerKilledAtStartUp", false, false, [](Ends &e) { e.server.kill(); },
       1, lost},
  };
  for (bool windowManager : {false, true}) {
    const std::string under = windowManager ? "UnderOpenbox" : "";
    table.push_back({"q" + under, windowManager, false,
                     [](Ends &e) { quitKey(e, XK_q, false); }, 0, ""});
    table.push_back({"ShiftQ" + under, windowManager, false,
                     [](Ends &e) { quitKey(e, XK_q, true); }, 0, ""});
    table.push_back({"Escape" + under, windowManager, false,
                     [](Ends &e) { quitKey(e, XK_Escape, false); }, 0, ""});
    // Before the first tick has drawn anything.
    table.push_back({"QuitAtOnce" + under, windowManager, false,
                     [](Ends &e) { pressKey(e.server.display(), XK_q); }, 0,
                     ""});
  }
  for (bool softpipe : {false, true}) {
    const std::string driver = softpipe ? "Softpipe" : "Llvmpipe";
    table.push_back({"Close" + driver, true, softpipe,
                     [](Ends &e) {
                       midAnimation(e);
                       close(e);
                     },
                     0, ""});
    table.push_back({"CloseWhileATickIsDue" + driver, true, softpipe,
                     closeWhileATickIsDue, 0, ""});
  }
  return table;
}

class Ending_ : public Ends, public testing::TestWithParam<Ending> {};

TEST_P(Ending_, EndsWithItsStatusAndWords) {
  const Ending &e = GetParam();
  if (e.windowManager)
    wm.emplace(server.startWindowManager());
  start(e.softpipe);
  e.end(*this);
  const std::optional<int> status = program->wait(15s);
  ASSERT_TRUE(status) << "still running";
  EXPECT_EQ(*status, e.status) << "a status above 128 is a signal";
  EXPECT_EQ(errorText(), e.error);
}

INSTANTIATE_TEST_SUITE_P(, Ending_, testing::ValuesIn(endings()),
                         [](const testing::TestParamInfo<Ending> &info) {
                           return info.param.name;
                         });

} // namespace
