// orbelane-wallpaper as sway's idle screen: swayidle's recipe covers the
// desktop, and a key from wtype ends it.
#include "tests/wallpaper_fixture.h"

namespace {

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

} // namespace
