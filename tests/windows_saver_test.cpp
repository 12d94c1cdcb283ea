// orbelane.scr, the Windows screensaver, under Wine on Mesa's llvmpipe: a
// fresh Wine prefix for each test on an X server of its own. Its rested
// picture is orbelane-still's, pixel for pixel; the registry's settings
// choose the picture; a key, a click or a move of the mouse ends it, a
// jitter does not; a second one leaves the first alone; other requests
// are refused in one line. The preview and the settings dialog are run as
// Windows runs them, by a host program with a window of its own.
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/resting.h"
#include "tests/scratch.h"
#include "tests/still_of.h"
#include "tests/wine_prefix.h"
#include "tests/x_session.h"

namespace {

struct Size {
  int width, height;
};
// For the tests' names as ctest lists them.
void PrintTo(const Size &size, std::ostream *out) {
  *out << size.width << "x" << size.height;
}

class WindowsSaver : public testing::Test {
protected:
  void SetUp() override {
    if (!wineInstalled())
      GTEST_SKIP() << "Wine is not installed (Debian packages wine and "
                      "wine64): the Windows screensaver's tests need it";
    ASSERT_TRUE(fs::exists(ORBELANE_SCR_PATH))
        << ORBELANE_SCR_PATH << " is missing: tools/windows.sh builds it";
  }

  void TearDown() override {
    saver.reset();
    winePrefix.end();
  }

  // An X server of that size and a new Wine prefix on it.
  void boot(Size size) {
    server.emplace(size.width, size.height);
    bootOn(programEnvironment(*server), server->display());
  }

  // A new Wine prefix on the X server of `xEnvironment`, reached through
  // `x` (the test's own connection to it).
  void bootOn(std::vector<std::string> xEnvironment, Display *x) {
    xDisplay = x;
    winePrefix.boot(dir / "prefix", std::move(xEnvironment),
                    dir / "wineboot.log");
    if (HasFatalFailure())
      return;
    // The pointer where the tests move it from.
    movePointer(display(), pointerX, pointerY);
  }

  Display *display() { return xDisplay; }

  // `wine ARGS...` to its end; its status, or nothing after 60 s.
  std::optional<int> wine(std::vector<std::string> args,
                          const std::string &out = "/dev/null") {
    args.insert(args.begin(), "wine");
    return Child(args, env, ChildIo{out, "/dev/null", ""}).wait(60s);
  }

  void setDword(const std::string &name, unsigned long value) {
    ASSERT_EQ(wine({"reg", "add", "HKCU\\Software\\Orbelane", "/v", name, "/t",
                    "REG_DWORD", "/d", std::to_string(value), "/f"}),
              std::optional<int>(0))
        << "reg add " << name << " did not succeed within 60 s";
  }

  // A DWORD of the saver's key, from the registry.
  std::optional<unsigned long> dword(const std::string &name) {
    const std::string out = (dir / "reg-query").string();
    if (wine({"reg", "query", "HKCU\\Software\\Orbelane", "/v", name}, out) !=
        std::optional<int>(0))
      return std::nullopt;
    std::smatch m;
    const std::string text = slurp(out);
    if (!std::regex_search(text, m,
                           std::regex(name + "\\s+REG_DWORD\\s+0x([0-9a-f]+)")))
      return std::nullopt;
    return std::stoul(m[1], nullptr, 16);
  }
  // The seed the saver says it drew.
  std::optional<unsigned long> lastSeed() { return dword("LastSeed"); }
  // All the key holds, as reg query lists it.
  std::string key() {
    const std::string out = (dir / "reg-key").string();
    EXPECT_EQ(wine({"reg", "query", "HKCU\\Software\\Orbelane"}, out),
              std::optional<int>(0))
        << "reg query did not succeed within 60 s";
    return slurp(out);
  }

