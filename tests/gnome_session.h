// A headless GNOME Shell (`gnome-shell --headless --wayland`, one virtual
// monitor) for the tests, run as the test user (tests/sway_session.h) in a
// runtime folder of its own, in a D-Bus session of its own with a private
// system bus beside it: nothing of the machine's is asked or changed. Its
// Xwayland takes X clients; its screenshots come through GNOME Shell's
// Screenshot interface and the pointer moves through mutter's remote
// desktop, both by the helper gnome_shot. Its settings are in a keyfile of
// its runtime folder (GSETTINGS_BACKEND=keyfile), which its clients share:
// animations off and the screen never blanked for idleness, until a test
// sets otherwise with `gsettings` through asClient.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/child.h"
#include "tests/compositor_sessions.h"
#include "tests/picture.h"
#include "tests/sway_session.h"

class GnomeSession : public Compositor {
public:
  // Why it cannot run here ("gnome-shell is not installed"), or empty.
  static std::string missing();

  // A new GNOME Shell with one monitor of `width` x `height`, its overview
  // (where it starts) left; back once a screenshot of it can be had.
  // Throws, saying what it waited for and the session's last lines, if it
  // is not within `timeout`.
  GnomeSession(const std::filesystem::path &folder, int width, int height,
               std::chrono::milliseconds timeout = 40s);
  ~GnomeSession() override; // ends all it started, by their PIDs
  GnomeSession(const GnomeSession &) = delete;
  GnomeSession &operator=(const GnomeSession &) = delete;

  // XDG_RUNTIME_DIR, WAYLAND_DISPLAY, DISPLAY and XAUTHORITY (Xwayland),
  // DBUS_SESSION_BUS_ADDRESS, DBUS_SYSTEM_BUS_ADDRESS (the private one) and
  // GSETTINGS_BACKEND for its clients.
  std::vector<std::string> clientEnvironment() const override;
  // The whole screen (there is one monitor: `output` is not looked at);
  // nothing if it could not be had within 10 s (`why` then says why).
  std::optional<Picture> screenshot(const std::string &output,
                                    std::string *why) override;
  std::string logTail(int lines = 8) const override;

  const std::string &busAddress() const { return bus_; }
  // Xwayland's display (":N").
  const std::string &xDisplay() const { return display_; }
  const std::filesystem::path &runtimeFolder() const { return runtime_.path(); }

  // A copy of a built program that the test user can run, in the runtime
  // folder (the build tree may be in a folder only its owner can enter);
  // programs copied together find each other beside themselves.
  std::filesystem::path program(const std::filesystem::path &built) {
    return copyProgram(built, runtimeFolder());
  }
  // A command run as the test user in the session, 10 s at most.
  CommandResult asClient(const std::vector<std::string> &argv);
  // A long-running client, run as the test user in the session.
  Child start(const std::vector<std::string> &argv, const ChildIo &io = {});
  // The pointer moved by dx, dy as a user's mouse would move it (through
  // mutter's remote desktop); false with `why` if it could not be.
  bool movePointer(double dx, double dy, std::string *why);

private:
  std::vector<std::string> userCommand(const std::vector<std::string> &argv);
  void await(std::chrono::milliseconds timeout);
  void end();

  std::filesystem::path folder_, log_, shot_, shooter_;
  RuntimeFolder runtime_{"orbelane-gnome-"};
  std::optional<Child> session_;
  std::string bus_, display_, managedDisplay_, xauthority_;
};
