// A headless sway for the wallpaper's test, with its software renderer and
// a runtime folder of its own; run as an ordinary user (sway refuses root:
// as root, a user of the tests' own, while the clients stay root, which may
// open its socket). Its screenshots by grim, its commands by swaymsg.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/child.h"
#include "tests/compositor.h"
#include "tests/picture.h"

// How a command ended and what it printed; status -1 if it had not ended
// by its deadline (it is ended then).
struct CommandResult {
  int status = -1;
  std::string out, err;
};

// Runs `argv` to its end, for `timeout` at most, its output caught in files
// of `folder`; `env` as for Child.
CommandResult runCommand(const std::vector<std::string> &argv,
                         const std::filesystem::path &folder,
                         std::chrono::milliseconds timeout,
                         const std::vector<std::string> &env = {});

// The last `lines` lines of a log file, for a failure's message.
std::string lastLinesOf(const std::filesystem::path &log, int lines);

// The first of `programs` that is not on PATH; empty if all are.
std::string missingProgram(const std::vector<std::string> &programs);

// The user a compositor runs as: the test's own, or when root an ordinary
// system user of the tests' own, made the first time (throws if it cannot
// be).
struct TestUser {
  uid_t uid;
  gid_t gid;
  std::string name;
  bool own; // the test's own user: nothing to change to
};
const TestUser &testUser();
// The words before a command that run it as the test user, killed when the
// test that started it dies; empty for the test's own user.
std::vector<std::string> asTestUser();
// A runtime folder for a compositor: made, 0700, owned by the test user.
void makeRuntimeFolder(const std::filesystem::path &path);

class SwaySession : public Compositor {
public:
  // A new sway in `folder` (a test's scratch folder), with one output
  // HEADLESS-1 of `size` ("800x600") and `config`'s lines added; back once
  // it answers swaymsg. Throws, saying what it waited for and sway's last
  // lines, if it does not within `timeout`.
  SwaySession(const std::filesystem::path &folder, const std::string &size,
              const std::vector<std::string> &config = {},
              std::chrono::milliseconds timeout = 20s);
  ~SwaySession() override; // ends it by its PID
  SwaySession(const SwaySession &) = delete;
  SwaySession &operator=(const SwaySession &) = delete;

  // XDG_RUNTIME_DIR, WAYLAND_DISPLAY and SWAYSOCK for its clients.
  std::vector<std::string> clientEnvironment() const override;
  const std::filesystem::path &runtimeFolder() const { return runtime_; }
  pid_t pid() const { return sway_->pid(); }

  // swaymsg with these arguments, 10 s at most.
  CommandResult message(const std::vector<std::string> &args);
  // A new headless output of `size`; returns its name (HEADLESS-2, ...),
  // or empty if sway did not make it.
  std::string addOutput(const std::string &size);

  // grim's screenshot of the whole layout, or of one output; nothing if
  // grim failed or took more than 10 s (`why` then says so).
  std::optional<Picture> screenshot(const std::string &output = {},
                                    std::string *why = nullptr) override;
  // The scale grim makes its screenshots at ("1.25"), instead of the
  // largest output's whole scale: the output's own pixels at a fractional
  // scale.
  void setShotScale(const std::string &scale) { shotScale_ = scale; }
  // The file of the last screenshot taken.
  const std::filesystem::path &lastShotFile() const { return shot_; }

  // Killed at once, as a crash would; waited for.
  void kill();
  // Sway's last lines, for a failure's message.
  std::string logTail(int lines = 5) const override;

private:
  // A folder removed with everything in it, after sway has ended.
  struct Removed {
    std::filesystem::path path;
    ~Removed();
  };
  std::filesystem::path folder_, runtime_, log_, shot_;
  Removed removed_;
  std::optional<Child> sway_;
  std::string display_, ipc_, shotScale_;
  int outputs_ = 1;
};
