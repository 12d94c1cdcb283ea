// The command line of orbelane-saver.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct SaverOptions {
  std::optional<unsigned long> windowId; // the window to draw into
  bool root = false;                     // the (virtual) root window
  std::uint32_t seed = 1;
  bool help = false;
  bool version = false;
};

// Fills `options` from the arguments after the program's name and from the
// window a screensaver daemon hands over in XSCREENSAVER_WINDOW (`envWindow`,
// null when unset); returns an error message, or empty.
std::string parseSaverOptions(const std::vector<std::string> &args,
                              const char *envWindow, SaverOptions &options);

extern const char *const saverUsage;
