// What the tests of orbelane-wallpaper on sway share: Debian's sway,
// headless with its software renderer, run as an ordinary user in a runtime
// folder of its own (tests/sway_session.h), grim's screenshots of it, and
// orbelane-still's pictures to compare them with pixel for pixel. Each check
// has its own compositor; each wait has a deadline and says what it waited
// for.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/power_bus.h"
#include "tests/resting.h"
#include "tests/scratch.h"
#include "tests/still_of.h"
#include "tests/sway_session.h"

inline constexpr long ticks = 90;
inline const std::string small = "800x600";
inline const std::string other = "640x480";
inline const std::string third = "720x400";
// The terminal's background, set by its config.
inline constexpr std::uint32_t termColour = 0x203040;
inline const std::string termRule =
    "for_window [app_id=\"orbelane-term\"] floating enable, resize set 320 "
    "240, move position 200 150";

struct Area {
  int x = 0, y = 0, width = 0, height = 0;
  bool has(int px, int py) const {
    return px >= x && py >= y && px < x + width && py < y + height;
  }
};

// Pixels of `colour` per thousand, in `area` or the whole picture.
inline long perMille(const Picture &p, std::uint32_t colour,
                     std::optional<Area> area = {}) {
  const Area in = area.value_or(Area{0, 0, p.width, p.height});
  long match = 0, all = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (in.has(x, y)) {
        ++all;
        match += p.pixels[std::size_t(y) * std::size_t(p.width) + x] == colour;
      }
  return all ? match * 1000 / all : 0;
}

inline long blackPixels(const Picture &p) {
  return long(std::count(p.pixels.begin(), p.pixels.end(), 0u));
}

inline std::string signalName(int number) {
  return std::string("SIG") + sigabbrev_np(number);
}

// The process's resident set in kB, from /proc/PID/status; -1 if unread.
inline long residentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:"))
      return std::stol(line.substr(6));
  return -1;
}

inline int lineCount(const std::string &text) {
  return int(std::count(text.begin(), text.end(), '\n'));
}

// Sway, grim and swaymsg, or the test is skipped saying which is missing.
#define NEED_PROGRAMS(...)                                                     \
  do {                                                                         \
    const std::string missing = missingProgram({__VA_ARGS__});                 \
    if (!missing.empty())                                                      \
      GTEST_SKIP() << missing << " is not installed: this check needs it";     \
  } while (0)

class Wallpaper : public testing::Test {
protected:
  void SetUp() override { NEED_PROGRAMS("sway", "swaymsg", "grim"); }

  void startSway(const std::string &size,
                 const std::vector<std::string> &config = {}) {
    sway.emplace(dir, size, config);
  }

  // The still of `n` ticks at that size (with the look of `look`, if
  // given), made once.
  const Picture &stillOf(long n, const std::string &size,
                         std::uint32_t seed = 1, const std::string &look = {}) {
    const std::string name = "still-" + std::to_string(n) + "-" + size + "-" +
                             std::to_string(seed) + "-" + look + ".png";
    auto found = stills.find(name);
    if (found != stills.end())
      return found->second;
    std::vector<std::string> args{"--ticks", std::to_string(n),
                                  "--size",  size,
                                  "--seed",  std::to_string(seed)};
    if (!look.empty())
      args.insert(args.end(), {"--look", look});
    MadeStill made = makeStill((dir / name).string(), args);
    if (!made.picture)
      throw std::runtime_error(made.failure);
    return stills.emplace(name, std::move(*made.picture)).first->second;
  }

  // The wallpaper with these options on the session's compositor, under a
  // shell's `ulimit` with `limit` if given ("-v 250000"); what it says goes
  // to `errFile`.
  Child startWallpaper(std::vector<std::string> args,
                       std::vector<std::string> env = {},
                       const std::string &limit = {}) {
    args.insert(args.begin(), ORBELANE_WALLPAPER_PATH);
    // Only the standard descriptors under a limit, as from a terminal:
    // ctest leaves its log open in the tests, which the wallpaper would
    // count against itself.
    if (!limit.empty())
      args.insert(args.begin(),
                  {"sh", "-c",
                   "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&- && ulimit " +
                       limit + " && exec \"$@\"",
                   "sh"});
    // Not the last run's lines while the new one starts.
    std::error_code ignored;
    fs::remove(errFile, ignored);
    if (sway) {
      const std::vector<std::string> client = sway->clientEnvironment();
      env.insert(env.begin(), client.begin(), client.end());
    }
    return Child(args, env, ChildIo{"", errFile.string(), ""});
  }
  std::string said() const { return slurp(errFile.string()); }

