// A headless Plasma desktop for the Plasma wallpaper's tests: KWin's
// virtual outputs (tests/compositor_sessions.h), then kactivitymanagerd,
// kded5 and plasmashell on its bus and display, run as the test user with
// the session's runtime folder as their HOME (their settings, their
// ~/Desktop). The wallpaper is installed by `cmake --install` into a prefix
// in that folder, and plasmashell finds it there through XDG_DATA_DIRS and
// QML2_IMPORT_PATH, as a user's install under a prefix is found.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/child.h"
#include "tests/compositor_sessions.h"

class PlasmaSession {
public:
  // Plasma's first start puts a panel on each screen, over part of the
  // picture. A test that looks at no pixels keeps it: removing it from a
  // screen 16400 pixels wide crashes plasmashell now and then.
  enum class Panels { removed, kept };

  // Throws, saying what it waited for and the last lines of the program
  // that did not come, if the desktop is not up within `timeout`.
  // `shellEnv` is added to plasmashell's environment (a system bus of the
  // test's, say); every client is otherwise given the test's own system
  // bus address, never the machine's.
  PlasmaSession(const std::filesystem::path &folder, int width, int height,
                int outputs, Panels panels = Panels::removed,
                const std::vector<std::string> &shellEnv = {},
                std::chrono::milliseconds timeout = 120s);
  ~PlasmaSession();
  PlasmaSession(const PlasmaSession &) = delete;
  PlasmaSession &operator=(const PlasmaSession &) = delete;

  KwinSession &kwin() { return kwin_; }
  // The user's ~/Desktop, whose files plasmashell shows as icons.
  std::filesystem::path desktopFolder() const;
  pid_t shellPid() const { return shell_->pid(); }
  std::string shellLogTail(int lines = 12) const;
  // What the running plasmashell has said.
  const std::filesystem::path &shellLogPath() const { return shellLog_; }

  // Plasma's desktop script run by org.kde.PlasmaShell.evaluateScript:
  // what it printed, or nothing, `why` saying why.
  std::optional<std::string> evaluate(const std::string &script,
                                      std::string *why);
  // plasmashell ended and started again, back once it answers a script.
  void restartShell(std::chrono::milliseconds timeout = 60s);

  // Whether the wallpaper's install is there to be tested, and else why
  // not (for a skip).
  static std::string missingPart();

private:
  void startShell(std::chrono::milliseconds timeout);
  Child startClient(const std::vector<std::string> &command,
                    const std::string &log,
                    const std::vector<std::string> &env = {});

  std::filesystem::path folder_, prefix_, shellLog_;
  std::vector<std::string> shellEnv_;
  KwinSession kwin_;
  std::optional<Child> activities_, kded_, shell_;
  int shellStarts_ = 0;
};
