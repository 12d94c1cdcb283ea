// orbelane-still as a user runs it, and its picture against the window's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "gl/egl_context.h"
#include "gl/framebuffer.h"
#include "orbelane_version.h"
#include "still/render.h"
#include "tests/still_fixture.h"
#include "tests/x_session.h"

namespace {

TEST_F(Still, SmallRenderIsAValidPngOfTheAskedSize) {
  const Outcome r = still({"--size", "96x64", "--ticks", "40", "--output",
                           (dir / "small.png").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "") << "nothing on standard output";
  EXPECT_EQ(r.err, "") << "no progress bar off a terminal";
  const auto image = readPng(dir / "small.png");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 96);
  EXPECT_EQ(image->height, 64);
  EXPECT_EQ(image->coloured(), 0) << "every pixel is a grey";
  EXPECT_LT(image->fraction(white), 1.0) << "no lines";
  EXPECT_GT(image->fraction(white), 0.5) << "mostly white after 40 ticks";
  for (const auto &entry : fs::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename(), "small.png") << "left behind";
}

TEST_F(Still, DefaultsAndTheSameBytesOnEveryRun) {
  ASSERT_EQ(still({}).status, 0);
  const auto image = readPng(dir / "orbelane.png");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 1024);
  EXPECT_EQ(image->height, 768);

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
      {{"--size", "100000x100", "--film", "f.mp4"},
       "a film is drawn whole, and 100000x100 is larger than this GL allows"},
      {{"--tile", "100000x16"}, "--tile 100000x16 is larger than this GL"},
      {{"--tile", "16x0"}, "--tile takes WIDTHxHEIGHT"},
      {{"--tile", "64x64", "--film", "f.mp4"}, "--tile does not go with"},
      {{"--help=yes"}, "--help takes no value"},
      {{"--output"}, "--output needs a value"},
      {{"--output", ""}, "--output needs a file name"},
      {{"--output", "folder"}, "folder is a directory"},
      {{"--output", "missing/x.png"}, "cannot write in missing"},
      // Where no new file can be made, that is what is said (root may
      // make files where others may not, and gets "No such file" there).
      {{"--output", "/proc/orbelane.png"},
       geteuid() == 0 ? "cannot write /proc/orbelane.png: /proc takes no new "
                        "files"
                      : "cannot write in /proc"},
      {{"--output", "/proc/self/status"},
       geteuid() == 0 ? "cannot write /proc/self/status: /proc/self takes no "
                        "new files"
                      : "cannot write in /proc/self"},
      {{"--output", std::string(300, 'n') + ".png"}, "File name too long"},
      {{"--seed", "0"}, "--seed takes a whole number from 1 to 2147483647"},
      {{"--seed", "2147483648"}, "--seed takes a whole number"},
      // Shown escaped and cut short, so the error stays one plain line.
      {{"--ticks", "1\n2"}, "not '1\\n2'"},
      {{"--ticks", "\x1b[2J\x1b[31m"}, "not '\\x1b[2J\\x1b[31m'"},
      {{"--ticks", std::string(100000, '9')}, "..."},
      {{"--output", "bad\nname/x.png"}, "cannot write in bad\\nname"},
      {{"--look", "0x5"}, "--look takes WIDTHxHEIGHT"},
      {{"--look", "2048x2048"}, "--look 2048x2048 is larger than the picture"},
      {{"--size", "16384x16384", "--look", "16x16"},
       "wider than this GL draws"},
      {{"--dpi", "0"}, "--dpi takes a whole number from 1 to 100000"},
      {{"--dpi", "100001"}, "--dpi takes a whole number from 1 to 100000"},
      {{"--film", ""}, "--film needs a file name"},
      {{"--film", "folder", "--film-format", "mp4"}, "folder is a directory"},
      {{"--size", "101x100", "--film", "f.mp4"},
       "a film needs an even width and height, not 101x100"},
      {{"--frame-every", "0"}, "--frame-every takes a whole number above 0"},
      {{"--film", "f.avi"},
       "--film takes a name ending in one of .mp4, .m4v, .webm, .mkv, .gif, "
       ".apng, .png"},
      {{"--film", "-", "--film-format", "avi"}, "--film-format takes one of"},
      {{"--film", "f.gif", "--film-format", "webm"},
       "--film-format webm does not fit a film named f.gif"},
      {{"--film-format", "gif"}, "--film-format needs --film"},
      {{"--output", "p.svg", "--plot", "--film", "f.mp4"},
       "--plot makes a drawing for a pen plotter, not a film"},
      {{"--plot"}, "--plot needs an --output name ending in .svg"},
      {{"--plot-every", "5"}, "--plot-every needs --plot"},
      {{"--output", "p.svg", "--plot", "--plot-every", "0"},
       "--plot-every takes a whole number above 0"},
      {{"--merge-pairs"}, "--merge-pairs is for an SVG of the picture"},
      {{"--output", "p.svg", "--tile", "64x64"}, "--tile is for a PNG"},
      {{"--ticks", "5", "--frame-every", "10", "--film", "f.mp4"},
       "leaves the film without a frame in 5 ticks"},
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
    EXPECT_LT(r.err.size(), 300u);
    EXPECT_EQ(std::count_if(r.err.begin(), r.err.end() - 1,
                            [](unsigned char c) { return c < 0x20; }),
              0)
        << "control characters in " << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(slurp(keep), "an earlier picture");
  }
  // No film, SVG or temporary file left beside it.
  for (const auto &entry : fs::directory_iterator(dir))
    EXPECT_TRUE(entry.path().filename() == "keep.png" ||
                entry.path().filename() == "folder")
        << entry.path();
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

