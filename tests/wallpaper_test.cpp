// orbelane-wallpaper on real compositors: Debian's sway, headless with its
// software renderer, run as an ordinary user in a runtime folder of its own
// (tests/sway_session.h); grim's screenshots compared pixel for pixel with
// orbelane-still's pictures. It checks: a terminal on top intact and the
// canvas around it the still of N ticks, with swaybg below; no processor
// time at rest; 20 runs of start, match, SIGTERM; --seed random twice, each
// the still of the seed it tells; outputs scaled by 2 and 1.25, each the
// still of its own pixels; two outputs of different sizes, an output
// added at rest, one removed, one resized at rest and while growing (the
// same size kept; a new size, and an output added, growing on to the still
// of its size, never black); the others growing on while a canvas catches
// up with a long picture; 300 sizes at rest leaving the resident memory
// where it was; only the outputs named by --output drawn, each with its own
// seed, one named but absent drawn when it comes with the seed it told;
// --look of a size and of the logical size, at scale 1 and 2; 50 stop
// signals at random moments (ORBELANE_STOP_ROUNDS sets how many, for a long
// run by hand); resting on battery and growing on from
// where it was on mains, as UPower's stand-in tells; the compositor killed; an
// output too large for GL left out while the others go on, and the end when
// none is left; a table of memory limits, each drawing or ending in one line,
// never crashing; 12 outputs under 16 descriptors; stop signals while sway is
// stopped, and while a compositor that never answers holds the connection;
// swayidle's idle-screen recipe ended by a key from wtype; no compositor, a
// socket path too long and a bad option; and, where it is installed, GNOME's
// mutter, which has no layer shell. Each check is a test of its own with its
// own compositor; each wait has a deadline and says what it waited for.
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

