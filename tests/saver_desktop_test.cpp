// orbelane-saver --desktop on a private X server without a window manager:
// one window of the screen's size, marked as the desktop for window managers
// (EWMH), holding what orbelane-still draws with the same options once it
// rests, and no quit key; a daemon's window taken instead where
// XSCREENSAVER_WINDOW is set; and its bad starts, each one line.
// tests/gnome_test.cpp runs it under GNOME Shell, whose window manager keeps it
// below the other windows.
#include <X11/Xatom.h>
#include <signal.h>

#include <algorithm>

#include "tests/resting.h"
#include "tests/still_of.h"
#include "tests/window_fixture.h"

namespace {

class Desktop : public testing::Test {
protected:
  void run(std::vector<std::string> args, std::vector<std::string> env = {}) {
    args.insert(args.begin(), ORBELANE_SAVER_PATH);
    std::vector<std::string> all = programEnvironment(server);
    all.insert(all.end(), env.begin(), env.end());
    fs::remove(dir / "stderr");
    saver.emplace(args, all, ChildIo{"", (dir / "stderr").string(), ""});
  }
  std::string errorText() const { return slurp((dir / "stderr").string()); }
  Display *display() const { return server.display(); }

  // The atoms of a property of type ATOM or CARDINAL, as numbers.
  std::vector<unsigned long> property(Window w, const char *name) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(display(), w, XInternAtom(display(), name, False), 0,
                           64, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) == Success &&
        data && format == 32) {
      // Xlib hands 32-bit items over in longs, sign-extended.
      const auto *longs = reinterpret_cast<const unsigned long *>(data);
      for (unsigned long i = 0; i < count; ++i)
        values.push_back(longs[i] & 0xFFFFFFFFul);
    }
    if (data)
      XFree(data);
    return values;
  }
  unsigned long atom(const char *name) {
    return XInternAtom(display(), name, False);
  }

  // The root window's children that are mapped.
  std::vector<Window> shownTopLevels() {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    std::vector<Window> shown;
    if (XQueryTree(display(), DefaultRootWindow(display()), &root, &parent,
                   &children, &count)) {
      for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(display(), children[i], &a) &&
            a.map_state == IsViewable)
          shown.push_back(children[i]);
      }
      XFree(children);
    }
    return shown;
  }

  Picture still(const std::vector<std::string> &args) {
    return stillOf((dir / "still.png").string(), args);
  }

  void stop() {
    saver->signal(SIGTERM);
    EXPECT_EQ(saver->wait(10s), std::optional<int>(0));
    EXPECT_EQ(errorText(), "");
  }

  ScratchFolder scratch; // outlives the programs that write into it
  const fs::path dir = scratch.path();
  XServer server{1280, 800}; // not the field's 1024 x 768
  std::optional<Child> saver;
};

TEST_F(Desktop, OneDesktopWindowOfTheScreensSizeHoldsTheStill) {
  const std::vector<std::string> options{"--ticks", "150",    "--seed",
                                         "5",       "--look", "1024x768"};
  std::vector<std::string> args{"--desktop"};
  args.insert(args.end(), options.begin(), options.end());
  run(args);
  const std::optional<Window> w = waitForWindow(display(), "Orbelane", 10s);
  ASSERT_TRUE(w) << "no window titled Orbelane; the saver said: "
                 << errorText();
  EXPECT_EQ(rootGeometry(display(), *w), (Rect{0, 0, 1280, 800}));
  EXPECT_EQ(shownTopLevels(), std::vector<Window>{*w})
      << "the saver's window and no other";

  EXPECT_EQ(property(*w, "_NET_WM_WINDOW_TYPE"),
            std::vector<unsigned long>{atom("_NET_WM_WINDOW_TYPE_DESKTOP")});
  std::vector<unsigned long> states = property(*w, "_NET_WM_STATE");
  std::vector<unsigned long> wanted{
      atom("_NET_WM_STATE_BELOW"), atom("_NET_WM_STATE_STICKY"),
      atom("_NET_WM_STATE_SKIP_TASKBAR"), atom("_NET_WM_STATE_SKIP_PAGER")};
  std::sort(states.begin(), states.end());
  std::sort(wanted.begin(), wanted.end());
  EXPECT_EQ(states, wanted);
  EXPECT_EQ(property(*w, "_NET_WM_DESKTOP"),
            std::vector<unsigned long>{0xFFFFFFFFul})
      << "on every workspace";

  Picture rested;
  ASSERT_TRUE(waitForRest(
      saver->pid(), [&] { return capture(display(), *w).value_or(Picture{}); },
      120s, rested))
      << "the saver did not come to rest";
  std::vector<std::string> stillArgs{"--size", "1280x800"};
  stillArgs.insert(stillArgs.end(), options.begin(), options.end());
  const Picture drawn = still(stillArgs);
  const long differ = differing(rested, drawn);
  if (differ) {
    rested.savePpm((dir / "desktop.ppm").string());
    drawn.savePpm((dir / "still.ppm").string());
  }
  EXPECT_EQ(differ, 0) << differ << " of " << drawn.pixels.size()
                       << " pixels differ from the still";
  EXPECT_LT(rested.fraction(white), 0.99) << "lines were drawn";

  // No quit key closes a desktop, as one does the saver's own window.
  XSetInputFocus(display(), *w, RevertToParent, CurrentTime);
  pressKey(display(), XK_q);
  pressKey(display(), XK_Escape);
  EXPECT_FALSE(saver->wait(1s)) << "it ended on a key: " << errorText();
  stop();
}

// Run by a screensaver daemon, it draws where the daemon says, as --root
// does, and makes no window of its own.
TEST_F(Desktop, TheDaemonsWindowInstead) {
  const Window given = makeWindow(display(), 800, 600);
  char hex[32];
  std::snprintf(hex, sizeof hex, "0x%lx", given);
  run({"--desktop", "--ticks", "20"},
      {std::string("XSCREENSAVER_WINDOW=") + hex});
  Picture rested;
  ASSERT_TRUE(waitForRest(
      saver->pid(),
      [&] { return capture(display(), given).value_or(Picture{}); }, 60s,
      rested))
      << "the saver did not come to rest; it said: " << errorText();
  const Picture drawn = still({"--size", "800x600", "--ticks", "20"});
  EXPECT_EQ(differing(rested, drawn), 0);
  EXPECT_EQ(shownTopLevels(), std::vector<Window>{given});
  stop();
}

TEST_F(Desktop, BadStartIsOneLine) {
  const std::string both =
      "orbelane-saver: --desktop cannot be given with --root or --window-id "
      "(see --help)\n";
  struct Case {
    std::vector<std::string> args, env;
    int status;
    std::string error;
  };
  const std::vector<Case> cases{
      {{"--desktop", "--root"}, {}, 2, both},
      {{"-root", "--desktop"}, {}, 2, both},
      {{"--desktop", "--window-id", "0x400007"}, {}, 2, both},
      {{"--window-id=4194311", "--desktop"}, {}, 2, both},
      {{"--desktop"},
       {"DISPLAY=:nonexistent"},
       1,
       "orbelane-saver: cannot open the X display\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    run(c.args, c.env);
    EXPECT_EQ(saver->wait(10s), std::optional<int>(c.status));
    EXPECT_EQ(errorText(), c.error);
  }
  EXPECT_TRUE(shownTopLevels().empty()) << "no window was made";
}

} // namespace