// A small render, the same bytes wherever they are written.
const std::vector<std::string> smallRender{"--size", "64x48", "--ticks", "20"};

TEST_F(Still, WritesIntoDevicesFifosSocketsAndStandardOutput) {
  std::vector<std::string> args = smallRender;
  args.insert(args.end(), {"--output", "reference.png"});
  ASSERT_EQ(still(args).status, 0);
  const std::string reference = slurp(dir / "reference.png");
  ASSERT_TRUE(reference.starts_with("\x89PNG"));

  auto render = [&](const std::string &output) {
    std::vector<std::string> a = smallRender;
    a.insert(a.end(), {"--output", output});
    return still(a);
  };
  for (const std::string name : {"-", "/dev/stdout", "/dev/fd/1"}) {
    SCOPED_TRACE(name);
    const Outcome r = render(name);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, reference) << "standard output holds the PNG";
  }
  struct stat link {};
  ASSERT_EQ(lstat("/dev/stdout", &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode)) << "/dev/stdout was replaced";

  EXPECT_EQ(render("/dev/null").status, 0);
  struct stat null {};
  ASSERT_EQ(stat("/dev/null", &null), 0);
  EXPECT_TRUE(S_ISCHR(null.st_mode)) << "/dev/null was replaced";

  // A FIFO and a socket, each read by a thread of the test.
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string fromFifo;
  std::thread fifoReader([&] { fromFifo = slurp(fifo); });
  EXPECT_EQ(render(fifo.string()).status, 0);
  fifoReader.join();
  EXPECT_EQ(fromFifo, reference);
  EXPECT_TRUE(fs::is_fifo(fifo));

  const fs::path socketPath = dir / "socket";
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(
      bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address),
      0);
  ASSERT_EQ(listen(listener, 1), 0);
  std::string fromSocket;
  std::thread socketReader([&] {
    const int connection = accept(listener, nullptr, nullptr);
    char buffer[4096];
    for (ssize_t n; (n = read(connection, buffer, sizeof buffer)) > 0;)
      fromSocket.append(buffer, std::size_t(n));
    close(connection);
  });
  EXPECT_EQ(render(socketPath.string()).status, 0);
  socketReader.join();
  close(listener);
  EXPECT_EQ(fromSocket, reference);
  EXPECT_TRUE(fs::is_socket(socketPath));
}

TEST_F(Still, ALinkIsReplacedNotFollowed) {
  std::ofstream(dir / "target.txt") << "not to be touched";
  fs::create_symlink(dir / "target.txt", dir / "link.png");
  std::vector<std::string> args = smallRender;
  args.insert(args.end(), {"--output", "link.png"});
  EXPECT_EQ(still(args).status, 0);
  EXPECT_FALSE(fs::is_symlink(dir / "link.png"));
  EXPECT_TRUE(readPng(dir / "link.png"));
  EXPECT_EQ(slurp(dir / "target.txt"), "not to be touched");
}

