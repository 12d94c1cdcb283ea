// orbelane-idle: its command line and its one line when there is no idle
// monitor, as a process; then against a stand-in of mutter's idle monitor and
// of GNOME's screen shield on a session bus of the test's own
// (python3-dbusmock), for the calls it makes and what it does with the child
// as they fire: started at idle, ended at activity, at a lock, and when the
// monitor goes away, its whole group killed when it ignores SIGTERM. The
// real programs in a headless GNOME Shell are in idle_gnome_test.cpp.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "orbelane_version.h"
#include "tests/child.h"
#include "tests/idle_program.h"

namespace fs = std::filesystem;

namespace {
// Debian's python3-dbusmock is the system Python's.
const std::string python = "/usr/bin/python3";

struct Ran {
  int status = -1; // -1: not ended within its time, and ended then
  std::string out, err;
};

fs::path scratchFolder() {
  std::string name = fs::temp_directory_path() / "orbelane-idle-XXXXXX";
  if (!mkdtemp(name.data()))
    throw std::runtime_error("cannot make a folder " + name);
  return name;
}

// A folder removed with what is in it.
struct Scratch {
  fs::path path = scratchFolder();
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

Ran run(const std::vector<std::string> &argv,
        const std::vector<std::string> &env, const fs::path &folder,
        std::chrono::milliseconds timeout = 20s) {
  const fs::path out = folder / "run.out", err = folder / "run.err";
  Ran ran;
  {
    Child child(argv, env, ChildIo{out.string(), err.string(), ""});
    ran.status = child.wait(timeout).value_or(-1);
  }
  ran.out = slurp(out.string());
  ran.err = slurp(err.string());
  return ran;
}

int lines(const std::string &text) {
  return int(std::count(text.begin(), text.end(), '\n'));
}

std::vector<pid_t> groupMembers(pid_t group) {
  return processesWhere(
      [group](const ProcessStat &p) { return p.group == group; });
}

TEST(IdleCommandLine, StatusesAndOneLine) {
  Scratch scratch;
  const struct {
    std::vector<std::string> args;
    int status;
    std::string said; // part of standard error's one line
  } cases[] = {
      {{"--after", "0"}, 2, "--after takes a whole number of seconds"},
      {{"--after", "-1"}, 2, "not '-1'"},
      {{"--after=abc"}, 2, "not 'abc'"},
      {{"--after", "4294967296"}, 2, "from 1 to 4294967295"},
      {{"--after"}, 2, "--after needs a value"},
      {{"--"}, 2, "-- needs a command after it"},
      {{"--after", "5", "--"}, 2, "-- needs a command after it"},
      {{"--frobnicate"}, 2, "unknown option '--frobnicate'"},
      {{"--", "orbelane-no-such-program"},
       1,
       "cannot find orbelane-no-such-program on PATH"},
      {{"--", "/nonexistent/program"}, 1, "cannot run /nonexistent/program"},
      {{"--after", "1", "--", ""}, 2, "the command after -- is empty"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::vector<std::string> argv{idle};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const Ran ran = run(argv, {}, scratch.path);
    EXPECT_EQ(ran.status, c.status) << ran.err;
    EXPECT_EQ(lines(ran.err), 1) << ran.err;
    EXPECT_TRUE(ran.err.starts_with("orbelane-idle: ")) << ran.err;
    EXPECT_NE(ran.err.find(c.said), std::string::npos) << ran.err;
    EXPECT_EQ(ran.out, "");
  }
  const Ran version = run({idle, "--version"}, {}, scratch.path);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "orbelane-idle " ORBELANE_VERSION "\n");
}

// A session bus of the test's own, with nothing on it until a test puts it
// there.
class SessionBus {
public:
  explicit SessionBus(const fs::path &folder) {
    const fs::path socket = folder / "bus";
    address_ = "unix:path=" + socket.string();
    const fs::path config = folder / "session.conf";
    std::ofstream(config)
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
           "Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/"
           "busconfig.dtd\">\n"
           "<busconfig>\n  <type>session</type>\n  <listen>"
        << address_
        << "</listen>\n  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n"
           "  </policy>\n</busconfig>\n";
    const fs::path log = folder / "bus.log";
    daemon_.emplace(
        std::vector<std::string>{"dbus-daemon", "--nofork", "--nopidfile",
                                 "--config-file=" + config.string()},
        std::vector<std::string>{}, ChildIo{log.string(), log.string(), ""});
    std::error_code error;
    if (!within(10s, [&] { return fs::is_socket(socket, error); }))
      throw std::runtime_error("dbus-daemon made no socket in 10 s: " +
                               slurp(log.string()));
  }
  std::string variable() const {
    return "DBUS_SESSION_BUS_ADDRESS=" + address_;
  }

private:
  std::string address_;
  std::optional<Child> daemon_;
};

bool missing(const std::string &program) {
  return std::system(("command -v " + program + " >/dev/null").c_str()) != 0;
}

TEST(IdleNoMonitor, OneLineAndStatusOne) {
  if (missing("dbus-daemon"))
    GTEST_SKIP() << "dbus-daemon is not installed";
  Scratch scratch;
  SessionBus bus(scratch.path);
  const fs::path runtime = scratch.path / "runtime";
  fs::create_directory(runtime);
  const std::string notRunning =
      "orbelane-idle: no idle monitor on the session bus "
      "(org.gnome.Mutter.IdleMonitor): GNOME Shell is not running\n";
  const std::string noBus =
      "orbelane-idle: no idle monitor (org.gnome.Mutter.IdleMonitor): no "
      "session bus: ";
  const struct {
    std::string what;
    std::vector<std::string> env;
    std::string said; // the line, or its start
  } cases[] = {
      {"a bus with nothing on it", {bus.variable()}, notRunning},
      {"a bus address pointing nowhere",
       {"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/orbelane-no-bus"},
       noBus},
      // GLib then looks in the runtime folder, then to X11's autolaunch.
      {"no bus address, no bus in the runtime folder, no X display",
       {"DBUS_SESSION_BUS_ADDRESS=", "XDG_RUNTIME_DIR=" + runtime.string(),
        "DISPLAY="},
       noBus},
  };
  for (const auto &c : cases)
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{}, {"--after", "2"}}) {
      SCOPED_TRACE(c.what + " " + testing::PrintToString(args));
      std::vector<std::string> argv{idle};
      argv.insert(argv.end(), args.begin(), args.end());
      const Ran ran = run(argv, c.env, scratch.path);
      EXPECT_EQ(ran.status, 1) << ran.err;
      EXPECT_EQ(lines(ran.err), 1) << ran.err;
      EXPECT_TRUE(ran.err.starts_with(c.said)) << ran.err;
    }
}

