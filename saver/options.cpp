#include "saver/options.h"

#include <charconv>

#include "cli/arguments.h"

const char *const saverUsage =
    "Usage: orbelane-saver [OPTION]...\n"
    "Draw the Orbelane drawing into a window: the one a screensaver gives\n"
    "(XSCREENSAVER_WINDOW), the one named, the root window, or a window of\n"
    "its own (q or Esc closes that one).\n"
    "\n"
    "  --window-id ID   draw into the X window ID (decimal, or hex after 0x)\n"
    "  --root           draw on the root window (the screensaver's window\n"
    "                   when XSCREENSAVER_WINDOW is set)\n"
    "  --seed N         start the random source from N, 1 to 2147483647\n"
    "                   (default 1, the circles of orbelane)\n"
    "  --help           show this help and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "Exit status: 0 when closed or stopped by a signal, 1 when the display\n"
    "or the window is lost, 2 for a bad option.\n";

namespace {
// An X resource id: decimal, or hexadecimal after 0x; X ids fit in 29 bits.
bool parseWindowId(const std::string &text, unsigned long &id) {
  const bool hex = text.starts_with("0x") || text.starts_with("0X");
  const char *begin = text.data() + (hex ? 2 : 0);
  const char *end = text.data() + text.size();
  unsigned long value = 0;
  const auto [stop, error] = std::from_chars(begin, end, value, hex ? 16 : 10);
  if (begin == end || error != std::errc() || stop != end || value == 0 ||
      value > 0x1FFFFFFFul)
    return false;
  id = value;
  return true;
}
} // namespace

std::string parseSaverOptions(const std::vector<std::string> &args,
                              const char *envWindow, SaverOptions &options) {
  std::optional<unsigned long> given;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Screensaver daemons' command lines often spell these with one dash.
    const bool oneDash = args[i] == "-root" || args[i] == "-window-id";
    auto [name, value, hasValue] =
        splitArgument(oneDash ? "-" + args[i] : args[i]);
    if (name == "--help" || name == "--version" || name == "--root") {
      if (hasValue)
        return name + " takes no value";
      (name == "--help"      ? options.help
       : name == "--version" ? options.version
                             : options.root) = true;
      continue;
    }
    if (name != "--window-id" && name != "--seed")
      return "unknown option '" + shown(args[i]) + "'";
    if (!hasValue) {
      if (i + 1 == args.size())
        return name + " needs a value";
      value = args[++i];
    }
    if (name == "--seed") {
      if (!parseSeed(value, options.seed))
        return "--seed takes a whole number from 1 to 2147483647, not '" +
               shown(value) + "'";
    } else {
      unsigned long id = 0;
      if (!parseWindowId(value, id))
        return "--window-id takes a window id such as 4194311 or 0x400007, "
               "not '" +
               shown(value) + "'";
      given = id;
    }
  }
  if (given) {
    options.windowId = given;
  } else if (envWindow) {
    unsigned long id = 0;
    if (!parseWindowId(envWindow, id))
      return "XSCREENSAVER_WINDOW holds no window id: '" + shown(envWindow) +
             "'";
    options.windowId = id;
  }
  return {};
}
