// The real XScreenSaver daemon as the tests run it: under a user of its own
// (it starts no display program as root), with a home that holds a copy of
// the saver and the settings that run it at once on activation.
#pragma once

#include <pwd.h>
#include <unistd.h>

#include <fstream>

#include "tests/window_fixture.h"

// XScreenSaver starts no display program as root; as root the tests run it
// as this user, made for the purpose, and otherwise as the test's own.
inline const char *const xscreensaverUser = "orbelane-test";

inline bool xscreensaverInstalled() {
  return onPath("xscreensaver") && onPath("xscreensaver-command");
}

class XScreenSaverDaemon {
public:
  // Makes a home for the daemon in `scratch`: a copy of the saver at
  // `saverPath`, and settings that run it as "COPY `saverArgs`" on
  // activation, with no fading, locking or splash to wait through. `env` is
  // the environment of the display the daemon runs on. Fails the test
  // (check with ASSERT_NO_FATAL_FAILURE) if the daemon's user cannot be had.
  void prepare(const ScratchFolder &scratch, const std::string &saverPath,
               const std::string &saverArgs, std::vector<std::string> env) {
    uid_t owner = 0;
    gid_t group = 0;
    if (geteuid() == 0) {
      if (!getpwnam(xscreensaverUser)) {
        ASSERT_EQ(Child({"useradd", "--system", "--no-create-home", "--shell",
                         "/usr/sbin/nologin", xscreensaverUser})
                      .wait(30s),
                  std::optional<int>(0));
      }
      const passwd *user = getpwnam(xscreensaverUser);
      ASSERT_TRUE(user);
      asUser_ = {"setpriv", "--reuid=" + std::to_string(user->pw_uid),
                 "--regid=" + std::to_string(user->pw_gid), "--clear-groups",
                 "--"};
      owner = user->pw_uid;
      group = user->pw_gid;
    }
    home_ = scratch.path() / "home";
    fs::create_directories(home_);
    saver_ = home_ / "orbelane-saver";
    fs::copy_file(saverPath, saver_);
    std::ofstream(home_ / ".xscreensaver")
        << "mode: one\n"
           "selected: 0\n"
           "timeout: 1:00:00\n"
           "lock: False\n"
           "fade: False\n"
           "unfade: False\n"
           "splash: False\n"
           "dpmsEnabled: False\n"
           "programs: \"Orbelane\" "
        << saver_.string() << " " << saverArgs << " \\n\n";
    for (const fs::path &p : {home_, saver_, home_ / ".xscreensaver"}) {
      if (geteuid() == 0) {
        ASSERT_EQ(chown(p.c_str(), owner, group), 0) << p;
      }
    }
    // The daemon's user reads its home, and passes through the folder
    // above it.
    for (const fs::path &p : {scratch.path(), home_})
      fs::permissions(p, fs::perms::owner_all | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec);
    env_ = std::move(env);
    env_.push_back("HOME=" + home_.string());
  }

  // Starts the daemon, its output into `log`, and waits until it answers.
  void start(const std::string &log) {
    daemon_.emplace(asTheUser({"xscreensaver", "-no-splash", "-verbose"}), env_,
                    ChildIo{log, log, ""});
    ASSERT_TRUE(waitUntil([&] { return command("-version") == 0; }, 20s))
        << "the daemon did not answer; it said:\n"
        << slurp(log);
  }

  // xscreensaver-command with `what`, such as "-activate"; its status.
  std::optional<int> command(const std::string &what) const {
    return Child(asTheUser({"xscreensaver-command", what}), env_).wait(20s);
  }

  void stop() {
    if (daemon_)
      daemon_->stop();
  }

  // The copy of the saver the daemon runs.
  const fs::path &saver() const { return saver_; }

private:
  std::vector<std::string> asTheUser(std::vector<std::string> command) const {
    command.insert(command.begin(), asUser_.begin(), asUser_.end());
    return command;
  }

  std::vector<std::string> asUser_; // empty when not root
  std::vector<std::string> env_;
  fs::path home_;
  fs::path saver_;
  std::optional<Child> daemon_;
};