// mutter's idle monitor as python3-dbusmock plays it: every idle watch is 1,
// every watch for activity 2 (the program holds one of each at a time); the
// calls are in its log, one line each ("TIME AddIdleWatch 2000").
const char *monitorTemplate = R"(import dbus
BUS_NAME = 'org.gnome.Mutter.IdleMonitor'
MAIN_OBJ = '/org/gnome/Mutter/IdleMonitor/Core'
MAIN_IFACE = 'org.gnome.Mutter.IdleMonitor'
SYSTEM_BUS = False

def load(mock, parameters):
    mock.AddMethods(MAIN_IFACE, [
        ('AddIdleWatch', 't', 'u', 'ret = dbus.UInt32(1)'),
        ('AddUserActiveWatch', '', 'u', 'ret = dbus.UInt32(2)'),
        ('RemoveWatch', 'u', '', ''),
        ('GetIdletime', '', 't', 'ret = dbus.UInt64(0)'),
    ])
)";

class FakeGnome : public testing::Test {
protected:
  void SetUp() override {
    for (const std::string program : {"dbus-daemon", "gdbus"})
      if (missing(program))
        GTEST_SKIP() << program << " is not installed";
    if (run({python, "-c", "import dbusmock"}, {}, scratch_.path).status != 0)
      GTEST_SKIP() << "python3-dbusmock is not installed";
    bus_.emplace(scratch_.path);
    std::ofstream(scratch_.path / "idle_monitor.py") << monitorTemplate;
    startMonitor();
    const fs::path shieldLog = scratch_.path / "shield.log";
    shield_.emplace(std::vector<std::string>{python, "-m", "dbusmock",
                                             "--session", "--template",
                                             "gnome_screensaver"},
                    std::vector<std::string>{bus_->variable()},
                    ChildIo{shieldLog.string(), shieldLog.string(), ""});
    ASSERT_TRUE(within(20s, [&] { return owned("org.gnome.ScreenSaver"); }))
        << "the screen shield's stand-in did not take its name in 20 s: "
        << slurp(shieldLog.string());
  }