namespace {

constexpr long ticks = 90;
const std::string small = "800x600";
const std::string other = "640x480";
const std::string third = "720x400";
// The terminal's background, set by its config.
constexpr std::uint32_t termColour = 0x203040;
const std::string termRule =
    "for_window [app_id=\"orbelane-term\"] floating enable, resize set 320 "
    "240, move position 200 150";

struct Area {
  int x = 0, y = 0, width = 0, height = 0;
  bool has(int px, int py) const {
    return px >= x && py >= y && px < x + width && py < y + height;
  }
};

// Pixels of `colour` per thousand, in `area` or the whole picture.
long perMille(const Picture &p, std::uint32_t colour,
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

long blackPixels(const Picture &p) {
  return long(std::count(p.pixels.begin(), p.pixels.end(), 0u));
}

std::string sizeOf(const Picture &p) {
  return std::to_string(p.width) + "x" + std::to_string(p.height);
}

std::string signalName(int number) {
  return std::string("SIG") + sigabbrev_np(number);
}

// The process's resident set in kB, from /proc/PID/status; -1 if unread.
long residentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:"))
      return std::stol(line.substr(6));
  return -1;
}

int lineCount(const std::string &text) {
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

// --- A window on top, the canvas around it --------------------------------

// Sway with a terminal on top and swaybg below the wallpaper of 90 ticks.
class OnTop : public Wallpaper {
protected:
  void SetUp() override {
    Wallpaper::SetUp();
    if (IsSkipped())
      return;
    NEED_PROGRAMS("foot", "swaybg", "jq");
    startSway(small, {termRule});
    wallpaper.emplace(startWallpaper({"--ticks", std::to_string(ticks)}));
    // swaybg on the background layer, arriving while the picture grows:
    // sway then arranges its layers again and configures the canvas with
    // the size it has, which must keep the picture.
    std::this_thread::sleep_for(1s);
    swaybg.emplace(std::vector<std::string>{"swaybg", "-c", "#ff0000"},
                   sway->clientEnvironment(),
                   ChildIo{"/dev/null", "/dev/null", ""});
    term.emplace(startTerminal());
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    const fs::path tree = dir / "tree.json";
    while (!rect && std::chrono::steady_clock::now() < deadline) {
      std::ofstream(tree) << sway->message({"-t", "get_tree"}).out;
      const CommandResult found = runCommand(
          {"jq", "-r",
           ".. | objects | select(.app_id? == \"orbelane-term\") | .rect | "
           "\"\\(.x) \\(.y) \\(.width) \\(.height)\"",
           tree.string()},
          dir, 10s);
      Area a;
      if (std::istringstream(found.out) >> a.x >> a.y >> a.width >> a.height)
        rect = a;
      else
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(rect)
        << "the terminal (app_id orbelane-term) was not in sway's tree in 20 s";
  }

  std::optional<Child> wallpaper, swaybg, term;
  std::optional<Area> rect;
};

TEST_F(OnTop, TheTerminalIsIntactAndTheCanvasAroundItTheStill) {
  EXPECT_TRUE(untilSame(stillOf(ticks, small), "", rect))
      << "the canvas around the terminal, with swaybg below";
  const long share = perMille(shot, termColour, rect);
  EXPECT_GE(share, 900) << "the terminal is not intact: " << share
                        << " per mille of it its "
                        << "background" << keepShot();
  const long red = perMille(shot, 0xFF0000);
  EXPECT_EQ(red, 0) << "swaybg's red shows: " << red << " per mille"
                    << keepShot();
  EXPECT_TRUE(stop(*wallpaper, SIGTERM));
}

TEST_F(OnTop, AtRestItUsesNoProcessorTime) {
  ASSERT_TRUE(untilSame(stillOf(ticks, small), "", rect))
      << "the picture of " << ticks << " ticks, which it rests on";
  const long before = cpuTicks(wallpaper->pid());
  std::this_thread::sleep_for(2s);
  const long rest = cpuTicks(wallpaper->pid()) - before;
  EXPECT_LE(rest, 2) << rest << " clock ticks used in 2 s at rest";
  EXPECT_TRUE(stop(*wallpaper, SIGTERM));
}

// --- Start, match, stop, again and again ----------------------------------

TEST_F(Wallpaper, TwentyRunsOfStartTheStillAndSigterm) {
  startSway(small);
  const Picture &still = stillOf(40, small);
  for (int run = 1; run <= 20; ++run) {
    Child wallpaper = startWallpaper({"--ticks", "40"});
    const testing::AssertionResult same = untilSame(still);
    const testing::AssertionResult stopped = stop(wallpaper, SIGTERM);
    EXPECT_TRUE(same) << "run " << run << " of 20";
    EXPECT_TRUE(stopped) << "run " << run << " of 20";
    if (!same || !stopped)
      break;
  }
}

// --- A new picture each time, drawn again from the seed it tells ----------

TEST_F(Wallpaper, SeedRandomTwiceEachTheStillOfItsSeed) {
  startSway(small);
  std::vector<std::uint32_t> seeds;
  const std::regex told(
      R"(orbelane-wallpaper: seed ([0-9]+) \(--seed ([0-9]+) draws it again\)
)");
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    Child wallpaper = startWallpaper({"--seed", "random", "--ticks", "40"});
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    std::string line;
    while ((line = said()).find('\n') == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(50ms);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, told) && m[1] == m[2])
        << "--seed random said, within 10 s: \"" << line << "\"";
    const auto seed = std::uint32_t(std::stoul(m[1]));
    EXPECT_TRUE(untilSame(stillOf(40, small, seed)))
        << "--seed random is not the still of its seed " << seed;
    EXPECT_TRUE(stop(wallpaper, SIGTERM, line));
    seeds.push_back(seed);
  }
  EXPECT_NE(seeds[0], seeds[1]) << "--seed random drew the same seed twice";
}

// --- Outputs: two of different sizes, one added later, one resized --------

TEST_F(Wallpaper, TwoOutputsEachTheStillOfItsSize) {
  startSway(small);
  ASSERT_EQ(sway->addOutput(other), "HEADLESS-2");
  Child wallpaper = startWallpaper({"--ticks", std::to_string(ticks)});
  EXPECT_TRUE(untilSame(stillOf(ticks, small), "HEADLESS-1"));
  EXPECT_TRUE(untilSame(stillOf(ticks, other), "HEADLESS-2"));
  EXPECT_TRUE(stop(wallpaper, SIGTERM));
}

TEST_F(Wallpaper, AnOutputAddedAtRestShowsTheWholePicture) {
  startSway(small);
  ASSERT_EQ(sway->addOutput(other), "HEADLESS-2");
  Child wallpaper = startWallpaper({"--ticks", std::to_string(ticks)});
  ASSERT_TRUE(untilSame(stillOf(ticks, small), "HEADLESS-1"))
      << "the picture of " << ticks << " ticks, which it rests on";
  ASSERT_EQ(sway->addOutput(third), "HEADLESS-3");
  EXPECT_TRUE(untilSame(stillOf(ticks, third), "HEADLESS-3"))
      << "the output added at rest";
  EXPECT_TRUE(stop(wallpaper, SIGINT));
}

TEST_F(Wallpaper, AnOutputGoneTheWallpaperGoesOn) {
  startSway(small);
  ASSERT_EQ(sway->addOutput(other), "HEADLESS-2");
  ASSERT_EQ(sway->addOutput(third), "HEADLESS-3");
  Child wallpaper = startWallpaper({"--ticks", std::to_string(ticks)});
  ASSERT_TRUE(untilSame(stillOf(ticks, third), "HEADLESS-3"));
  if (sway->message({"output", "HEADLESS-3", "unplug"}).status != 0) {
    ASSERT_EQ(sway->message({"output", "HEADLESS-3", "disable"}).status, 0)
        << "swaymsg output HEADLESS-3 disable";
  }
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(wallpaper.running())
      << "the wallpaper ended when an output went, status "
      << wallpaper.wait(0ms).value_or(-1) << ": " << said();
  EXPECT_TRUE(untilSame(stillOf(ticks, small), "HEADLESS-1"))
      << "the output left after another went";
  EXPECT_TRUE(stop(wallpaper, SIGINT));
}

TEST_F(Wallpaper, AnOutputResizedAtRestShowsTheStillOfItsNewSize) {
  startSway(small);
  ASSERT_EQ(sway->addOutput(other), "HEADLESS-2");
  Child wallpaper = startWallpaper({"--ticks", std::to_string(ticks)});
  ASSERT_TRUE(untilSame(stillOf(ticks, other), "HEADLESS-2"))
      << "the picture of " << ticks << " ticks, which it rests on";
  ASSERT_EQ(
      sway->message({"output", "HEADLESS-2", "resolution", "560x420"}).status,
      0);
  EXPECT_TRUE(untilSame(stillOf(ticks, "560x420"), "HEADLESS-2"))
      << "the output resized at rest";
  EXPECT_TRUE(stop(wallpaper, SIGINT));
}

// At rest each new size plays the picture again on a canvas of that size;
// what that takes is given back, so a compositor that changes the size
// again and again does not make the wallpaper grow.
TEST_F(Wallpaper, ThreeHundredSizesAtRestLeaveItsMemoryWhereItWas) {
  startSway(small);
  Child wallpaper = startWallpaper({"--ticks", std::to_string(ticks)});
  ASSERT_TRUE(untilSame(stillOf(ticks, small), "HEADLESS-1"))
      << "the picture of " << ticks << " ticks, which it rests on";
  const long first = residentKb(wallpaper.pid());
  ASSERT_GT(first, 0) << "no VmRSS in /proc/" << wallpaper.pid() << "/status";
  std::string figures = std::to_string(first);
  constexpr int changes = 300;
  for (int n = 1; n <= changes; ++n) {
    const std::string &size = n % 2 ? other : small;
    ASSERT_EQ(
        sway->message({"output", "HEADLESS-1", "resolution", size}).status, 0)
        << "swaymsg output HEADLESS-1 resolution " << size;
    // Each size shown in full before the next, so each is replayed.
    ASSERT_TRUE(untilSame(stillOf(ticks, size), "HEADLESS-1", {}, 20ms))
        << "size " << n << " of " << changes << ", " << size;
    if (n % 50 == 0)
      figures += " " + std::to_string(residentKb(wallpaper.pid()));
  }
  const long last = residentKb(wallpaper.pid());
  RecordProperty("resident_kb", figures);
  std::cout << "resident kB at rest, then every 50 sizes: " << figures << "\n";
  EXPECT_LE(last, first + first / 10)
      << "resident " << last << " kB after " << changes << " sizes, " << first
      << " kB after the first rest (every 50: " << figures << ")";
  EXPECT_TRUE(stop(wallpaper, SIGTERM));
}

// While growing: the same size again keeps the picture.
TEST_F(Wallpaper, WhileGrowingTheSameSizeAgainKeepsThePicture) {
  startSway(small);
  Child wallpaper = startWallpaper({});
  std::this_thread::sleep_for(3s);
  const Picture a = screenshot("HEADLESS-1");
  ASSERT_EQ(sway->message({"output", "HEADLESS-1", "resolution", small}).status,
            0);
  std::this_thread::sleep_for(500ms);
  const Picture b = screenshot("HEADLESS-1");
  EXPECT_EQ(sizeOf(b), small);
  EXPECT_EQ(blackPixels(b), 0);
  EXPECT_GE(b.darkness(), a.darkness())
      << "the picture was not kept: darkness " << b.darkness() << " after "
      << a.darkness();
  EXPECT_TRUE(stop(wallpaper, SIGHUP));
}

// A canvas catching up with a long picture does so between the ticks of
// the others: they grow on meanwhile, and a stop ends it there. Some 600
// ticks take seconds to play again at 1920x1080.
TEST_F(Wallpaper, WhileACanvasCatchesUpTheOthersGrowOn) {
  startSway(small);
  ASSERT_EQ(sway->addOutput(other), "HEADLESS-2");
  Child wallpaper = startWallpaper({});
  std::this_thread::sleep_for(20s);
  ASSERT_EQ(
      sway->message({"output", "HEADLESS-2", "resolution", "1920x1080"}).status,
      0);
  const Picture a = screenshot("HEADLESS-1");
  std::this_thread::sleep_for(300ms);
  const Picture b = screenshot("HEADLESS-1");
  EXPECT_GT(b.darkness(), a.darkness())
      << "HEADLESS-1 stood still while HEADLESS-2 caught up";
  EXPECT_TRUE(stop(wallpaper, SIGTERM));
}

// Long enough to grow for some seconds after a change made a second in.
constexpr long growing = 200;

// Screenshots of `output` until one equals `still`, for 30 s at most: at
// least one of that size before it still growing (so the change came while
// it grew), and none with a black pixel. A new output shows the
// compositor's black until its surface's first buffer; its screenshots
// count from the first with white in it.
testing::AssertionResult Wallpaper::grewIntoTheStill(const Picture &still,
                                                     const std::string &output,
                                                     bool added) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  bool same = false, grew = false, shown = !added;
  long black = 0;
  std::string last = "no screenshot";
  while (!same && std::chrono::steady_clock::now() < deadline) {
    shot = screenshot(output);
    shown = shown || shot.fraction(white) > 0;
    if (shown)
      black = std::max(black, blackPixels(shot));
    const long differ = differing(shot, still);
    same = differ == 0;
    grew = grew || (!same && sizeOf(shot) == sizeOf(still));
    last = sizeOf(shot) != sizeOf(still)
               ? "sizes differ: " + sizeOf(shot) + ", " + sizeOf(still)
               : std::to_string(differ) + " pixels differ";
    if (!same)
      std::this_thread::sleep_for(100ms);
  }
  if (black > 0)
    return testing::AssertionFailure()
           << black << " black pixels on " << output << keepShot();
  if (!same)
    return testing::AssertionFailure()
           << output << " not the still of " << sizeOf(still)
           << " in 30 s; the last: " << last << keepShot();
  if (!grew)
    return testing::AssertionFailure()
           << output << " had come to rest before it showed a picture of "
           << sizeOf(still) << ": the change did not come while it grew";
  return testing::AssertionSuccess();
}

