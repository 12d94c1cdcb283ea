// orbelane.scr's preview and settings dialog, run as Windows runs them by a
// host program with a window of its own.
#include "tests/windows_saver_fixture.h"

namespace {

// The preview and the settings dialog, started by orbelane-test-host.exe
// (tests/windows_preview_host.cpp) with a window of its own, as Windows'
// screen saver settings start them, and reporting what it sees from the
// Windows side. Wine 8 does not put what a process draws with OpenGL into
// a child window of another process's window on the X screen (seen: the
// host's client area stays its own grey), so the preview's pixels are not
// looked at: its window, its size, its rest and its end are.
class WithHost : public WindowsSaver {
protected:
  void SetUp() override {
    WindowsSaver::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    ASSERT_TRUE(fs::exists(ORBELANE_TEST_HOST_PATH))
        << ORBELANE_TEST_HOST_PATH << " is missing: tools/windows.sh builds it";
  }

  // Wine's name for a file of this machine.
  static std::string windowsPath(const fs::path &path) {
    std::string out = "Z:" + path.string();
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
  }

  void startHost(std::vector<std::string> args) {
    args.insert(args.begin(), {"wine", ORBELANE_TEST_HOST_PATH});
    fs::remove(dir / "host.out");
    host.emplace(
        args, env,
        ChildIo{(dir / "host.out").string(), (dir / "host.err").string(), ""});
  }

  // The host's first line starting with `start`, once it has written it.
  std::string hostLine(const std::string &start,
                       std::chrono::milliseconds timeout = 120s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (bool last = false;;) {
      // The host may write its line and end between the read and the look
      // at whether it runs: one more read once it has ended.
      const bool ended = !host->running();
      std::istringstream lines(slurp((dir / "host.out").string()));
      for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(start))
          return line;
        if (line.starts_with("failed")) {
          ADD_FAILURE() << "the host: " << line;
          return "";
        }
      }
      if (std::chrono::steady_clock::now() > deadline || last) {
        const std::optional<int> status = host->wait(0ms);
        ADD_FAILURE() << "no line \"" << start << "...\" from the host within "
                      << timeout.count() << " ms ("
                      << (status ? "it ended with status " +
                                       std::to_string(*status)
                                 : std::string("it still runs"))
                      << "); it said: " << slurp((dir / "host.out").string())
                      << slurp((dir / "host.err").string());
        return "";
      }
      last = ended;
      std::this_thread::sleep_for(50ms);
    }
  }

  // The process of orbelane.scr in this test's Wine prefix.
  std::optional<pid_t> scrProcess() {
    const std::string prefix = "WINEPREFIX=" + (dir / "prefix").string();
    for (pid_t pid : processIds()) {
      const fs::path proc = "/proc/" + std::to_string(pid);
      // The program Wine runs, not the host naming it among its arguments.
      const std::string command = slurp(proc / "cmdline");
      const std::string program = command.substr(0, command.find('\0'));
      const std::string environment = slurp(proc / "environ");
      if (program.ends_with("orbelane.scr") &&
          environment.find(prefix + '\0') != std::string::npos)
        return pid;
    }
    return std::nullopt;
  }

  void TearDown() override {
    host.reset();
    WindowsSaver::TearDown();
  }

  // The window titled so, given the keyboard as a window manager gives it
  // on a click (there is none on this server); false if it did not appear
  // within 60 s.
  bool focus(const std::string &title) {
    const std::optional<Window> w = waitForWindow(display(), title, 60s);
    if (!w)
      return false;
    XSetInputFocus(display(), *w, RevertToParent, CurrentTime);
    XSync(display(), False);
    return true;
  }

  std::optional<Child> host;
};