  void startMonitor() {
    monitorLog_ = scratch_.path / "monitor.log";
    monitor_.emplace(
        std::vector<std::string>{python, "-m", "dbusmock", "--session",
                                 "--template",
                                 (scratch_.path / "idle_monitor.py").string(),
                                 "--logfile", monitorLog_.string()},
        std::vector<std::string>{bus_->variable()},
        ChildIo{(scratch_.path / "monitor.out").string(),
                (scratch_.path / "monitor.out").string(), ""});
    ASSERT_TRUE(
        within(20s, [&] { return owned("org.gnome.Mutter.IdleMonitor"); }))
        << "the idle monitor's stand-in did not take its name in 20 s: "
        << slurp((scratch_.path / "monitor.out").string());
  }

  Ran gdbus(const std::vector<std::string> &args) {
    std::vector<std::string> argv{"gdbus", "call", "--session"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, {bus_->variable()}, scratch_.path, 10s);
  }

  bool owned(const std::string &name) {
    return gdbus({"--dest", "org.freedesktop.DBus", "--object-path",
                  "/org/freedesktop/DBus", "--method",
                  "org.freedesktop.DBus.NameHasOwner", name})
               .out == "(true,)\n";
  }

  // WatchFired(id) from the idle monitor: 1 the idle watch, 2 activity.
  void fire(unsigned id) {
    const Ran ran = gdbus(
        {"--dest", "org.gnome.Mutter.IdleMonitor", "--object-path",
         "/org/gnome/Mutter/IdleMonitor/Core", "--method",
         "org.freedesktop.DBus.Mock.EmitSignal", "org.gnome.Mutter.IdleMonitor",
         "WatchFired", "u", "[<uint32 " + std::to_string(id) + ">]"});
    ASSERT_EQ(ran.status, 0) << ran.err;
  }

  // The screen shield up (locked) or down, with ActiveChanged.
  void lock(bool locked) {
    const Ran ran =
        gdbus({"--dest", "org.gnome.ScreenSaver", "--object-path",
               "/org/gnome/ScreenSaver", "--method",
               "org.gnome.ScreenSaver.SetActive", locked ? "true" : "false"});
    ASSERT_EQ(ran.status, 0) << ran.err;
  }

  // The monitor's calls of `method`, each its arguments as logged.
  std::vector<std::string> calls(const std::string &method) {
    std::istringstream log(slurp(monitorLog_.string()));
    std::vector<std::string> found;
    for (std::string line; std::getline(log, line);) {
      const std::size_t space = line.find(' ');
      const std::string call = line.substr(space + 1);
      if (call == method || call.starts_with(method + " "))
        found.push_back(
            call.size() > method.size() ? call.substr(method.size() + 1) : "");
    }
    return found;
  }
  bool called(const std::string &method, std::size_t times) {
    return within(10s, [&] { return calls(method).size() >= times; });
  }

  Child startIdle(const std::vector<std::string> &args,
                  const std::vector<std::string> &env = {}) {
    std::vector<std::string> argv{idle};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> environment{bus_->variable()};
    environment.insert(environment.end(), env.begin(), env.end());
    err_ = scratch_.path / ("idle-" + std::to_string(++runs_) + ".err");
    return Child(argv, environment, ChildIo{"", err_.string(), ""});
  }
  std::string said() const { return slurp(err_.string()); }