TEST_F(Wallpaper, ResizedWhileGrowingItRestsOnTheStillOfItsNewSize) {
  startSway(small);
  Child wallpaper = startWallpaper({"--ticks", std::to_string(growing)});
  std::this_thread::sleep_for(1500ms);
  ASSERT_GT(screenshot("HEADLESS-1").darkness(), 0)
      << "the picture did not grow in 1.5 s";
  ASSERT_EQ(sway->message({"output", "HEADLESS-1", "resolution", other}).status,
            0);
  EXPECT_TRUE(grewIntoTheStill(stillOf(growing, other), "HEADLESS-1"))
      << "resized from " << small << " to " << other << " while growing";
  EXPECT_TRUE(stop(wallpaper, SIGHUP));
}

TEST_F(Wallpaper, AddedWhileGrowingItRestsOnTheStillOfItsSize) {
  startSway(small);
  Child wallpaper = startWallpaper({"--ticks", std::to_string(growing)});
  std::this_thread::sleep_for(1500ms);
  ASSERT_GT(screenshot("HEADLESS-1").darkness(), 0)
      << "the picture did not grow in 1.5 s";
  ASSERT_EQ(sway->addOutput(third), "HEADLESS-2");
  EXPECT_TRUE(grewIntoTheStill(stillOf(growing, third), "HEADLESS-2", true))
      << "the output added while growing";
  EXPECT_TRUE(untilSame(stillOf(growing, small), "HEADLESS-1"))
      << "the output there from the start";
  EXPECT_TRUE(stop(wallpaper, SIGINT));
}