// Each spelling of the request Windows uses; the host destroys its window,
// or ends with it standing, which takes its windows with it.
TEST_F(WithHost, PreviewFillsItsWindowFollowsItAndEndsWithIt) {
  boot({1024, 768});
  ASSERT_NO_FATAL_FAILURE(setDword("Ticks", 40));
  ASSERT_NO_FATAL_FAILURE(setDword("RandomSeed", 1));
  struct Case {
    const char *args, *end;
  };
  for (const Case c : {Case{"/p %", "destroy"}, Case{"/p:%", "destroy"},
                       Case{"/P %", "exit"}}) {
    SCOPED_TRACE(std::string(c.args) + ", the host's window: " + c.end);
    const fs::path go = dir / "go";
    fs::remove(go);
    startHost({"preview", windowsPath(ORBELANE_SCR_PATH), c.args, "200", "150",
               "320", "240", windowsPath(go), c.end});
    EXPECT_EQ(hostLine("client"), "client 200x150");
    EXPECT_EQ(hostLine("child"), "child 200x150 visible yes other process yes")
        << "a child of the host's window over its client area";
    EXPECT_EQ(hostLine("resized"), "resized 320x240 child 320x240")
        << "the child follows the window's size";
    ASSERT_EQ(hostLine("ready"), "ready");
    const std::optional<pid_t> scr = scrProcess();
    ASSERT_TRUE(scr) << "no orbelane.scr process in this prefix";
    // 40 ticks and the picture of the new size drawn again: then at rest.
    bool rests = false;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!rests && std::chrono::steady_clock::now() < deadline) {
      const long used = cpuTicks(*scr);
      std::this_thread::sleep_for(2s);
      rests = cpuTicks(*scr) == used;
    }
    EXPECT_TRUE(rests) << "the preview used processor time in every 2 s for "
                          "30 s after 40 ticks";
    std::ofstream{go};
    if (std::string(c.end) == "destroy") {
      const std::string ended = hostLine("ended", 30s);
      std::smatch m;
      ASSERT_TRUE(std::regex_match(ended, m,
                                   std::regex("ended (\\d+) after (\\d+) ms")))
          << ended;
      EXPECT_EQ(m[1], "0") << "its exit status";
      EXPECT_LT(std::stol(m[2]), 1500) << "it ends within about a second";
      std::printf("%s: ended %s ms after the window was destroyed\n", c.args,
                  m[2].str().c_str());
      EXPECT_EQ(host->wait(30s), std::optional<int>(0));
    } else {
      EXPECT_EQ(host->wait(30s), std::optional<int>(0));
      const auto until = std::chrono::steady_clock::now() + 5s;
      while (fs::exists("/proc/" + std::to_string(*scr)) &&
             std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(50ms);
      EXPECT_FALSE(fs::exists("/proc/" + std::to_string(*scr)))
          << "orbelane.scr still runs 5 s after the host's end";
    }
  }
  EXPECT_EQ(lastSeed(), std::nullopt)
      << "the preview keeps the full-screen picture's LastSeed";
}

// What the dialog shows: the registry's values, or the defaults where they
// are missing or out of range; the last random seed where there is one.
TEST_F(WithHost, DialogShowsTheSettings) {
  boot({1024, 768});
  struct Case {
    const char *what;
    std::vector<std::pair<const char *, unsigned long>> values;
    std::vector<std::string> shows;
  };
  const std::vector<Case> cases{
      {"values set",
       {{"Seed", 7},
        {"RandomSeed", 1},
        {"Ticks", 500},
        {"LookWidth", 1920},
        {"LookHeight", 1080},
        {"LastSeed", 123456}},
       {"control Edit - 7", "control Button checked A &new picture each time",
        "control Static - The last random picture was seed 123456.",
        "control Button - &Keep it", "control Edit - 500",
        "control Button checked &Lines as on a 1920x1080 screen"}},
      {"out of range",
       {{"Seed", 0},
        {"RandomSeed", 2},
        {"Ticks", 2147483648},
        {"LookWidth", 0},
        {"LookHeight", 1080},
        {"LastSeed", 0}},
       {"control Edit - 1", "control Button unchecked A &new picture each time",
        "control Edit - 0",
        "control Button unchecked &Lines as on a 1024x768 screen"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto &[name, value] : c.values)
      ASSERT_NO_FATAL_FAILURE(setDword(name, value));
    const std::string before = key();
    startHost({"dialog", windowsPath(ORBELANE_SCR_PATH), "/c:%"});
    EXPECT_EQ(hostLine("dialog"), "dialog owned by the host yes");
    hostLine("shown");
    const std::string said = slurp((dir / "host.out").string());
    for (const std::string &line : c.shows)
      EXPECT_NE(said.find(line + "\n"), std::string::npos) << line << " in:\n"
                                                           << said;
    EXPECT_EQ(said.find("random picture") == std::string::npos,
              std::string(c.what) == "out of range")
        << "the last seed told only where there is one:\n"
        << said;
    ASSERT_TRUE(focus("Orbelane settings")) << "the dialog on the X screen";
    pressKey(display(), XK_Escape);
    EXPECT_EQ(hostLine("ended", 30s).substr(0, 8), "ended 0 ")
        << "Escape cancels, status 0";
    EXPECT_EQ(key(), before) << "Cancel writes nothing";
  }
}

// The last random seed is told, with Keep it, only once a random
// full-screen run has drawn one: not in a fresh prefix, not after a run of
// a seed set, and still after one once a random run has been.
TEST_F(WithHost, DialogTellsTheLastRandomSeedOnlyOnceOneWasDrawn) {
  boot({1024, 768});
  setDword("Ticks", ticks);
  struct Case {
    const char *what;
    std::optional<unsigned long> runWithSeed; // nothing: at random
    bool run, tells;
  };
  const Case cases[] = {
      {"a fresh prefix", std::nullopt, false, false},
      {"after a run of seed 7", 7, true, false},
      {"after a random run", std::nullopt, true, true},
      {"after a random run, then one of seed 7", 7, true, true},
  };
  std::optional<unsigned long> drawn;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    if (c.run) {
      setDword("RandomSeed", c.runWithSeed ? 0 : 1);
      if (c.runWithSeed)
        setDword("Seed", *c.runWithSeed);
      start();
      rested();
      pressKey(display(), XK_Escape);
      ASSERT_EQ(end(), std::optional<int>(0)) << "the full-screen run";
      if (!c.runWithSeed) {
        drawn = lastSeed();
        ASSERT_TRUE(drawn) << "the random run wrote no LastSeed";
      }
    }
    startHost({"dialog", windowsPath(ORBELANE_SCR_PATH), "/c:%"});
    hostLine("shown");
    const std::string said = slurp((dir / "host.out").string());
    if (c.tells) {
      const std::string line = "control Static - The last random picture "
                               "was seed " +
                               std::to_string(*drawn) + ".\n";
      EXPECT_NE(said.find(line), std::string::npos) << line << " in:\n" << said;
      EXPECT_NE(said.find("control Button - &Keep it\n"), std::string::npos)
          << said;
    } else {
      EXPECT_EQ(said.find("random picture"), std::string::npos) << said;
      EXPECT_EQ(said.find("Keep it"), std::string::npos) << said;
      EXPECT_EQ(lastSeed(), std::nullopt);
    }
    ASSERT_TRUE(focus("Orbelane settings")) << "the dialog on the X screen";
    pressKey(display(), XK_Escape);
    EXPECT_EQ(hostLine("ended", 30s).substr(0, 8), "ended 0 ");
  }
}