  Scratch scratch_;
  std::optional<SessionBus> bus_;
  std::optional<Child> monitor_, shield_;
  fs::path monitorLog_, err_;
  int runs_ = 0;
};

// The interval asked for: --after, or from GNOME's blank delay as GSettings
// has it (a key file of the test's own in place of dconf), or 300 s without
// the schema.
TEST_F(FakeGnome, IdleWatchFromAfterOrBlankDelay) {
  const fs::path config = scratch_.path / "config";
  const auto keyFile = [&](const std::string &delay) {
    fs::create_directories(config / "glib-2.0/settings");
    std::ofstream(config / "glib-2.0/settings/keyfile")
        << "[org/gnome/desktop/session]\nidle-delay=uint32 " << delay << "\n";
    return std::vector<std::string>{"GSETTINGS_BACKEND=keyfile",
                                    "XDG_CONFIG_HOME=" + config.string()};
  };
  const struct {
    std::string what;
    std::vector<std::string> args;
    std::function<std::vector<std::string>()> env;
    std::string interval;
  } cases[] = {
      {"--after 2",
       {"--after", "2"},
       [] { return std::vector<std::string>{}; },
       "2000"},
      {"--after over a blank delay",
       {"--after=7"},
       [&] { return keyFile("90"); },
       "7000"},
      {"a blank delay of 10 min", {}, [&] { return keyFile("600"); }, "540000"},
      {"of 90 s: halfway", {}, [&] { return keyFile("90"); }, "45000"},
      {"of 1 s", {}, [&] { return keyFile("1"); }, "1000"},
      {"never", {}, [&] { return keyFile("0"); }, "300000"},
      {"no schema",
       {},
       [&] {
         return std::vector<std::string>{"XDG_DATA_DIRS=/nonexistent",
                                         "XDG_DATA_HOME=/nonexistent",
                                         "GSETTINGS_SCHEMA_DIR=/nonexistent"};
       },
       "300000"},
  };
  if (run({"gsettings", "get", "org.gnome.desktop.session", "idle-delay"}, {},
          scratch_.path)
          .status != 0)
    GTEST_SKIP() << "the schema org.gnome.desktop.session is not installed";
  std::size_t asked = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Child program = startIdle(c.args, c.env());
    ASSERT_TRUE(called("AddIdleWatch", ++asked)) << said();
    EXPECT_EQ(calls("AddIdleWatch").back(), c.interval);
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(10s), 0) << said();
    EXPECT_EQ(said(), "");
  }
}

// Idle, activity, idle...: each idle starts the command, each activity ends
// it; a lock ends it and no idle starts it while locked; one that ends on its
// own is not started again until the next idle; a stop signal ends it.
TEST_F(FakeGnome, StartsAtIdleEndsAtActivityAndLock) {
  Child program = startIdle({"--after", "2", "--", "sleep", "600"});
  ASSERT_TRUE(called("AddIdleWatch", 1)) << said();
  EXPECT_EQ(calls("AddIdleWatch")[0], "2000");
  const auto running = [&] { return descendantsOf(program.pid()).size() == 1; };
  const auto none = [&] { return descendantsOf(program.pid()).empty(); };
  EXPECT_TRUE(none());
  std::size_t activeWatches = 0;
  const auto startAtIdle = [&] {
    fire(1);
    ASSERT_TRUE(within(10s, running)) << "no child 10 s after idle";
    ASSERT_TRUE(called("AddUserActiveWatch", ++activeWatches));
  };
  for (int cycle = 1; cycle <= 3; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    startAtIdle();
    fire(2);
    EXPECT_TRUE(within(10s, none)) << "the child still runs 10 s after "
                                      "activity";
  }

  startAtIdle();
  lock(true);
  EXPECT_TRUE(within(10s, none)) << "the child still runs 10 s after a lock";
  fire(1);
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(none()) << "started while the screen is locked";
  lock(false);
  startAtIdle();

  // Ended on its own: reaped, its watch for activity removed, and not
  // started again until the next idle.
  const std::vector<pid_t> child = descendantsOf(program.pid());
  ASSERT_EQ(child.size(), 1u);
  kill(child[0], SIGTERM);
  EXPECT_TRUE(within(10s, none)) << "the child was not reaped";
  EXPECT_TRUE(called("RemoveWatch", 1));
  EXPECT_EQ(calls("RemoveWatch").back(), "2");
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(none()) << "started again before the next idle";
  startAtIdle();

  program.signal(SIGTERM);
  EXPECT_EQ(program.wait(10s), 0) << said();
  EXPECT_EQ(said(), "");
  EXPECT_TRUE(groupMembers(child[0]).empty());
}