  // orbelane.scr with `request`, or with no argument when it is empty.
  void start(const std::string &request = "/s") {
    fs::remove(dir / "stderr");
    std::vector<std::string> argv{"wine", ORBELANE_SCR_PATH};
    if (!request.empty())
      argv.push_back(request);
    saver.emplace(argv, env, ChildIo{"", (dir / "stderr").string(), ""});
  }

  Picture screen() {
    const std::optional<Picture> p =
        capture(display(), DefaultRootWindow(display()));
    return p ? *p : Picture{};
  }

  // The screen once the saver rests: the same on two looks a second apart,
  // not blank, and no processor time used in between.
  Picture rested() {
    Picture last;
    EXPECT_TRUE(waitForRest(
        saver->pid(), [this] { return screen(); }, 120s, last))
        << "the saver did not come to rest within 120 s; its errors: "
        << slurp((dir / "stderr").string());
    return last;
  }

  // Whether it runs still after `time`, not having ended.
  bool stillRunning(std::chrono::milliseconds time) {
    std::this_thread::sleep_for(time);
    return saver->running();
  }

  std::optional<int> end(std::chrono::milliseconds within = 30s) {
    return saver->wait(within);
  }

  Picture still(unsigned long seed, long ticks, Size size) {
    const std::string wxh =
        std::to_string(size.width) + "x" + std::to_string(size.height);
    return stillOf((dir / ("still-" + std::to_string(seed) + ".png")).string(),
                   {"--seed", std::to_string(seed), "--ticks",
                    std::to_string(ticks), "--size", wxh});
  }

  // Pixels of the screen unlike the still's; saved for a look when any.
  long differ(const Picture &shown, const Picture &drawn,
              const std::string &tag) {
    const long n = differing(shown, drawn);
    if (n) {
      shown.savePpm((dir / (tag + "-screen.ppm")).string());
      drawn.savePpm((dir / (tag + "-still.ppm")).string());
    }
    return n;
  }

