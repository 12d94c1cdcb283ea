// orbelane-saver run by the real XScreenSaver daemon on a private X server:
// activated, the screen shows the white canvas with growing grey lines;
// deactivated, the saver has ended without a crash. Many cycles, so that a
// rare crash shows.
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>

#include "tests/scratch.h"
#include "tests/window_fixture.h"

namespace {

constexpr int cycles = 20;
// XScreenSaver starts no display program as root; the test runs it as this
// user, made for the purpose where the test runs as root.
const char *const testUser = "orbelane-test";

bool onPath(const std::string &program) {
  return Child({"sh", "-c", "command -v " + program + " >/dev/null"})
             .wait(10s) == std::optional<int>(0);
}

class UnderXScreenSaver : public testing::Test {
protected:
  void SetUp() override {
    if (!onPath("xscreensaver") || !onPath("xscreensaver-command"))
      GTEST_SKIP() << "XScreenSaver is not installed (Debian package "
                      "xscreensaver, without recommends)";
    if (geteuid() == 0) {
      if (!getpwnam(testUser)) {
        ASSERT_EQ(Child({"useradd", "--system", "--no-create-home", "--shell",
                         "/usr/sbin/nologin", testUser})
                      .wait(30s),
                  std::optional<int>(0));
      }
      const passwd *user = getpwnam(testUser);
      ASSERT_TRUE(user);
      asUser = {"setpriv", "--reuid=" + std::to_string(user->pw_uid),
                "--regid=" + std::to_string(user->pw_gid), "--clear-groups",
                "--"};
      owner = user->pw_uid;
      group = user->pw_gid;
    }
    // A home the daemon's user can read, holding the saver and its settings.
    saver = home / "orbelane-saver";
    fs::copy_file(ORBELANE_SAVER_PATH, saver);
    // The daemon stops a display program with a signal and exits without
    // waiting for it: the saver then falls to the test, which reaps it and
    // sees how it ended.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    std::ofstream(home / ".xscreensaver") << "mode: one\n"
                                             "selected: 0\n"
                                             "timeout: 1:00:00\n"
                                             "lock: False\n"
                                             "fade: False\n"
                                             "unfade: False\n"
                                             "splash: False\n"
                                             "dpmsEnabled: False\n"
                                             "programs: \"Orbelane\" "
                                          << saver.string() << " -root \\n\n";
    for (const fs::path &p : {home, saver, home / ".xscreensaver"}) {
      if (geteuid() == 0) {
        ASSERT_EQ(chown(p.c_str(), owner, group), 0) << p;
      }
    }
    fs::permissions(home, fs::perms::owner_all | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
  }

  std::vector<std::string> environment() const {
    std::vector<std::string> env = programEnvironment(server);
    env.push_back("HOME=" + home.string());
    return env;
  }
  std::vector<std::string> asTheUser(std::vector<std::string> command) const {
    command.insert(command.begin(), asUser.begin(), asUser.end());
    return command;
  }
  std::optional<int> command(const std::string &what) {
    return Child(asTheUser({"xscreensaver-command", what}), environment())
        .wait(20s);
  }

  // The saver's processes that are running now.
  std::vector<pid_t> saversRunning() {
    std::vector<pid_t> pids;
    for (const auto &entry : fs::directory_iterator("/proc")) {
      std::ifstream cmdline(entry.path() / "cmdline");
      std::string first;
      if (std::getline(cmdline, first, '\0') && first == saver.string())
        pids.push_back(pid_t(std::stol(entry.path().filename())));
    }
    return pids;
  }

  // How the saver ended, once it has fallen to the test.
  std::optional<int> reap(pid_t pid) {
    std::optional<int> status;
    waitUntil(
        [&] {
          int raw = 0;
          if (waitpid(pid, &raw, WNOHANG) != pid)
            return false;
          status = exitStatus(raw);
          return true;
        },
        20s);
    return status;
  }

  // The saver's processes started under this test (other tests may run
  // savers too): pid, state letter and parent, zombies included.
  struct Process {
    pid_t pid;
    char state;
    pid_t parent;
  };
  static std::optional<Process> processOf(pid_t pid, std::string *name) {
    const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
    const auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos)
      return std::nullopt;
    Process p{pid, '?', 0};
    long parent = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &p.state, &parent) !=
        2)
      return std::nullopt;
    p.parent = pid_t(parent);
    *name = stat.substr(open + 1, close - open - 1);
    return p;
  }
  std::vector<Process> saverProcesses() {
    std::vector<Process> found;
    for (const auto &entry : fs::directory_iterator("/proc")) {
      const std::string file = entry.path().filename().string();
      if (file.find_first_not_of("0123456789") != std::string::npos)
        continue;
      std::string name;
      const auto p = processOf(pid_t(std::stol(file)), &name);
      if (!p || name != "orbelane-saver")
        continue;
      // Ours if the test is among its ancestors.
      std::string ignored;
      for (pid_t up = p->parent; up > 1;) {
        if (up == getpid()) {
          found.push_back(*p);
          break;
        }
        const auto above = processOf(up, &ignored);
        up = above ? above->parent : 0;
      }
    }
    return found;
  }

  Picture screen() {
    auto p = capture(server.display(), DefaultRootWindow(server.display()));
    return p ? *p : Picture{};
  }

  ScratchFolder scratch; // outlives the daemon, whose log is in it
  const fs::path home = scratch.path();
  XServer server{1024, 768};
  std::vector<std::string> asUser;
  uid_t owner = 0;
  gid_t group = 0;
  fs::path saver;
  std::optional<Child> daemon;
};