TEST_F(Still, RefusesATerminalOrADisk) {
  // Standard output a terminal: a pseudo-terminal's other end.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string terminal = ptsname(master);
  const fs::path err = dir / "stderr";
  Child child({ORBELANE_STILL_PATH, "--output", "-"}, {},
              ChildIo{terminal, err.string(), dir.string()});
  EXPECT_EQ(child.wait(60s), std::optional<int>(2));
  EXPECT_TRUE(slurp(err).starts_with("orbelane-still: will not write a PNG "
                                     "to a terminal"))
      << slurp(err);
  close(master);

  if (geteuid() != 0)
    return; // only root makes device nodes
  // A block device of a number no driver has, so a fault here could not
  // write onto a real disk.
  const fs::path disk = dir / "disk";
  ASSERT_EQ(mknod(disk.c_str(), S_IFBLK | 0600, makedev(240, 0)), 0);
  fs::create_symlink(disk, dir / "to-disk.png");
  for (const std::string name : {"disk", "to-disk.png"}) {
    const Outcome r = still({"--output", name});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "orbelane-still: " + name +
                         " is a block device; not written to\n");
  }
  EXPECT_TRUE(fs::is_symlink(dir / "to-disk.png"));
  EXPECT_TRUE(fs::is_block_file(disk));
}

TEST_F(Still, FailedWritesAreStatusOneInOneLine) {
  std::vector<std::string> args = smallRender;
  args.insert(args.end(), {"--output", "/dev/full"});
  Outcome r = still(args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "orbelane-still: cannot write /dev/full: No space left on "
                   "device\n");
  for (const char *option : {"--help", "--version"}) {
    Child child({ORBELANE_STILL_PATH, option}, {},
                ChildIo{"/dev/full", (dir / "stderr").string(), ""});
    EXPECT_EQ(child.wait(30s), std::optional<int>(1)) << option;
    EXPECT_EQ(slurp(dir / "stderr"), "orbelane-still: cannot write to "
                                     "standard output: No space left on "
                                     "device\n");
  }
}

TEST_F(Still, OutOfMemoryIsStatusOneInOneLine) {
  // Room for the program, its GL and the canvas, not for reading back a
  // 16384 x 16384 picture as well (so measured here, with the one malloc
  // arena the tool uses under a limit).
  const Outcome r = run({"sh", "-c",
                         "ulimit -v 1800000 && exec " ORBELANE_STILL_PATH
                         " --size 16384x16384 --ticks 1 --output big.png"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(r.err.starts_with("orbelane-still: ")) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find("out of memory reading back"), std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(dir / "big.png"));
}

// Signals that end the tool, each sent while the PNG is being written: the
// temporary file beside the target must go, and the target stay. SIGPIPE
// is ignored (a reader that leaves fails the write instead): sent from
// outside it ends nothing, and the picture is written.
TEST_F(Still, NoSignalLeavesATemporaryFile) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGUSR1, SIGALRM}) {
    SCOPED_TRACE(strsignal(signal));
    const bool ignored = signal == SIGPIPE;
    const fs::path keep = dir / "keep.png";
    std::ofstream(keep) << "an earlier picture";
    Child child({ORBELANE_STILL_PATH, "--size", "8192x8192", "--ticks", "1",
                 "--output", keep.string()});
    // The render's own probe leaves an empty file for a moment; the write
    // fills one.
    auto writing = [&] {
      std::error_code gone; // the probe's file can go while it is looked at
      for (const auto &entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().starts_with(".orbelane-still-") &&
            fs::file_size(entry.path(), gone) > 0 && !gone)
          return true;
      return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    bool caught = false;
    while (!caught && child.running() &&
           std::chrono::steady_clock::now() < deadline)
      caught = writing();
    ASSERT_TRUE(caught) << "never saw the PNG being written";
    child.signal(signal);
    if (ignored) {
      EXPECT_EQ(child.wait(120s), std::optional<int>(0));
      // A whole PNG: its signature, then its end chunk.
      const std::string png = slurp(keep);
      EXPECT_TRUE(png.starts_with("\x89PNG\r\n\x1a\n"));
      EXPECT_TRUE(
          png.ends_with(std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12)));
    } else {
      EXPECT_EQ(child.wait(30s), std::optional<int>(128 + signal));
      EXPECT_EQ(slurp(keep), "an earlier picture");
    }
    for (const auto &entry : fs::directory_iterator(dir))
      EXPECT_EQ(entry.path().filename(), "keep.png") << "left behind";
  }
}

