// A headless compositor as the wallpaper's tests use it: sway
// (tests/sway_session.h), phoc and KWin (tests/compositor_sessions.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/picture.h"

// What a test needs of a compositor: how its clients reach it, its
// screenshots and its last lines.
class Compositor {
public:
  virtual ~Compositor() = default;
  // XDG_RUNTIME_DIR and WAYLAND_DISPLAY for its clients.
  virtual std::vector<std::string> clientEnvironment() const = 0;
  // The screenshot of one output, by the compositor's name for it; nothing
  // if it could not be had within 10 s (`why` then says why).
  virtual std::optional<Picture> screenshot(const std::string &output,
                                            std::string *why) = 0;
  virtual std::string logTail(int lines = 8) const = 0;
};