TEST_F(UnderXScreenSaver, EachActivationDrawsAndEachDeactivationEndsIt) {
  const std::string log = (home / "daemon.log").string();
  daemon.emplace(asTheUser({"xscreensaver", "-no-splash", "-verbose"}),
                 environment(), ChildIo{log, log, ""});
  ASSERT_TRUE(waitUntil([&] { return command("-version") == 0; }, 20s))
      << slurp(log);

  for (int cycle = 0; cycle < cycles; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    ASSERT_EQ(command("-activate"), std::optional<int>(0));
    std::vector<pid_t> running;
    ASSERT_TRUE(waitUntil(
        [&] {
          running = saversRunning();
          return running.size() == 1;
        },
        20s))
        << slurp(log);
    Picture p;
    ASSERT_TRUE(waitUntil(
        [&] {
          p = screen();
          return p.fraction(white) > 0.95 && p.darkness() > 0;
        },
        20s))
        << "no canvas with lines; white " << p.fraction(white);
    const double early = p.darkness();
    std::this_thread::sleep_for(700ms);
    p = screen();
    EXPECT_GT(p.darkness(), early) << "the lines do not grow";
    EXPECT_EQ(p.coloured(), 0);

    ASSERT_EQ(command("-deactivate"), std::optional<int>(0));
    EXPECT_EQ(reap(running[0]), std::optional<int>(0))
        << "a status above 128 is a signal; the daemon said:\n"
        << slurp(log);
  }
  daemon->stop();
  // Nothing of the saver's own in the daemon's log: its standard error
  // goes there.
  const std::string text = slurp(log);
  EXPECT_EQ(text.find("orbelane-saver: "), std::string::npos) << text;
  EXPECT_NE(text.find("orbelane-saver --root"), std::string::npos) << text;
  for (const auto &entry : fs::directory_iterator(home))
    EXPECT_FALSE(entry.path().filename().string().starts_with("core"))
        << entry.path();
}

// Deactivated at any moment of the saver's start, from at once to 400 ms
// after the activation: every saver ends with status 0, and the daemon's log
// (the saver's standard error) holds no X error and no line of the saver's.
TEST_F(UnderXScreenSaver, DeactivatedAtAnyMomentOfTheStartEndsQuietly) {
  constexpr int quickCycles = 100;
  const std::string log = (home / "daemon.log").string();
  daemon.emplace(asTheUser({"xscreensaver", "-no-splash", "-verbose"}),
                 environment(), ChildIo{log, log, ""});
  ASSERT_TRUE(waitUntil([&] { return command("-version") == 0; }, 20s))
      << slurp(log);
  int reaped = 0, stoppedBeforeMain = 0;
  for (int cycle = 0; cycle < quickCycles; ++cycle) {
    const int ms = cycle * 400 / (quickCycles - 1);
    SCOPED_TRACE("deactivated " + std::to_string(ms) + " ms after");
    ASSERT_EQ(command("-activate"), std::optional<int>(0));
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    ASSERT_EQ(command("-deactivate"), std::optional<int>(0));
    // Every saver started has ended, and those left to the test are reaped.
    ASSERT_TRUE(waitUntil(
        [&] {
          for (const Process &p : saverProcesses())
            if (p.state != 'Z' || p.parent != getpid())
              return false;
          return true;
        },
        20s))
        <<
        [&] {
          std::string left;
          for (const Process &p : saverProcesses())
            left += std::to_string(p.pid) + " " + p.state + " of " +
                    std::to_string(p.parent) + " in " +
                    slurp("/proc/" + std::to_string(p.pid) + "/wchan") + "; ";
          return left;
        }();
    for (const Process &p : saverProcesses()) {
      int raw = 0;
      ASSERT_EQ(waitpid(p.pid, &raw, 0), p.pid);
      const int status = exitStatus(raw);
      // The daemon's SIGTERM can come before the saver's first instruction
      // (it holds the stop signals back from the first line of main): then
      // it ends as any program does, by the signal, having done nothing.
      if (status == 128 + SIGTERM)
        ++stoppedBeforeMain;
      else
        EXPECT_EQ(status, 0)
            << "a status above 128 is a signal; the daemon said:\n"
            << slurp(log);
      ++reaped;
    }
  }
  daemon->stop();
  const std::string text = slurp(log);
  EXPECT_EQ(text.find("orbelane-saver: "), std::string::npos) << text;
  EXPECT_EQ(text.find("X Error"), std::string::npos) << text;
  // Most activations start the saver before they are undone.
  EXPECT_GT(reaped, quickCycles / 2);
  // Killed before main now and then, not as a rule: held back any later,
  // the signal would end the saver quietly with status 0.
  EXPECT_LE(stoppedBeforeMain, quickCycles / 20);
  std::cout << reaped << " savers of " << quickCycles << " activations reaped, "
            << stoppedBeforeMain
            << " of them stopped by SIGTERM before they ran\n";
}

} // namespace