// A command that ignores SIGTERM, and what it started in its group, are
// killed at the deadline; its group is ended whole.
TEST_F(FakeGnome, GroupThatIgnoresTermIsKilled) {
  Child program = startIdle({"--after", "1", "--", "sh", "-c",
                             "trap '' TERM; sleep 600 & sleep 600"});
  ASSERT_TRUE(called("AddIdleWatch", 1)) << said();
  fire(1);
  ASSERT_TRUE(within(10s, [&] {
    return descendantsOf(program.pid()).size() == 3;
  })) << "sh and its two sleeps did not start";
  ASSERT_TRUE(called("AddUserActiveWatch", 1));
  const pid_t group = descendantsOf(program.pid())[0];
  // Whatever the check below finds, nothing of the group outlives the test.
  const struct Killed {
    pid_t group;
    ~Killed() { killpg(group, SIGKILL); }
  } killed{group};
  ASSERT_EQ(groupMembers(group).size(), 3u) << "not a group of its own";
  const auto asked = std::chrono::steady_clock::now();
  fire(2);
  ASSERT_TRUE(within(15s, [&] { return groupMembers(group).empty(); }))
      << "its group is still there 15 s after activity";
  EXPECT_GE(std::chrono::steady_clock::now() - asked, 4s)
      << "ended before the deadline: SIGTERM was not ignored";
  EXPECT_TRUE(program.running());
  program.signal(SIGINT);
  EXPECT_EQ(program.wait(10s), 0) << said();
}

// Killed outright (SIGKILL, which it cannot catch), its child ends with it
// all the same: no full-screen window is left behind.
TEST_F(FakeGnome, KilledItsChildEndsWithIt) {
  for (int run = 1; run <= 5; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    Child program = startIdle({"--after", "1", "--", "sleep", "600"});
    ASSERT_TRUE(called("AddIdleWatch", run)) << said();
    fire(1);
    ASSERT_TRUE(within(10s, [&] {
      return descendantsOf(program.pid()).size() == 1;
    })) << "no child 10 s after idle";
    const pid_t child = descendantsOf(program.pid())[0];
    const struct Killed {
      pid_t pid;
      ~Killed() { kill(pid, SIGKILL); }
    } killed{child};
    program.signal(SIGKILL);
    EXPECT_TRUE(program.wait(10s).has_value()) << "not ended by SIGKILL";
    EXPECT_TRUE(within(10s, [&] { return !processRunning(child); }))
        << "its child still runs 10 s after it was killed";
  }
}

// The monitor gone (GNOME Shell ended): the child ended, one line,
// status 1.
TEST_F(FakeGnome, MonitorGoneEndsChildAndStatusOne) {
  Child program = startIdle({"--after", "2", "--", "sleep", "600"});
  ASSERT_TRUE(called("AddIdleWatch", 1)) << said();
  fire(1);
  ASSERT_TRUE(within(10s, [&] {
    return descendantsOf(program.pid()).size() == 1;
  })) << "no child 10 s after idle";
  const pid_t child = descendantsOf(program.pid())[0];
  monitor_.reset();
  EXPECT_EQ(program.wait(10s), 1) << said();
  EXPECT_EQ(said(), "orbelane-idle: the idle monitor "
                    "(org.gnome.Mutter.IdleMonitor) left the session bus: "
                    "GNOME Shell ended\n");
  EXPECT_TRUE(groupMembers(child).empty());
}
} // namespace