// --- On battery: resting, and growing on from where it was on mains -------

class OnBattery : public Wallpaper {
protected:
  void SetUp() override {
    Wallpaper::SetUp();
    const std::string missing = missingForPowerBus();
    if (!IsSkipped() && !missing.empty())
      GTEST_SKIP() << missing << " is not installed: this check needs it";
  }
  const Look look = [this] { return sway->screenshot("HEADLESS-1"); };
};

TEST_F(OnBattery, RestsOnBatteryAndGoesOnFromWhereItWasOnMains) {
  PowerBus bus;
  startSway(small);
  // Enough ticks to outlast the flips' growing.
  const long many = 400;
  Child wallpaper =
      startWallpaper({"--ticks", std::to_string(many)}, {bus.variable()});
  const int passed = expectFollowsPower(bus, wallpaper.pid(), look);
  std::printf("%d of 6 flips held\n", passed);
  // Not a tick lost or drawn twice across the rests.
  EXPECT_TRUE(untilSame(stillOf(many, small), "HEADLESS-1"));
  EXPECT_TRUE(stop(wallpaper, SIGTERM));
}

TEST_F(OnBattery, StartedOnBatteryToldToGrowGrows) {
  PowerBus bus(true);
  startSway(small);
  Child wallpaper = startWallpaper({"--on-battery", "grow"}, {bus.variable()});
  EXPECT_TRUE(grows(wallpaper.pid(), look, 10s))
      << "--on-battery grow did not grow on battery";
  EXPECT_TRUE(stop(wallpaper, SIGTERM));
}

