// orbelane-saver run by the real XScreenSaver daemon on a private X server:
// activated, the screen shows the white canvas with growing grey lines;
// deactivated, the saver has ended without a crash. Many cycles, so that a
// rare crash shows.
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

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

} // namespace
