// orbelane-still as a user runs it, and its picture against the window's.
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "still/offscreen.h"
#include "still/render.h"
#include "tests/x_session.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int status = -1;
  std::string out, err;
};

std::string slurp(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class Still : public testing::Test {
protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("orbelane-still-test-" + std::to_string(getpid()) + "-" +
           testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs a command with its output caught in files, optionally interrupting
  // it after a while.
  Outcome run(const std::vector<std::string> &argv,
              const std::vector<std::string> &env = {},
              std::optional<std::chrono::milliseconds> interruptAfter = {}) {
    const fs::path out = dir / "stdout", err = dir / "stderr";
    Outcome r;
    {
      const pid_t pid = fork();
      if (pid == 0) {
        if (!freopen(out.c_str(), "w", stdout) ||
            !freopen(err.c_str(), "w", stderr) || chdir(dir.c_str()) != 0)
          _exit(126);
        for (const std::string &e : env)
          putenv(const_cast<char *>(e.c_str()));
        std::vector<char *> args;
        for (const std::string &a : argv)
          args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
      }
      if (interruptAfter) {
        std::this_thread::sleep_for(*interruptAfter);
        kill(pid, SIGINT);
      }
      int raw = 0;
      waitpid(pid, &raw, 0);
      r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    }
    r.out = slurp(out);
    r.err = slurp(err);
    fs::remove(out);
    fs::remove(err);
    return r;
  }

  Outcome still(std::vector<std::string> args,
                const std::vector<std::string> &env = {}) {
    args.insert(args.begin(), ORBELANE_STILL_PATH);
    return run(args, env);
  }

  fs::path dir;
};

struct Image {
  unsigned width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
};

std::optional<Image> readPng(const fs::path &path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str()))
    return std::nullopt;
  png.format = PNG_FORMAT_RGB;
  Image image{png.width, png.height,
              std::vector<std::uint8_t>(PNG_IMAGE_SIZE(png))};
  if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr))
    return std::nullopt;
  return image;
}

TEST_F(Still, SmallRenderIsAValidPngOfTheAskedSize) {
  const Outcome r = still({"--size", "96x64", "--ticks", "40", "--output",
                           (dir / "small.png").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "") << "nothing on standard output";
  EXPECT_EQ(r.err, "") << "no progress bar off a terminal";
  const auto image = readPng(dir / "small.png");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 96u);
  EXPECT_EQ(image->height, 64u);
  long marked = 0;
  for (std::size_t i = 0; i < image->rgb.size(); i += 3) {
    ASSERT_EQ(image->rgb[i], image->rgb[i + 1]) << "grey";
    ASSERT_EQ(image->rgb[i], image->rgb[i + 2]) << "grey";
    marked += image->rgb[i] != 255;
  }
  EXPECT_GT(marked, 0) << "no lines";
  EXPECT_GT(long(image->width * image->height) - marked, marked)
      << "mostly white after 40 ticks";
  for (const auto &entry : fs::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename(), "small.png") << "left behind";
}

TEST_F(Still, DefaultsAndTheSameBytesOnEveryRun) {
  ASSERT_EQ(still({}).status, 0);
  const auto image = readPng(dir / "orbelane.png");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 1024u);
  EXPECT_EQ(image->height, 768u);

  ASSERT_EQ(
      still({"--ticks=2000", "--size=1024x768", "--output=again.png"}).status,
      0);
  EXPECT_EQ(slurp(dir / "orbelane.png"), slurp(dir / "again.png"));
  ASSERT_EQ(still({"--ticks", "1999", "--output", "fewer.png"}).status, 0);
  EXPECT_NE(slurp(dir / "orbelane.png"), slurp(dir / "fewer.png"));
}

