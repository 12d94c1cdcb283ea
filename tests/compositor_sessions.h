// Headless compositors other than sway for the wallpaper's tests, each in a
// runtime folder of its own and run as the test user (tests/sway_session.h):
// Phosh's phoc (wlroots, its headless backend and pixman renderer; grim's
// screenshots) and KDE's KWin (`kwin_wayland --virtual` in a D-Bus session
// of its own; screenshots through its ScreenShot2 interface).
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
#include "tests/sway_session.h"

// A runtime folder of the test user's, removed with what is in it; and the
// compositor's log, kept in the test's scratch folder.
class RuntimeFolder {
public:
  explicit RuntimeFolder(const std::string &prefix);
  ~RuntimeFolder();
  RuntimeFolder(const RuntimeFolder &) = delete;
  RuntimeFolder &operator=(const RuntimeFolder &) = delete;
  const std::filesystem::path &path() const { return path_; }

private:
  std::filesystem::path path_;
};

// Small pieces the compositors' sessions share: a number for each session
// of the test's (for file names), PATH as the test has it ("PATH=..."),
// a text without its last newlines (for a message), a time in seconds.
int nextSessionNumber();
std::string pathVariable();
std::string withoutLastNewline(std::string text);
std::string secondsOf(std::chrono::milliseconds timeout);

// A copy of program `from` in `folder`, runnable by the test user: the
// build tree may be in a folder only its owner can enter.
std::filesystem::path copyProgram(const std::filesystem::path &from,
                                  const std::filesystem::path &folder);

// Ends `pid`'s descendants and then `pid` itself (SIGTERM, SIGKILL after
// 5 s): a D-Bus session does not end the programs it started when it is
// ended itself.
void endWithDescendants(Child &child);

class PhocSession : public Compositor {
public:
  // A new phoc with one output HEADLESS-1 of `size` ("800x600"), back once
  // grim takes a screenshot of it; throws, saying what it waited for and
  // phoc's last lines, if it does not within `timeout`.
  PhocSession(const std::filesystem::path &folder, const std::string &size,
              std::chrono::milliseconds timeout = 20s);
  ~PhocSession() override;

  std::vector<std::string> clientEnvironment() const override;
  std::optional<Picture> screenshot(const std::string &output,
                                    std::string *why) override;
  std::string logTail(int lines = 8) const override;

private:
  std::filesystem::path folder_, log_, shot_;
  RuntimeFolder runtime_{"orbelane-phoc-"};
  std::optional<Child> phoc_;
  std::string display_;
};

class KwinSession : public Compositor {
public:
  // A new `kwin_wayland --virtual` with `outputs` outputs of `width` x
  // `height` (Virtual-0, Virtual-1, ...), in `dbus-run-session`: a copy of
  // the program (the packaged one has a file capability that a container
  // may not grant), back once ScreenShot2 gives a screenshot of each
  // output; throws, saying what it waited for and KWin's last lines, if it
  // does not within `timeout`.
  KwinSession(const std::filesystem::path &folder, int width, int height,
              int outputs = 1, std::chrono::milliseconds timeout = 40s);
  ~KwinSession() override;

  std::vector<std::string> clientEnvironment() const override;
  std::optional<Picture> screenshot(const std::string &output,
                                    std::string *why) override;
  std::string logTail(int lines = 8) const override;
  // The session bus's address, for D-Bus clients run as the test user.
  const std::string &busAddress() const { return bus_; }
  // A command run as the test user on the session's bus and display, 10 s
  // at most.
  CommandResult asClient(const std::vector<std::string> &argv);
  // What runs `command` as such a client, with `env` added to its
  // environment: for the clients that run as long as the session (a
  // desktop shell).
  std::vector<std::string>
  clientCommand(const std::vector<std::string> &command,
                const std::vector<std::string> &env = {}) const;
  // The session's runtime folder, also its HOME.
  const std::filesystem::path &runtime() const { return runtime_.path(); }

private:
  void awaitOutputs(const std::filesystem::path &busFile, int outputs,
                    std::chrono::milliseconds timeout);

  std::filesystem::path folder_, log_, shot_, shooter_;
  RuntimeFolder runtime_{"orbelane-kwin-"};
  std::optional<Child> session_;
  std::string bus_;
};
