// The saver in a headless GNOME Shell (tests/gnome_session.h), an X client
// of its Xwayland, as a user's session would run it. It checks: the
// session itself (a screenshot of the screen's size, an X client that sees
// a root window of that size, the pointer moved by remote desktop). Skipped,
// saying why, where GNOME Shell is not installed.
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <thread>

#include "tests/gnome_session.h"
#include "tests/scratch.h"

namespace {

constexpr int width = 1024, height = 768;

#define NEED_GNOME()                                                           \
  do {                                                                         \
    const std::string missing = GnomeSession::missing();                       \
    if (!missing.empty())                                                      \
      GTEST_SKIP() << missing << ": this check needs it";                      \
  } while (0)

class OnGnome : public testing::Test {
protected:
  void TearDown() override {
    if (HasFailure() && gnome)
      std::cerr << "GNOME Shell's last lines:\n" << gnome->logTail(8) << "\n";
  }

  ScratchFolder scratch;
  const fs::path dir = scratch.path();
  std::unique_ptr<GnomeSession> gnome;
};

TEST_F(OnGnome, TheSessionGivesScreenshotsXClientsAndThePointer) {
  NEED_GNOME();
  gnome = std::make_unique<GnomeSession>(dir, width, height);
  std::string why;
  const std::optional<Picture> shot = gnome->screenshot("", &why);
  ASSERT_TRUE(shot) << why;
  EXPECT_EQ(shot->width, width);
  EXPECT_EQ(shot->height, height);

  const CommandResult root = gnome->asClient({"xwininfo", "-root"});
  ASSERT_EQ(root.status, 0) << root.err;
  EXPECT_NE(root.out.find("Width: " + std::to_string(width)), std::string::npos)
      << root.out;
  EXPECT_NE(root.out.find("Height: " + std::to_string(height)),
            std::string::npos)
      << root.out;

  // A move is input: mutter's idle time starts again from it.
  const auto idleTime = [this]() -> long {
    const CommandResult idle = gnome->asClient(
        {"gdbus", "call", "--session", "--dest", "org.gnome.Mutter.IdleMonitor",
         "--object-path", "/org/gnome/Mutter/IdleMonitor/Core", "--method",
         "org.gnome.Mutter.IdleMonitor.GetIdletime"});
    std::istringstream in(idle.out);
    std::string word;
    long ms = -1;
    in >> word >> ms; // "(uint64 1234,)"
    return idle.status == 0 ? ms : -1;
  };
  const auto before = idleTime();
  ASSERT_GE(before, 0) << "no idle time from mutter";
  std::this_thread::sleep_for(1500ms);
  ASSERT_GE(idleTime(), 1000) << "idle for 1.5 s";
  ASSERT_TRUE(gnome->movePointer(10, 5, &why)) << why;
  const long after = idleTime();
  EXPECT_GE(after, 0);
  EXPECT_LT(after, 1000) << "idle for " << after << " ms after the move";
}

} // namespace