// In a sticky folder, such as /tmp, only the owner of a file may replace it;
// run as nobody against root's file, the tool says so before it renders.
TEST_F(Still, StickyFolderIsRefusedBeforeTheRender) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root, to run the tool as another user";
  const fs::path sticky = dir / "shared";
  fs::create_directory(sticky);
  fs::permissions(sticky, fs::perms::all | fs::perms::sticky_bit);
  fs::permissions(dir, fs::perms::all);
  std::ofstream(sticky / "theirs.png") << "root's picture";
  fs::permissions(sticky / "theirs.png",
                  fs::perms::owner_read | fs::perms::owner_write |
                      fs::perms::group_read | fs::perms::group_write |
                      fs::perms::others_read | fs::perms::others_write);
  const auto started = std::chrono::steady_clock::now();
  const Outcome r =
      run({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
           ORBELANE_STILL_PATH, "--ticks", "20000", "--output",
           (sticky / "theirs.png").string()});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "orbelane-still: cannot replace " +
                       (sticky / "theirs.png").string() +
                       ": Operation not permitted\n");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s)
      << "refused only after the render";
  EXPECT_EQ(slurp(sticky / "theirs.png"), "root's picture");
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
  ASSERT_EQ(window->width, width);
  ASSERT_EQ(window->height, height);

  EglContext egl(EglPlatform::surfaceless, nullptr,
                 EglConfigChoice::firstDesktopGl);
  ASSERT_TRUE(egl.ok()) << egl.error();
  Framebuffer framebuffer(egl.functions(), PixelFormat::rgb8);
  ASSERT_TRUE(framebuffer.resize(width, height));
  Render render;
  render.width = width;
  render.height = height;
  render.replay.ticks = tick;
  render.replay.repaints = displaysBefore - 1;
  renderTicks(render);
  const Picture still = Picture::fromRgb(width, height, framebuffer.readRgb());
  ASSERT_EQ(still.pixels.size(), window->pixels.size());

  // Mesa draws a window's buffer with y running down and a framebuffer
  // object's with y running up, so a line through an exact tie between two
  // pixel centres can take the neighbouring pixel: a few dozen pixels in a
  // picture, each off by about one line's step. Any difference in circles,
  // cadence or GL state changes tens of thousands.
  long differing = 0;
  int worst = 0;
  for (std::size_t i = 0; i < still.pixels.size(); ++i) {
    const std::uint32_t a = still.pixels[i], b = window->pixels[i];
    const int d = std::max({std::abs(Picture::red(a) - Picture::red(b)),
                            std::abs(Picture::green(a) - Picture::green(b)),
                            std::abs(Picture::blue(a) - Picture::blue(b))});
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

// What is left in the test's folder besides `kept`.
std::vector<std::string> leftBeside(const fs::path &dir,
                                    const std::string &kept) {
  std::vector<std::string> left;
  for (const auto &entry : fs::directory_iterator(dir))
    if (entry.path().filename() != kept)
      left.push_back(entry.path().filename().string());
  return left;
}

// A name the tool cannot make is refused before the render, and a file of
// that name stays as it was.
TEST_F(Still, PictureNamesItCannotMakeAreRefused) {
  for (const char *name : {"x.jpg", "x.jpeg", "x.tiff", "x.TIF", "x.webp",
                           "x.bmp", "x.png.gz", "x.", "folder.d/x.gif"}) {
    SCOPED_TRACE(name);
    fs::create_directories((dir / name).parent_path());
    const fs::path there = dir / name;
    std::ofstream(there) << "an earlier file";
    const Outcome r = still({"--size", "64x48", "--ticks", "5", "--output",
                             there.string(), "--film", "f.mp4"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "orbelane-still: --output takes a name ending in one of "
                     ".png, .svg, .svgz (or none, for a PNG), not '" +
                         there.string() + "' (see --help)\n");
    EXPECT_EQ(slurp(there), "an earlier file");
    fs::remove(there);
    EXPECT_EQ(leftBeside(dir, "folder.d"), std::vector<std::string>{});
  }
  // Those it makes; a name without an extension is a PNG.
  for (const char *name : {"plain", "x.PNG", ".hidden"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(
        still({"--size", "64x48", "--ticks", "5", "--output", name}).status, 0);
    EXPECT_TRUE(readPng(dir / name));
  }
}

// The free space of the test's folder, as the tool sees it.
std::uint64_t freeBytesOf(const fs::path &dir) {
  struct statvfs space {};
  EXPECT_EQ(statvfs(dir.c_str(), &space), 0);
  return std::uint64_t(space.f_bavail) * space.f_frsize;
}

// A PNG larger than the disk has room for, or a size past what the tool
// draws, is refused before the render, leaving nothing; one that fits is
// written.
TEST_F(Still, SizesBeyondTheDiskOrTheToolAreRefused) {
  // Four pixels a byte of free space: a PNG of 2000 ticks takes more than
  // a quarter of a byte a pixel (0.3 and more at every size measured), so
  // any honest estimate of it is more than there is room for.
  const double side = std::ceil(std::sqrt(4.0 * double(freeBytesOf(dir))));
  if (side > 16777216)
    GTEST_SKIP() << "the scratch folder has more room than a picture takes";
  const std::string beyondDisk =
      std::to_string(long(side)) + "x" + std::to_string(long(side));
  struct Row {
    std::string size, output, message;
  };
  const std::vector<Row> rows{
      {beyondDisk, "big.png",
       "--size " + beyondDisk + " makes a PNG of up to "},
      {"99999999x99999999", "big.png", "is larger than the tool draws"},
      {"2147483647x2147483647", "big.png", "is larger than the tool draws"},
      {"16777217x16", "big.png", "(16777216 pixels a side at most)"},
      // No room to check in a stream, but still a size the tool cannot draw.
      {"99999999x99999999", "-", "is larger than the tool draws"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.size + " into " + row.output);
    std::ofstream(dir / "big.png") << "an earlier picture";
    const Outcome r = still({"--size", row.size, "--output", row.output});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.starts_with("orbelane-still: ")) << r.err;
    EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(slurp(dir / "big.png"), "an earlier picture");
    EXPECT_EQ(leftBeside(dir, "big.png"), std::vector<std::string>{});
  }
  const Outcome r = still({"--size", "640x480", "--output", "big.png"});
  EXPECT_EQ(r.status, 0) << r.err;
  const auto image = readPng(dir / "big.png");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 640);
}

// Everything a pseudo-terminal's reader gets until the child is gone.
std::string readUntilGone(int master, Child &child,
                          std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string bytes;
  for (bool gone = false;;) {
    pollfd wanted{master, POLLIN, 0};
    if (poll(&wanted, 1, 50) == 1) {
      char buffer[4096];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) {
        bytes.append(buffer, std::size_t(n));
        continue;
      }
    }
    if (gone)
      return bytes;
    gone = !child.running(); // one more read for what came before the end
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the render did not end within " << timeout.count()
                    << " s";
      return bytes;
    }
  }
}