TEST_F(Still, HelpAndVersion) {
  Outcome r = still({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Usage: orbelane-still"), std::string::npos);
  EXPECT_NE(r.out.find("--ticks N"), std::string::npos);
  r = still({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "orbelane-still " ORBELANE_VERSION "\n");
}

struct BadInput {
  std::vector<std::string> args;
  std::string message;
};

TEST_F(Still, BadInputIsOneLineStatusTwoAndTouchesNothing) {
  fs::create_directory(dir / "folder");
  const std::vector<BadInput> cases{
      {{"--frobnicate"}, "unknown option '--frobnicate'"},
      {{"picture.png"}, "unknown option 'picture.png'"},
      {{"--ticks"}, "--ticks needs a value"},
      {{"--ticks", "many"}, "--ticks takes a whole number above 0"},
      {{"--ticks", "12x"}, "--ticks takes a whole number above 0"},
      {{"--ticks", "0"}, "--ticks takes a whole number above 0"},
      {{"--ticks", "-5"}, "--ticks takes a whole number above 0"},
      {{"--ticks", "99999999999999999999"}, "--ticks takes a whole number"},
      {{"--size"}, "--size needs a value"},
      {{"--size", "640"}, "--size takes WIDTHxHEIGHT"},
      {{"--size", "0x480"}, "--size takes WIDTHxHEIGHT"},
      {{"--size", "640x-480"}, "--size takes WIDTHxHEIGHT"},
      {{"--size", "x480"}, "--size takes WIDTHxHEIGHT"},
      {{"--size", "100000x100"}, "is larger than this GL allows"},
      {{"--help=yes"}, "--help takes no value"},
      {{"--output"}, "--output needs a value"},
      {{"--output", ""}, "--output needs a file name"},
      {{"--output", "folder"}, "folder is a directory"},
      {{"--output", "missing/x.png"}, "cannot write in missing"},
      {{"--output", "/proc/orbelane.png"}, "cannot write in /proc"},
  };
  const fs::path keep = dir / "keep.png";
  for (const BadInput &c : cases) {
    std::ofstream(keep) << "an earlier picture";
    std::vector<std::string> args = c.args;
    if (c.args[0] != "--output")
      args.insert(args.begin(), {"--output", keep.string()});
    SCOPED_TRACE(testing::PrintToString(args));
    const Outcome r = still(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.starts_with("orbelane-still: ")) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(slurp(keep), "an earlier picture");
  }
}

TEST_F(Still, NoEglDisplayIsStatusOneAndTouchesNothing) {
  const fs::path keep = dir / "keep.png";
  std::ofstream(keep) << "an earlier picture";
  // No EGL vendor library to be found: no display can be had.
  const Outcome r = still({"--output", keep.string()},
                          {"__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "orbelane-still: cannot open an EGL display (Mesa's surfaceless "
            "platform)\n");
  EXPECT_EQ(slurp(keep), "an earlier picture");
}

TEST_F(Still, InterruptedRenderTouchesNothing) {
  const fs::path keep = dir / "keep.png";
  std::ofstream(keep) << "an earlier picture";
  const Outcome r = run(
      {ORBELANE_STILL_PATH, "--ticks", "1000000", "--output", keep.string()},
      {}, 500ms);
  EXPECT_EQ(r.status, 128 + SIGINT);
  EXPECT_EQ(slurp(keep), "an earlier picture");
  for (const auto &entry : fs::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename(), "keep.png") << "left behind";
}

// The window's picture after a chosen tick, replayed from a trace of the
// real program, against the still's after as many ticks.
TEST_F(Still, SamePictureAsTheWindowAfterTheSameTicks) {
  // The window asks for 1024x768; a screen of that size gives it just that.
  constexpr int width = 1024, height = 768, tick = 30;
  XServer server{width, height};
  const std::string trace = (dir / "window.trace").string();
  {
    Child tracer({"apitrace", "trace", "--output", trace, ORBELANE_PATH},
                 programEnvironment(server));
    ASSERT_TRUE(waitForWindow(server.display(), "Orbelane", 10s));
    std::this_thread::sleep_for(3s); // 30 ms a tick, plus the pass
    pressKey(server.display(), 'q');
    ASSERT_EQ(tracer.wait(20s), std::optional<int>(0));
  }
  const Outcome dump = run({"apitrace", "dump", "--color=never", trace});
  ASSERT_EQ(dump.status, 0) << dump.err;

  // Displays before the first tick, and the display that follows `tick`.
  const std::regex callLine(R"(^(\d+) (\w+)\((.*)\))");
  std::vector<std::string> recent; // names of the last GL calls
  int displaysBefore = 0, ticks = 0;
  bool inTick = false;
  long displayAfter = -1;
  std::istringstream lines(dump.out);
  for (std::string line; std::getline(lines, line) && displayAfter < 0;) {
    std::smatch m;
    if (!std::regex_search(line, m, callLine) || m[2].str().starts_with("glX"))
      continue;
    const std::string name = m[2];
    const bool lineCall = name == "glColor4f" || name == "glBegin" ||
                          name == "glVertex2f" || name == "glEnd";
    if (lineCall && !inTick) {
      ++ticks;
      ASSERT_TRUE(ticks == 1 || recent.back() == "glFlush")
          << "tick " << ticks << " not after a display";
    }
    inTick = lineCall;
    if (ticks > 0) {
      ASSERT_NE(name, "glViewport") << "the window was resized, tick " << ticks;
    }
    // The reshape flushes between its two clears; a display flushes last.
    const bool reshapeFlush = recent.size() >= 2 &&
                              recent.back() == "glClear" &&
                              recent[recent.size() - 2] == "glLoadIdentity";
    if (name == "glFlush" && !reshapeFlush) {
      if (ticks == 0)
        ++displaysBefore;
      else if (ticks == tick)
        displayAfter = std::stol(m[1]);
      else
        ASSERT_NE(recent.back(), "glFlush") << "a repaint between ticks";
    }
    recent.push_back(name);
  }
  ASSERT_GT(displayAfter, 0) << "the trace ended before tick " << tick;
  ASSERT_GE(displaysBefore, 1);

  const std::string prefix = (dir / "window-").string();
  const Outcome images =
      run({"apitrace", "dump-images", "--calls=" + std::to_string(displayAfter),
           "--output=" + prefix, trace},
          programEnvironment(server));
  ASSERT_EQ(images.status, 0) << images.err;
  char number[16];
  std::snprintf(number, sizeof number, "%010ld", displayAfter);
  const auto window = readPng(prefix + number + ".png");
  ASSERT_TRUE(window);
  ASSERT_EQ(window->width, unsigned(width));
  ASSERT_EQ(window->height, unsigned(height));

  Offscreen offscreen;
  ASSERT_TRUE(offscreen.ok()) << offscreen.error();
  ASSERT_TRUE(offscreen.makeCanvas(width, height));
  renderTicks(width, height, tick, displaysBefore - 1);
  const std::vector<std::uint8_t> still = offscreen.readRgb();
  ASSERT_EQ(still.size(), window->rgb.size());

  // Mesa draws a window's buffer with y running down and a framebuffer
  // object's with y running up, so a line through an exact tie between two
  // pixel centres can take the neighbouring pixel: a few dozen pixels in a
  // picture, each off by about one line's step. Any difference in circles,
  // cadence or GL state changes tens of thousands.
  long differing = 0;
  int worst = 0;
  for (std::size_t i = 0; i < still.size(); i += 3) {
    int d = 0;
    for (int c = 0; c < 3; ++c)
      d = std::max(d, std::abs(int(still[i + c]) - int(window->rgb[i + c])));
    differing += d > 0;
    worst = std::max(worst, d);
  }
  EXPECT_LE(differing, long(width) * height / 2000) << "pixels differ";
  EXPECT_LE(worst, 32);
  RecordProperty("differing_pixels", int(differing));
  std::printf("%d displays before the first tick; after tick %d, %ld of %d "
              "pixels differ, by %d at most\n",
              displaysBefore, tick, differing, width * height, worst);
}

} // namespace
