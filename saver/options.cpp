/*
 * Turns the command line and XSCREENSAVER_WINDOW into a filled SaverOptions. saverOptionTable()
 * builds a table whose setters write straight into the caller's struct, so that struct must
 * outlive the table. takeDaemonWindow() comes after parsing and supplies the environment's window
 * where --window-id gave none. Window ids from both sources pass through parseWindowId(), and
 * errors travel back as text, empty meaning success.
 */
#include "saver/options.h"

#include <charconv>
#include <climits>

#include "cli/arguments.h"
#include "cli/battery_option.h"
#include "cli/random_seed.h"
#include "orbelane_version.h"

namespace {
// An X resource id: decimal, or hexadecimal after 0x; X ids fit in 29 bits.
bool parseWindowId(const std::string &text, unsigned long &id) {
  const bool hex = text.starts_with("0x") || text.starts_with("0X");
  // from_chars takes no 0x prefix itself, so it is skipped here: 0x400007 is read as 400007 in
  // base 16, giving 4194311.
  const char *begin = text.data() + (hex ? 2 : 0);
  const char *end = text.data() + text.size();
  unsigned long value = 0;
  const auto [stop, error] = std::from_chars(begin, end, value, hex ? 16 : 10);
  // Refuses a bare "0x" (no digits), "12ab" (stops before the end), a number too large for the
  // type, and 0, which is X's None. On failure `id` keeps its old value.
  if (begin == end || error != std::errc() || stop != end || value == 0 ||
      value > 0x1FFFFFFFul)
    return false;
  id = value;
  return true;
}

// Each of them names the one window to draw in.
constexpr const char *desktopAlone =
    "--desktop cannot be given with --root or --window-id";
} // namespace

OptionTable saverOptionTable(SaverOptions &options) {
  Program program{
      "orbelane-saver", ORBELANE_VERSION,
      "Draw the Orbelane drawing into a window: the one a screensaver gives\n"
      "(XSCREENSAVER_WINDOW), the one named, the root window, a desktop\n"
      "background of its own, or a window of its own (q or Esc closes that\n"
      "one).\n",
      "Exit status: 0 when closed or stopped by a signal, 1 when the display\n"
      "or the window is lost, 2 for a bad option.\n"};
  Option seed = seedOrRandomOption(
      options.seed, options.randomSeed,
      "start the random source from N, 1 to " + std::to_string(maxSeed) +
          "\n(default 1, the circles of orbelane), or random: "
          "a\nseed drawn at start, shown in the window's\n"
          "title and on standard error");
  std::vector<Option> table{
      {"--window-id", "ID",
       "draw into the X window ID (decimal, or hex after 0x)",
       [&options](const std::string &value) {
         unsigned long id = 0;
         if (!parseWindowId(value, id))
           return "--window-id takes a window id such as 4194311 or "
                  "0x400007, not '" +
                  printable(value) + "'";
         // Each setter checks what is already set, so the conflict is found in either order:
         // --desktop first fails here, --window-id first fails in the setter of --desktop. --root
         // and --window-id together are let through.
         if (options.desktop)
           return std::string(desktopAlone);
         options.windowId = id;
         return std::string();
       },
       true},
      {"--root", "",
       "draw on the root window (the screensaver's window\n"
       "when XSCREENSAVER_WINDOW is set)",
       [&options](const std::string &) {
         if (options.desktop)
           return std::string(desktopAlone);
         options.root = true;
         return std::string();
       },
       true},
      {"--desktop", "",
       "draw in a window of its own of the screen's size,\n"
       "kept below all others as the desktop's background\n"
       "(the screensaver's window when XSCREENSAVER_WINDOW\n"
       "is set)",
       [&options](const std::string &) {
         if (options.root || options.windowId)
           return std::string(desktopAlone);
         options.desktop = true;
         return std::string();
       }},
      seed,
      wholeOption("--ticks", "N",
                  "grow for N ticks, then keep the picture and\nrest "
                  "(default: grow for ever)",
                  options.ticks),
      sizeOption("--look", "1024x768",
                 "draw the look of a canvas of this size: lines\nas much "
                 "wider as the window is larger (never\nthinner than one "
                 "pixel)",
                 options.lookWidth, options.lookHeight),
      onBatteryOption(options.onBattery),
  };
  return OptionTable(std::move(program), std::move(table));
}

std::string takeDaemonWindow(const char *envWindow, SaverOptions &options) {
  // A window from the command line wins before the variable is parsed, so a malformed value is
  // then ignored. A variable that is set but empty is an error, as it has no digits.
  if (options.windowId || !envWindow)
    return {};
  unsigned long id = 0;
  if (!parseWindowId(envWindow, id))
    return "XSCREENSAVER_WINDOW holds no window id: '" + printable(envWindow) +
           "'";
  // Stored even when --root or --desktop was given: under a screensaver daemon those two yield to
  // its window.
  options.windowId = id;
  return {};
}

std::string parseSaverOptions(const std::vector<std::string> &args,
                              const char *envWindow, SaverOptions &options) {
  OptionTable table = saverOptionTable(options);
  if (std::string error = table.parse(args); !error.empty())
    return error;
  return takeDaemonWindow(envWindow, options);
}