// Typed through X: a seed, then Ticks, each refused while out of range (a
// message, the field's text selected again for the next try), then OK;
// Cancel; and Keep it.
TEST_F(WithHost, DialogWritesWhatIsTypedAndRefusesWhatIsOutOfRange) {
  boot({1024, 768});
  ASSERT_NO_FATAL_FAILURE(setDword("Seed", 5));
  ASSERT_NO_FATAL_FAILURE(setDword("LastSeed", 99));
  auto type = [this](const std::string &text) {
    for (const char ch : text)
      pressKey(display(), ch >= '0' && ch <= '9'   ? XK_0 + (ch - '0')
                          : ch >= 'a' && ch <= 'z' ? XK_a + (ch - 'a')
                          : ch == '-'              ? XK_minus
                          : ch == ' '              ? XK_space
                                                   : XK_Tab);
  };
  // The message a refusal shows, then dismissed by Enter.
  auto refused = [this](const std::string &what) {
    const std::optional<Window> box = waitForWindow(display(), "Orbelane", 30s);
    EXPECT_TRUE(box) << what << ": no message within 30 s";
    if (!box)
      return;
    pressKey(display(), XK_Return);
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (findWindow(display(), "Orbelane") &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(findWindow(display(), "Orbelane"))
        << what << ": the message still shows 30 s after Enter";
  };
  startHost({"dialog", windowsPath(ORBELANE_SCR_PATH), "/c"});
  EXPECT_EQ(hostLine("dialog"), "dialog owned by the host no");
  hostLine("shown");
  ASSERT_TRUE(focus("Orbelane settings")) << "the dialog on the X screen";
  const std::string before = key();
  for (const char *bad : {"0", "2147483648", "abc", "-3"}) {
    SCOPED_TRACE(std::string("seed ") + bad);
    type(bad);
    pressKey(display(), XK_Return);
    refused(bad);
    EXPECT_TRUE(findWindow(display(), "Orbelane settings"))
        << "the dialog stays";
    EXPECT_EQ(key(), before) << "nothing written";
  }
  // Then Tab to the check box, Tab to Keep it, Tab to Ticks.
  type("42\t\t\t");
  type("x");
  pressKey(display(), XK_Return);
  refused("Ticks x");
  EXPECT_EQ(key(), before) << "nothing written";
  type("300");
  pressKey(display(), XK_Return);
  EXPECT_EQ(hostLine("ended", 30s).substr(0, 8), "ended 0 ");
  EXPECT_EQ(dword("Seed"), std::optional<unsigned long>(42));
  EXPECT_EQ(dword("Ticks"), std::optional<unsigned long>(300));
  EXPECT_EQ(dword("RandomSeed"), std::optional<unsigned long>(0));
  EXPECT_EQ(dword("LookWidth"), std::optional<unsigned long>(0));
  EXPECT_EQ(dword("LookHeight"), std::optional<unsigned long>(0));
  EXPECT_EQ(lastSeed(), std::optional<unsigned long>(99)) << "kept as it was";

  // With no argument at all too; Cancel writes nothing.
  const std::string written = key();
  start("");
  ASSERT_TRUE(focus("Orbelane settings"))
      << "no argument: the dialog on the X screen";
  type("77");
  pressKey(display(), XK_Escape);
  EXPECT_EQ(end(), std::optional<int>(0));
  EXPECT_EQ(key(), written) << "Cancel writes nothing";

  // Keep it: the last random picture's seed drawn each time from now on.
  ASSERT_NO_FATAL_FAILURE(setDword("RandomSeed", 1));
  start("/c");
  ASSERT_TRUE(focus("Orbelane settings")) << "the dialog on the X screen";
  type("\t\t \t"); // to Keep it, pressed, on to Ticks
  pressKey(display(), XK_Return);
  EXPECT_EQ(end(), std::optional<int>(0));
  EXPECT_EQ(dword("Seed"), std::optional<unsigned long>(99));
  EXPECT_EQ(dword("RandomSeed"), std::optional<unsigned long>(0));
}

} // namespace