  static constexpr int pointerX = 100, pointerY = 100;
  static constexpr long ticks = 90;
  ScratchFolder scratch;
  const fs::path dir = scratch.path();
  std::optional<XServer> server;
  Display *xDisplay = nullptr;
  WinePrefix winePrefix;
  const std::vector<std::string> &env = winePrefix.env();
  std::optional<Child> saver;
};

class RestedPicture : public WindowsSaver,
                      public testing::WithParamInterface<Size> {};

// Ten runs in a row at each size, each ended by a key.
TEST_P(RestedPicture, IsTheStillsTenTimesInARow) {
  const Size size = GetParam();
  boot(size);
  setDword("Ticks", ticks);
  const Picture drawn = still(1, ticks, size);
  ASSERT_LT(drawn.fraction(white), 0.99) << "the still has lines";
  constexpr int runs = 10;
  int matched = 0;
  for (int run = 1; run <= runs; ++run) {
    start();
    const Picture shown = rested();
    const long n = differ(shown, drawn, "run" + std::to_string(run));
    EXPECT_EQ(n, 0) << "run " << run << ": " << n << " of "
                    << drawn.pixels.size() << " pixels differ from the still";
    matched += n == 0;
    if (run == 1) {
      // Wine's opengl32 draws with Mesa's software renderer.
      const std::string maps =
          slurp("/proc/" + std::to_string(saver->pid()) + "/maps");
      EXPECT_NE(maps.find("swrast_dri.so"), std::string::npos)
          << "Mesa's swrast_dri.so is not loaded in the saver";
      EXPECT_FALSE(pointerVisible(display())) << "the pointer is hidden";
    }
    pressKey(display(), XK_space);
    EXPECT_EQ(end(), std::optional<int>(0))
        << "run " << run << ": a key did not end the saver with 0 within 30 s";
  }
  std::printf("%dx%d: %d of %d runs matched the still\n", size.width,
              size.height, matched, runs);
  EXPECT_EQ(matched, runs);
}

INSTANTIATE_TEST_SUITE_P(Sizes, RestedPicture,
                         testing::Values(Size{1024, 768}, Size{1920, 1080}),
                         [](const testing::TestParamInfo<Size> &info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

// While it grows the lines are drawn on the window as well as on the
// canvas: what the screen shows then lies on the still of the ticks to
// come, and gains lines.
TEST_F(WindowsSaver, GrowsOnTheWindow) {
  const Size size{1920, 1080};
  boot(size);
  constexpr long many = 400; // about 15 s of growing here
  setDword("Ticks", many);
  const Picture drawn = still(1, many, size);
  start();
  std::vector<Picture> looks;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (looks.size() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(3s);
    const Picture p = screen();
    if (p.fraction(white) < 1.0 && p.fraction(white) > drawn.fraction(white))
      looks.push_back(p);
  }
  ASSERT_EQ(looks.size(), 2u)
      << "two looks at the growing picture within 60 s, each with lines";
  for (const Picture &p : looks)
    EXPECT_GT(overlap(p, drawn), 0.999)
        << "its lines lie where the still's are";
  EXPECT_GT(looks[0].fraction(white), looks[1].fraction(white))
      << "it gains lines";
  pressKey(display(), XK_Escape);
  EXPECT_EQ(end(), std::optional<int>(0));
}

TEST_F(WindowsSaver, SeedFromTheRegistry) {
  const Size size{1024, 768};
  boot(size);
  setDword("Ticks", ticks);
  setDword("Seed", 7);
  start();
  const Picture shown = rested();
  EXPECT_EQ(lastSeed(), std::optional<unsigned long>(7));
  EXPECT_EQ(differ(shown, still(7, ticks, size), "seed7"), 0);
  EXPECT_GT(differ(shown, still(1, ticks, size), "seed1"), 0)
      << "seed 7 draws another picture than seed 1";
  pressKey(display(), XK_Escape);
  EXPECT_EQ(end(), std::optional<int>(0));
}

TEST_F(WindowsSaver, OutOfRangeSettingsAreTheDefaults) {
  const Size size{1024, 768};
  boot(size);
  setDword("Ticks", ticks);
  setDword("Seed", 0);
  setDword("RandomSeed", 2);
  setDword("LookWidth", 512); // without a LookHeight: one-pixel lines
  start();
  const Picture shown = rested();
  EXPECT_EQ(lastSeed(), std::optional<unsigned long>(1));
  EXPECT_EQ(differ(shown, still(1, ticks, size), "defaults"), 0);
  pressKey(display(), XK_Escape);
  EXPECT_EQ(end(), std::optional<int>(0));
}

TEST_F(WindowsSaver, RandomSeedIsTold) {
  const Size size{1024, 768};
  boot(size);
  setDword("Ticks", ticks);
  setDword("RandomSeed", 1);
  std::vector<unsigned long> seeds;
  std::vector<Picture> shown;
  for (int run = 0; run < 2; ++run) {
    start();
    shown.push_back(rested());
    const std::optional<unsigned long> seed = lastSeed();
    ASSERT_TRUE(seed) << "no LastSeed in the registry";
    seeds.push_back(*seed);
    std::printf("run %d drew seed %lu\n", run + 1, *seed);
    EXPECT_EQ(differ(shown.back(), still(*seed, ticks, size),
                     "random" + std::to_string(run)),
              0)
        << "the picture of seed " << *seed;
    pressKey(display(), XK_Escape);
    EXPECT_EQ(end(), std::optional<int>(0));
  }
  EXPECT_NE(seeds[0], seeds[1]);
  EXPECT_GT(differing(shown[0], shown[1]), 0);
}

// Each way to end it, each with another spelling of the request Windows
// uses; a jitter first, which must not end it.
TEST_F(WindowsSaver, EndsOnAKeyAClickOrAMoveNotOnAJitter) {
  boot({1024, 768});
  setDword("Ticks", 30);
  struct Case {
    const char *what;
    std::string request;
    std::function<void(Display *)> act;
  };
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
    movePointer(display(), pointerX, pointerY);
    start(c.request);
    rested();
    movePointer(display(), pointerX + 2, pointerY + 1);
    movePointer(display(), pointerX + 1, pointerY + 2);
    ASSERT_TRUE(stillRunning(2s)) << "a jitter of 2 pixels ended it";
    c.act(display());
    EXPECT_EQ(end(), std::optional<int>(0))
        << c.what << " did not end it with 0 within 30 s";
  }
}

TEST_F(WindowsSaver, ASecondOneEndsAtOnce) {
  boot({1024, 768});
  setDword("Ticks", 30);
  start();
  const Picture first = rested();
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

// Two monitors of different sizes side by side: a window on each, each
// holding the still of its own size. Xvfb has no RandR outputs to place, so
// this runs Xorg with its dummy video driver, which takes root.
class TwoMonitors : public WindowsSaver {
protected:
  void SetUp() override {
    WindowsSaver::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    const std::string missing = twoMonitorXorgMissing();
    if (!missing.empty())
      GTEST_SKIP() << missing;
    std::string why;
    name = startTwoMonitorXorg(dir, xorg, why);
    ASSERT_FALSE(name.empty()) << why;
    x = XOpenDisplay(name.c_str());
    ASSERT_TRUE(x) << "cannot connect to " << name;
    bootOn({"DISPLAY=" + name, "LIBGL_ALWAYS_SOFTWARE=1"}, x);
  }

  void TearDown() override {
    WindowsSaver::TearDown();
    if (x)
      XCloseDisplay(x);
  }

  std::optional<Child> xorg;
  std::string name;
  Display *x = nullptr;
};

Picture part(const Picture &whole, int left, Size size) {
  Picture p{size.width, size.height, {}};
  for (int y = 0; y < size.height; ++y)
    for (int i = 0; i < size.width; ++i)
      p.pixels.push_back(whole.pixels[std::size_t(y) * whole.width + left + i]);
  return p;
}

TEST_F(TwoMonitors, EachHoldsTheStillOfItsOwnSize) {
  setDword("Ticks", 100);
  setDword("Seed", 3);
  start();
  const Picture shown = rested();
  ASSERT_EQ(shown.width, 3200);
  const struct {
    int left;
    Size size;
  } monitors[] = {{0, {1920, 1080}}, {1920, {1280, 1024}}};
  for (const auto &m : monitors) {
    const long n = differ(part(shown, m.left, m.size), still(3, 100, m.size),
                          "monitor" + std::to_string(m.size.width));
    std::printf("%dx%d monitor: %ld pixels differ from the still\n",
                m.size.width, m.size.height, n);
    EXPECT_EQ(n, 0) << "the " << m.size.width << "x" << m.size.height
                    << " monitor";
  }
  pressKey(display(), XK_Escape);
  EXPECT_EQ(end(), std::optional<int>(0));
}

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
  setDword("Ticks", 40);
  setDword("RandomSeed", 1);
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
      setDword(name, value);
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

// Typed through X: a seed, then Ticks, each refused while out of range (a
// message, the field's text selected again for the next try), then OK;
// Cancel; and Keep it.
TEST_F(WithHost, DialogWritesWhatIsTypedAndRefusesWhatIsOutOfRange) {
  boot({1024, 768});
  setDword("Seed", 5);
  setDword("LastSeed", 99);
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
  setDword("RandomSeed", 1);
  start("/c");
  ASSERT_TRUE(focus("Orbelane settings")) << "the dialog on the X screen";
  type("\t\t \t"); // to Keep it, pressed, on to Ticks
  pressKey(display(), XK_Return);
  EXPECT_EQ(end(), std::optional<int>(0));
  EXPECT_EQ(dword("Seed"), std::optional<unsigned long>(99));
  EXPECT_EQ(dword("RandomSeed"), std::optional<unsigned long>(0));
}

} // namespace