// The progress on a terminal: one line redrawn in place, never wider than
// the terminal, ended once; the time left once the rate tells it.
TEST_F(Still, ProgressFitsTheTerminalInOneLine) {
  struct Row {
    unsigned short columns;
    bool bar;
  };
  // A render of about five seconds here: long enough for the time left.
  const std::vector<std::string> args{
      ORBELANE_STILL_PATH, "--size", "128x96", "--ticks", "40000",
      "--output",          "p.png"};
  for (const Row &row : {Row{120, true}, Row{40, true}, Row{16, false}}) {
    SCOPED_TRACE(std::to_string(row.columns) + " columns");
    int master = -1, slave = -1;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = row.columns;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    std::string shown;
    {
      Child child(
          args, {},
          ChildIo{(dir / "stdout").string(), ptsname(master), dir.string()});
      shown = readUntilGone(master, child, 120s);
      EXPECT_EQ(child.wait(5s), std::optional<int>(0));
    }
    close(slave);
    close(master);
    ASSERT_NE(shown, "") << "no progress on a terminal";
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 1) << shown;
    EXPECT_TRUE(shown.ends_with("\n")) << shown;
    // Each redraw, its clear to the end of the line taken out.
    std::string plain = std::regex_replace(shown, std::regex("\x1b\\[K"), "");
    std::istringstream redraws(plain);
    int drawn = 0;
    for (std::string line; std::getline(redraws, line, '\r');) {
      if (line.empty() || line == "\n")
        continue;
      ++drawn;
      EXPECT_LE(line.size(), row.columns) << "'" << line << "'";
      EXPECT_EQ(std::count_if(line.begin(), line.end(),
                              [](unsigned char c) { return c < 0x20; }),
                line.ends_with("\n") ? 1 : 0)
          << "'" << line << "'";
      EXPECT_EQ(line.find('[') != std::string::npos, row.bar) << line;
    }
    EXPECT_GT(drawn, 2);
    EXPECT_NE(plain.find(" s left"), std::string::npos) << plain;
    EXPECT_NE(plain.find("100%"), std::string::npos) << plain;
    EXPECT_TRUE(readPng(dir / "p.png"));
  }
  // Off a terminal the same render says nothing.
  const Outcome r = run(args);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

} // namespace