  // Ended by `number` within 10 s, with status 0 and nothing said but
  // `expected`.
  testing::AssertionResult stop(Child &wallpaper, int number,
                                const std::string &expected = {}) {
    wallpaper.signal(number);
    const std::optional<int> status = wallpaper.wait(10s);
    if (!status)
      return testing::AssertionFailure()
             << "the wallpaper had not ended 10 s after " << signalName(number);
    if (*status != 0)
      return testing::AssertionFailure()
             << "status " << *status << " after " << signalName(number)
             << "; it said: " << said();
    if (said() != expected)
      return testing::AssertionFailure()
             << "said on " << signalName(number) << ": " << said();
    return testing::AssertionSuccess();
  }

  // Ended by itself within 10 s of `after`, with status 1 and `lines`
  // lines said.
  testing::AssertionResult endsSaying(Child &wallpaper, int lines,
                                      const std::string &after) {
    const std::optional<int> status = wallpaper.wait(10s);
    if (!status)
      return testing::AssertionFailure()
             << "the wallpaper had not ended 10 s after " << after;
    if (*status != 1 || lineCount(said()) != lines)
      return testing::AssertionFailure()
             << "status " << *status << " (not 1) or not " << lines
             << " lines after " << after << "; it said: " << said();
    return testing::AssertionSuccess();
  }

  // Screenshots (of one output, or all) until one equals `still`, outside
  // `leftOut` if given, `every` apart for 30 s at most; `shot` keeps the
  // last.
  testing::AssertionResult untilSame(const Picture &still,
                                     const std::string &output = {},
                                     std::optional<Area> leftOut = {},
                                     std::chrono::milliseconds every = 300ms) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    std::string last = "no screenshot";
    while (std::chrono::steady_clock::now() < deadline) {
      std::string why;
      std::optional<Picture> taken = sway->screenshot(output, &why);
      if (!taken) {
        last = why;
      } else {
        shot = std::move(*taken);
        if (shot.width != still.width || shot.height != still.height) {
          last = "sizes differ: " + sizeOf(shot) + ", " + sizeOf(still);
        } else {
          long differ = 0, compared = 0;
          for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x) {
              if (leftOut && leftOut->has(x, y))
                continue;
              const std::size_t i = std::size_t(y) * shot.width + x;
              ++compared;
              differ += shot.pixels[i] != still.pixels[i];
            }
          if (differ == 0)
            return testing::AssertionSuccess();
          last = std::to_string(differ) + " of " + std::to_string(compared) +
                 " pixels differ";
        }
      }
      std::this_thread::sleep_for(every);
    }
    return testing::AssertionFailure()
           << "no screenshot" << (output.empty() ? "" : " of " + output)
           << " equal to the still in 30 s; the last: " << last << keepShot();
  }

  testing::AssertionResult grewIntoTheStill(const Picture &still,
                                            const std::string &output,
                                            bool added = false);

  // The last screenshot, kept where a person can look at it.
  std::string keepShot() {
    const testing::TestInfo *test =
        testing::UnitTest::GetInstance()->current_test_info();
    const fs::path kept =
        fs::temp_directory_path() /
        ("orbelane-wayland-" + std::string(test->name()) + ".png");
    std::error_code error;
    fs::copy_file(sway->lastShotFile(), kept,
                  fs::copy_options::overwrite_existing, error);
    return error ? std::string() : " (kept as " + kept.string() + ")";
  }

  // A screenshot, or the test fails saying why.
  Picture screenshot(const std::string &output = {}) {
    std::string why;
    std::optional<Picture> taken = sway->screenshot(output, &why);
    if (!taken)
      throw std::runtime_error("no screenshot" +
                               (output.empty() ? "" : " of " + output) + ": " +
                               why);
    return std::move(*taken);
  }

  // A terminal of that colour, with no output.
  Child startTerminal() {
    const fs::path ini = dir / "foot.ini";
    std::ofstream(ini) << "[colors]\nbackground=203040\n";
    return Child(
        {"foot", "-c", ini.string(), "-a", "orbelane-term", "sleep", "600"},
        sway->clientEnvironment(), ChildIo{"/dev/null", "/dev/null", ""});
  }

  void TearDown() override {
    if (HasFailure() && sway)
      std::cerr << "sway's last lines:\n" << sway->logTail() << "\n";
  }

  ScratchFolder scratch;
  const fs::path dir = scratch.path();
  const fs::path errFile = dir / "wallpaper.err";
  std::map<std::string, Picture> stills;
  std::optional<SwaySession> sway;
  Picture shot;
};