// --- Stop signals at random moments ---------------------------------------

TEST_F(Wallpaper, StopSignalsAtRandomMoments) {
  startSway(small);
  const char *asked = std::getenv("ORBELANE_STOP_ROUNDS");
  const int rounds = asked ? std::max(1, std::atoi(asked)) : 50;
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("moments drawn from seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // From the first instants (connecting, making the context) to well into
  // the ticking.
  std::uniform_int_distribution<int> moment(0, 1499);
  const int signals[] = {SIGTERM, SIGINT, SIGHUP};
  for (int n = 1; n <= rounds; ++n) {
    Child wallpaper = startWallpaper({});
    // Counted from its first line: before it, no program could catch a
    // signal (it is still being loaded).
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!holdsTerm(wallpaper.pid()) && wallpaper.running() &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(100us);
    ASSERT_TRUE(holdsTerm(wallpaper.pid()))
        << "start " << n << " of " << rounds
        << ": the wallpaper did not hold back the "
        << "stop signals within 5 s of its start";
    const int ms = moment(random);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    const testing::AssertionResult stopped = stop(wallpaper, signals[n % 3]);
    EXPECT_TRUE(stopped) << "stop " << n << " of " << rounds << ", after " << ms
                         << " ms";
    if (!stopped)
      break;
  }
}

// --- Compositor killed ----------------------------------------------------

TEST_F(Wallpaper, CompositorKilledStatusOneAndOneLine) {
  startSway(small);
  Child wallpaper = startWallpaper({});
  std::this_thread::sleep_for(1500ms);
  sway->kill();
  EXPECT_TRUE(endsSaying(wallpaper, 1, "its compositor was killed"));
}

// --- Scaled outputs: the output's own pixels ------------------------------

// On a scaled output the canvas has the output's pixels, lines one pixel
// wide: the still of the output's mode, not a magnified one of the
// surface's size. A whole scale, and fractions through the viewport.
TEST_F(Wallpaper, OnAScaledOutputTheStillOfItsOwnPixels) {
  startSway(small);
  ASSERT_EQ(sway->addOutput(other), "HEADLESS-2");
  struct Case {
    const char *output, *scale, *mode;
  };
  const Case cases[] = {{"HEADLESS-1", "2", "800x600"},
                        {"HEADLESS-2", "1.25", "640x480"}};
  for (const Case &c : cases)
    ASSERT_EQ(sway->message({"output", c.output, "scale", c.scale}).status, 0);
  Child wallpaper = startWallpaper({"--ticks", std::to_string(ticks)});
  for (const Case &c : cases) {
    sway->setShotScale(c.scale);
    EXPECT_TRUE(untilSame(stillOf(ticks, c.mode), c.output))
        << c.output << " at scale " << c.scale;
  }
  EXPECT_TRUE(stop(wallpaper, SIGTERM));
}

// --- Outputs by name, each with a picture of its own; looks ---------------

// Only the outputs named get a canvas, each with the seed given to it or the
// --seed of all; one named but absent is waited for, and when it comes it
// shows the picture it would have had from the start.
TEST_F(Wallpaper, OnlyTheOutputsNamedEachWithItsOwnPicture) {
  startSway(small);
  ASSERT_EQ(sway->addOutput(other), "HEADLESS-2");
  ASSERT_EQ(sway->addOutput(third), "HEADLESS-3");
  Child wallpaper =
      startWallpaper({"--ticks", std::to_string(ticks), "--seed", "9",
                      "--output", "HEADLESS-1", "--output", "HEADLESS-3:5",
                      "--output", "HEADLESS-4:random"});
  EXPECT_TRUE(untilSame(stillOf(ticks, small, 9), "HEADLESS-1"));
  EXPECT_TRUE(untilSame(stillOf(ticks, third, 5), "HEADLESS-3"));
  // Both at rest by now: an output not named never has a canvas.
  EXPECT_EQ(perMille(screenshot("HEADLESS-2"), 0xFFFFFF), 0)
      << "white on HEADLESS-2, which was not named";

  const std::string told = said();
  std::smatch seed;
  ASSERT_TRUE(std::regex_match(
      told, seed,
      std::regex("orbelane-wallpaper: seed ([0-9]+) for HEADLESS-4 "
                 "\\(--output HEADLESS-4:\\1 draws it again\\)\n")))
      << "said: " << told;
  ASSERT_EQ(sway->addOutput(other), "HEADLESS-4");
  EXPECT_TRUE(
      untilSame(stillOf(ticks, other, std::stoul(seed[1])), "HEADLESS-4"))
      << "the output named but absent at first, with the seed it was told";
  EXPECT_TRUE(stop(wallpaper, SIGTERM, told));
}

// The look of a smaller canvas widens the lines as the still tool does; the
// look of the logical size widens them by the output's scale.
TEST_F(Wallpaper, TheLookOfAnotherSizeAndOfTheLogicalSize) {
  startSway(small);
  ASSERT_EQ(sway->addOutput(other), "HEADLESS-2");
  ASSERT_EQ(sway->message({"output", "HEADLESS-2", "scale", "2"}).status, 0);
  struct Case {
    const char *look;
    std::string first, second; // each output's still's --look; none: none
  };
  const Case cases[] = {{"400x300", "400x300", "400x300"},
                        {"logical", "", "320x240"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string("--look ") + c.look);
    Child wallpaper =
        startWallpaper({"--ticks", std::to_string(ticks), "--look", c.look});
    sway->setShotScale("1");
    EXPECT_TRUE(untilSame(stillOf(ticks, small, 1, c.first), "HEADLESS-1"));
    sway->setShotScale("2");
    EXPECT_TRUE(untilSame(stillOf(ticks, other, 1, c.second), "HEADLESS-2"))
        << "at scale 2";
    EXPECT_TRUE(stop(wallpaper, SIGTERM));
  }
}

// --- Outputs it cannot draw on, limits, a compositor that stops -----------

TEST_F(Wallpaper, AnOutputTooLargeIsLeftOutTheOthersGoOnUntilNoneIsLeft) {
  startSway(small);
  const std::string tooLarge = "16385x100"; // beyond llvmpipe's 16384
  ASSERT_EQ(sway->addOutput(tooLarge), "HEADLESS-2");
  Child wallpaper = startWallpaper({"--ticks", std::to_string(ticks)});
  ASSERT_TRUE(untilSame(stillOf(ticks, small), "HEADLESS-1"))
      << "the output beside the one too large";
  EXPECT_EQ(lineCount(said()), 1) << said();
  EXPECT_NE(said().find(tooLarge), std::string::npos) << said();
  // Given a size that can be drawn, it has its picture.
  ASSERT_EQ(sway->message({"output", "HEADLESS-2", "resolution", other}).status,
            0);
  EXPECT_TRUE(untilSame(stillOf(ticks, other), "HEADLESS-2"))
      << "the output no longer too large";
  // One left out, then none left: a line each, and the end.
  for (const char *name : {"HEADLESS-1", "HEADLESS-2"})
    ASSERT_EQ(sway->message({"output", name, "resolution", tooLarge}).status,
              0);
  EXPECT_TRUE(
      endsSaying(wallpaper, 3, "no output was left that it could draw on"));
}

TEST_F(Wallpaper, UnderAMemoryLimitItDrawsOrEndsInOneLineNeverCrashes) {
  startSway("1920x1080");
  // From too little to start Mesa at all to enough for the canvas.
  int ran = 0, ended = 0;
  for (int megabytes = 160; megabytes <= 400; megabytes += 16) {
    SCOPED_TRACE("ulimit -v of " + std::to_string(megabytes) + " MB");
    Child wallpaper = startWallpaper({"--ticks", "60"}, {},
                                     "-v " + std::to_string(megabytes * 1024));
    const std::optional<int> status = wallpaper.wait(4s);
    if (!status) {
      ++ran;
      EXPECT_TRUE(stop(wallpaper, SIGTERM));
      continue;
    }
    ++ended;
    EXPECT_EQ(*status, 1) << said();
    EXPECT_EQ(lineCount(said()), 1) << said();
    EXPECT_EQ(said().rfind("orbelane-wallpaper: ", 0), 0u) << said();
    EXPECT_NE(said().find("memory limit"), std::string::npos) << said();
  }
  EXPECT_GT(ran, 0) << "no limit of the table left room to draw";
  EXPECT_GT(ended, 0) << "no limit of the table was too small";
}

// Each output's buffers cost descriptors only while they are made: twelve
// outputs draw under a limit of 16, where the 6 it holds anyway (the
// standard three, its connection, stop signals) and a descriptor kept for
// each output would need 18. Under so low a limit the power source is not
// watched: GLib ends the process when it runs out.
TEST_F(Wallpaper, TwelveOutputsUnderSixteenDescriptors) {
  const std::string size = "320x240";
  startSway(size);
  for (int n = 2; n <= 12; ++n)
    ASSERT_EQ(sway->addOutput(size), "HEADLESS-" + std::to_string(n));
  {
    Child wallpaper =
        startWallpaper({"--ticks", std::to_string(ticks)}, {}, "-n 16");
    for (const char *name : {"HEADLESS-1", "HEADLESS-12"})
      EXPECT_TRUE(untilSame(stillOf(ticks, size), name));
    EXPECT_TRUE(stop(wallpaper, SIGTERM));
  }
  // Too few to connect and draw at all: one line.
  Child starved = startWallpaper({}, {}, "-n 6");
  EXPECT_TRUE(endsSaying(starved, 1, "its start with 6 descriptors"));
}

TEST_F(Wallpaper, StopSignalsWhileSwayIsStopped) {
  startSway(small);
  // Sway stopped at a moment of the wallpaper's start-up (connecting, the
  // GL context, the first canvas) or later, then the wallpaper stopped.
  struct GoOn {
    pid_t pid;
    ~GoOn() { ::kill(pid, SIGCONT); }
  } goOn{sway->pid()};
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("moments drawn from seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> moment(0, 600);
  const int signals[] = {SIGTERM, SIGINT, SIGHUP};
  constexpr int rounds = 12;
  for (int n = 1; n <= rounds; ++n) {
    Child wallpaper = startWallpaper({});
    const int ms = moment(random);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    ::kill(sway->pid(), SIGSTOP);
    std::this_thread::sleep_for(100ms);
    const testing::AssertionResult stopped = stop(wallpaper, signals[n % 3]);
    ::kill(sway->pid(), SIGCONT);
    EXPECT_TRUE(stopped) << "round " << n << " of " << rounds
                         << ", sway stopped " << ms << " ms after the start";
    if (!stopped)
      break;
  }
}

// --- The idle screen: swayidle's recipe, ended by a key -------------------

TEST_F(Wallpaper, SwayidleRecipeCoversTheDesktopAndAKeyEndsIt) {
  NEED_PROGRAMS("swayidle", "wtype", "foot");
  startSway(small, {termRule});
  Child term = startTerminal();
  auto deadline = std::chrono::steady_clock::now() + 20s;
  bool shown = false;
  while (!shown && std::chrono::steady_clock::now() < deadline) {
    shown = perMille(screenshot(), termColour) > 0;
    if (!shown)
      std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(shown) << "the terminal did not show in 20 s";

  const fs::path pidfile = dir / "idle.pid";
  Child idle({"swayidle", "timeout", "4",
              std::string(ORBELANE_WALLPAPER_PATH) + " --layer overlay & " +
                  "echo $! > " + pidfile.string(),
              "resume", "kill $(cat " + pidfile.string() + ")"},
             sway->clientEnvironment(), ChildIo{"/dev/null", "/dev/null", ""});
  pid_t saver = 0;
  // The idle screen's wallpaper is not a child of ours: ended by its PID
  // whatever becomes of the test.
  struct Ender {
    pid_t &pid;
    ~Ender() {
      if (pid > 0 && processRunning(pid))
        ::kill(pid, SIGKILL);
    }
  } ender{saver};
  bool covered = false;
  deadline = std::chrono::steady_clock::now() + 30s;
  while (!covered && std::chrono::steady_clock::now() < deadline) {
    const Picture p = screenshot();
    std::istringstream(slurp(pidfile.string())) >> saver;
    covered = saver > 0 && perMille(p, termColour) == 0 &&
              blackPixels(p) == 0 && p.darkness() > 0;
    if (!covered)
      std::this_thread::sleep_for(300ms);
  }
  ASSERT_TRUE(covered) << "the idle screen did not cover the desktop in 30 s"
                       << keepShot();

  const CommandResult key =
      runCommand({"wtype", "a"}, dir, 10s, sway->clientEnvironment());
  EXPECT_EQ(key.status, 0) << "wtype a: " << key.err;
  deadline = std::chrono::steady_clock::now() + 3s;
  while (processRunning(saver) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(processRunning(saver))
      << "a key press did not end the idle screen in 3 s";
  const Picture p = screenshot();
  EXPECT_GT(perMille(p, termColour), 0)
      << "the desktop did not show again after the key" << keepShot();
}

// --- No compositor, and a bad option --------------------------------------

class Alone : public Wallpaper {
protected:
  void SetUp() override {} // no compositor needed

  // Status and lines of the wallpaper run with `env` before it.
  void expectOneLine(std::vector<std::string> argv, int expected) {
    argv.insert(argv.begin(), {"env", "-u", "WAYLAND_SOCKET"});
    const CommandResult r = runCommand(argv, dir, 20s);
    EXPECT_EQ(r.status, expected) << r.err;
    EXPECT_EQ(lineCount(r.err), 1) << r.err;
  }
};

TEST_F(Alone, NoSocketOfThatName) {
  fs::create_directories(dir / "run");
  expectOneLine({"XDG_RUNTIME_DIR=" + (dir / "run").string(),
                 "WAYLAND_DISPLAY=orbelane-none", ORBELANE_WALLPAPER_PATH},
                1);
}

TEST_F(Alone, NoRuntimeFolder) {
  expectOneLine({"-u", "XDG_RUNTIME_DIR", "WAYLAND_DISPLAY=wayland-0",
                 ORBELANE_WALLPAPER_PATH},
                1);
}

TEST_F(Alone, AnEmptyRuntimeFolderName) {
  expectOneLine({"XDG_RUNTIME_DIR=", "WAYLAND_DISPLAY=wayland-0",
                 ORBELANE_WALLPAPER_PATH},
                1);
}

TEST_F(Alone, ABadLayer) {
  expectOneLine({ORBELANE_WALLPAPER_PATH, "--layer", "top"}, 2);
}

TEST_F(Alone, ASocketPathTooLong) {
  expectOneLine({"XDG_RUNTIME_DIR=" + dir.string(),
                 "WAYLAND_DISPLAY=" + std::string(120, 'w'),
                 ORBELANE_WALLPAPER_PATH},
                1);
}

// A compositor that takes the connection and never answers: each stop
// signal still ends the wallpaper, at once and quietly.
TEST_F(Alone, StopSignalsWhileTheCompositorNeverAnswers) {
  const fs::path run = dir / "run-mute";
  fs::create_directories(run);
  const int mute = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(mute, 0);
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{mute};
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = (run / "wayland-mute").string();
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::copy(path.begin(), path.end(), address.sun_path);
  ASSERT_EQ(bind(mute, reinterpret_cast<sockaddr *>(&address), sizeof address),
            0);
  // Every connection waits in the backlog, never accepted.
  ASSERT_EQ(listen(mute, 64), 0);
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("moments drawn from seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> moment(0, 400);
  const int signals[] = {SIGTERM, SIGINT, SIGHUP};
  constexpr int rounds = 15;
  for (int n = 1; n <= rounds; ++n) {
    Child wallpaper = startWallpaper({}, {"XDG_RUNTIME_DIR=" + run.string(),
                                          "WAYLAND_DISPLAY=wayland-mute"});
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!holdsTerm(wallpaper.pid()) && wallpaper.running() &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    const int ms = moment(random);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    const testing::AssertionResult stopped = stop(wallpaper, signals[n % 3]);
    EXPECT_TRUE(stopped) << "round " << n << " of " << rounds << ", after "
                         << ms << " ms";
    if (!stopped)
      break;
  }
}

// --- A compositor without a layer shell: GNOME's mutter -------------------

TEST_F(Alone, MutterHasNoLayerShellOneLineStatusOne) {
  NEED_PROGRAMS("mutter", "dbus-run-session");
  const fs::path run = dir / "run-mutter";
  makeRuntimeFolder(run);
  std::vector<std::string> argv = asTestUser();
  const char *path = std::getenv("PATH");
  argv.insert(argv.end(),
              {"env", "-i", std::string("PATH=") + (path ? path : "/usr/bin"),
               "HOME=" + run.string(), "XDG_RUNTIME_DIR=" + run.string(),
               "dbus-run-session", "--", "mutter", "--wayland", "--headless",
               "--no-x11", "--virtual-monitor", "800x600"});
  const fs::path log = dir / "mutter.log";
  Child session(argv, {}, ChildIo{log.string(), log.string(), ""});
  // The session's bus runs mutter as its child, which the session does not
  // end when it is ended itself.
  struct Ender {
    Child &session;
    ~Ender() {
      const std::vector<pid_t> children = childrenOf(session.pid());
      for (pid_t pid : children)
        ::kill(pid, SIGTERM);
      const auto deadline = std::chrono::steady_clock::now() + 5s;
      for (pid_t pid : children) {
        while (processRunning(pid) &&
               std::chrono::steady_clock::now() < deadline)
          std::this_thread::sleep_for(20ms);
        if (processRunning(pid))
          ::kill(pid, SIGKILL);
      }
      session.stop();
    }
  } ender{session};
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  std::error_code error;
  while (!fs::is_socket(run / "wayland-0", error) && session.running() &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(fs::is_socket(run / "wayland-0", error))
      << "mutter's socket wayland-0 did not appear in 20 s; it said:\n"
      << slurp(log.string());
  const CommandResult r = runCommand(
      {"env", "-u", "WAYLAND_SOCKET", ORBELANE_WALLPAPER_PATH}, dir, 20s,
      {"XDG_RUNTIME_DIR=" + run.string(), "WAYLAND_DISPLAY=wayland-0"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(lineCount(r.err), 1) << r.err;
  EXPECT_NE(r.err.find("no layer shell"), std::string::npos) << r.err;
}

} // namespace
