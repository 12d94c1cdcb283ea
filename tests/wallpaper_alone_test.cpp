// orbelane-wallpaper with no compositor to draw on: no socket of that name,
// no runtime folder, a socket path too long, a bad option, and a compositor
// that never answers holding the connection; and, where it is installed,
// GNOME's mutter, which has no layer shell.
#include <functional>

#include "tests/wallpaper_fixture.h"

namespace {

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

// The wallpaper started with nothing to draw on, or with an option it
// refuses: the words before it that set its environment (as env takes
// them, given the test's folder, in which a runtime folder "run" is made),
// its options, and the status it ends with, saying why in one line.
struct Start {
  const char *name;
  std::function<std::vector<std::string>(const fs::path &dir)> environment;
  std::vector<std::string> options;
  int status;
};
void PrintTo(const Start &start, std::ostream *out) { *out << start.name; }

class AloneStart : public Alone, public testing::WithParamInterface<Start> {};

TEST_P(AloneStart, EndsWithItsStatusInOneLine) {
  const Start &start = GetParam();
  fs::create_directories(dir / "run");
  std::vector<std::string> argv = start.environment(dir);
  argv.push_back(ORBELANE_WALLPAPER_PATH);
  argv.insert(argv.end(), start.options.begin(), start.options.end());
  expectOneLine(argv, start.status);
}

INSTANTIATE_TEST_SUITE_P(
    Alone, AloneStart,
    testing::Values(
        Start{"NoSocketOfThatName",
              [](const fs::path &dir) {
                return std::vector<std::string>{
                    "XDG_RUNTIME_DIR=" + (dir / "run").string(),
                    "WAYLAND_DISPLAY=orbelane-none"};
              },
              {},
              1},
        Start{"NoRuntimeFolder",
              [](const fs::path &) {
                return std::vector<std::string>{"-u", "XDG_RUNTIME_DIR",
                                                "WAYLAND_DISPLAY=wayland-0"};
              },
              {},
              1},
        Start{"AnEmptyRuntimeFolderName",
              [](const fs::path &) {
                return std::vector<std::string>{"XDG_RUNTIME_DIR=",
                                                "WAYLAND_DISPLAY=wayland-0"};
              },
              {},
              1},
        Start{"ABadLayer",
              [](const fs::path &) { return std::vector<std::string>{}; },
              {"--layer", "top"},
              2},
        Start{"ASocketPathTooLong",
              [](const fs::path &dir) {
                return std::vector<std::string>{
                    "XDG_RUNTIME_DIR=" + dir.string(),
                    "WAYLAND_DISPLAY=" + std::string(120, 'w')};
              },
              {},
              1}),
    [](const testing::TestParamInfo<Start> &info) {
      return std::string(info.param.name);
    });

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
