// orbelane-saver run by the real XScreenSaver daemon on a private X server:
// activated, the screen shows the white canvas with growing grey lines;
// deactivated, the saver has ended without a crash. Many cycles, so that a
// rare crash shows.
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>

#include "tests/scratch.h"
#include "tests/window_fixture.h"
#include "tests/xscreensaver_daemon.h"

namespace {

constexpr int cycles = 20;

class UnderXScreenSaver : public testing::Test {
protected:
  void SetUp() override {
    if (!xscreensaverInstalled())
      GTEST_SKIP() << "XScreenSaver is not installed (Debian package "
                      "xscreensaver, without recommends)";
    // One dash, as screensaver daemons' settings write it.
    ASSERT_NO_FATAL_FAILURE(xscreensaver.prepare(
        scratch, ORBELANE_SAVER_PATH, "-root", programEnvironment(server)));
    // The daemon stops a display program with a signal and exits without
    // waiting for it: the saver then falls to the test, which reaps it and
    // sees how it ended.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    ASSERT_NO_FATAL_FAILURE(xscreensaver.start(log));
  }

  // The saver's processes that are running now.
  std::vector<pid_t> saversRunning() {
    std::vector<pid_t> pids;
    for (pid_t pid : processIds()) {
      std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
      std::string first;
      if (std::getline(cmdline, first, '\0') &&
          first == xscreensaver.saver().string())
        pids.push_back(pid);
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
  // savers too), zombies included.
  std::vector<ProcessStat> saverProcesses() {
    std::vector<ProcessStat> found;
    for (pid_t pid : processIds()) {
      const std::optional<ProcessStat> p = processStat(pid);
      if (!p || p->name != "orbelane-saver")
        continue;
      // Ours if the test is among its ancestors.
      for (pid_t up = p->parent; up > 1;) {
        if (up == getpid()) {
          found.push_back(*p);
          break;
        }
        const std::optional<ProcessStat> above = processStat(up);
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
  const std::string log = (scratch.path() / "daemon.log").string();
  XServer server{1024, 768};
  XScreenSaverDaemon xscreensaver;
};

TEST_F(UnderXScreenSaver, EachActivationDrawsAndEachDeactivationEndsIt) {
  for (int cycle = 0; cycle < cycles; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    ASSERT_EQ(xscreensaver.command("-activate"), std::optional<int>(0));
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

    ASSERT_EQ(xscreensaver.command("-deactivate"), std::optional<int>(0));
    EXPECT_EQ(reap(running[0]), std::optional<int>(0))
        << "a status above 128 is a signal; the daemon said:\n"
        << slurp(log);
  }
  xscreensaver.stop();
  // Nothing of the saver's own in the daemon's log: its standard error
  // goes there.
  const std::string text = slurp(log);
  EXPECT_EQ(text.find("orbelane-saver: "), std::string::npos) << text;
  EXPECT_NE(text.find("orbelane-saver --root"), std::string::npos) << text;
  for (const auto &entry : fs::recursive_directory_iterator(scratch.path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with("core"))
        << entry.path();
}

// Deactivated at any moment of the saver's start, from at once to 400 ms
// after the activation: every saver ends with status 0, and the daemon's log
// (the saver's standard error) holds no X error and no line of the saver's.
TEST_F(UnderXScreenSaver, DeactivatedAtAnyMomentOfTheStartEndsQuietly) {
  constexpr int quickCycles = 100;
  int reaped = 0, stoppedBeforeMain = 0;
  for (int cycle = 0; cycle < quickCycles; ++cycle) {
    const int ms = cycle * 400 / (quickCycles - 1);
    SCOPED_TRACE("deactivated " + std::to_string(ms) + " ms after");
    ASSERT_EQ(xscreensaver.command("-activate"), std::optional<int>(0));
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    ASSERT_EQ(xscreensaver.command("-deactivate"), std::optional<int>(0));
    // Every saver started has ended, and those left to the test are reaped.
    ASSERT_TRUE(waitUntil(
        [&] {
          for (const ProcessStat &p : saverProcesses())
            if (p.state != 'Z' || p.parent != getpid())
              return false;
          return true;
        },
        20s))
        <<
        [&] {
          std::string left;
          for (const ProcessStat &p : saverProcesses())
            left += std::to_string(p.pid) + " " + p.state + " of " +
                    std::to_string(p.parent) + " in " +
                    slurp("/proc/" + std::to_string(p.pid) + "/wchan") + "; ";
          return left;
        }();
    for (const ProcessStat &p : saverProcesses()) {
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
  xscreensaver.stop();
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
