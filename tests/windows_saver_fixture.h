// What the tests of orbelane.scr, the Windows screensaver, share: Wine on
// Mesa's llvmpipe, a fresh Wine prefix for each test on an X server of its
// own, the registry's settings, and orbelane-still's pictures to hold the
// screen against.
#pragma once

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

struct Size {
  int width, height;
};
// For the tests' names as ctest lists them.
inline void PrintTo(const Size &size, std::ostream *out) {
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

  // `wine ARGS...` to its end; its status, or nothing after 60 s. Its
  // standard output and errors both go to `out`.
  std::optional<int> wine(std::vector<std::string> args,
                          const std::string &out = "/dev/null") {
    args.insert(args.begin(), "wine");
    return Child(args, env, ChildIo{out, out, ""}).wait(60s);
  }

  // Fails the test, with what reg said, where the value was not written;
  // callers wrap it in ASSERT_NO_FATAL_FAILURE so a test never goes on
  // without its settings.
  void setDword(const std::string &name, unsigned long value) {
    const std::string out = (dir / "reg-add").string();
    const std::optional<int> status =
        wine({"reg", "add", "HKCU\\Software\\Orbelane", "/v", name, "/t",
              "REG_DWORD", "/d", std::to_string(value), "/f"},
             out);
    ASSERT_EQ(status, std::optional<int>(0))
        << "reg add " << name << " " << value << " "
        << (status ? "ended with status " + std::to_string(*status)
                   : std::string("did not end within 60 s"))
        << ": " << slurp(out);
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
