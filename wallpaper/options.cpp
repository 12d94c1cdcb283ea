/*
 * Turns the wallpaper's command line into a WallpaperOptions and later answers which seed an
 * output draws with. The option table holds a setter for each option, and those written here store
 * an accepted value and return an empty string, or return the message that refuses it. Output
 * choices gather in a list as they are parsed. A random seed is only marked here: main draws it
 * after parsing, and seedOf must be asked after that.
 */
#include "wallpaper/options.h"

#include <climits>

#include "cli/arguments.h"
#include "cli/battery_option.h"
#include "cli/random_seed.h"
#include "orbelane_version.h"

namespace {
// NAME or NAME:SEED, the seed after the last colon.
std::string takeOutput(const std::string &value,
                       std::vector<OutputChoice> &outputs) {
  OutputChoice choice{value, std::nullopt, false};
  // DP-1:7 gives the name DP-1 and seed 7; A:B:7 gives A:B and 7. A name that itself holds a colon
  // therefore needs a seed after it, or its own tail is read as one.
  if (const std::size_t colon = value.rfind(':'); colon != std::string::npos) {
    choice.name = value.substr(0, colon);
    const std::string seed = value.substr(colon + 1);
    // The cast below relies on maxSeed fitting in 32 bits.
    long whole = 0;
    if (seed == "random")
      choice.randomSeed = true;
    else if (parseWhole(seed, maxSeed, whole))
      choice.seed = std::uint32_t(whole);
    else
      return "--output takes NAME or NAME:SEED, the seed a whole number "
             "from 1 to " +
             std::to_string(maxSeed) + " or random, not '" + printable(value) +
             "'";
  }
  // Tested after the split, so that :7 is refused as well as an empty value.
  if (choice.name.empty())
    return "--output takes an output's name, such as HDMI-A-1, not '" +
           printable(value) + "'";
  // Names are compared without their seeds: DP-1 followed by DP-1:7 is refused, which leaves one
  // choice, and so one seed, for a name.
  for (const OutputChoice &other : outputs)
    if (other.name == choice.name)
      return "--output names " + printable(choice.name) + " twice";
  // Added only after the last check, so a refused value leaves the list as it was.
  outputs.push_back(std::move(choice));
  return std::string();
}
} // namespace

// With seed 1, --output DP-1:7 and --output DP-2, this gives 7 for DP-1 and 1 for DP-2. A choice
// still marked random but not yet drawn would get the common seed too.
std::uint32_t WallpaperOptions::seedOf(const std::string &outputName) const {
  for (const OutputChoice &choice : outputs)
    if (choice.name == outputName && choice.seed)
      return *choice.seed;
  return seed;
}

// The setters keep references to the options, which must outlive the table and stay where they
// are.
OptionTable wallpaperOptionTable(WallpaperOptions &options) {
  Program program{
      "orbelane-wallpaper", ORBELANE_VERSION,
      "Draw the Orbelane drawing on the outputs of a Wayland desktop, on its\n"
      "layer shell: below the windows as a live background, or above them as\n"
      "an idle screen.\n",
      "Exit status: 0 when stopped by a signal, 1 when there is no compositor\n"
      "or layer shell, no output it can draw on, or the compositor goes away,\n"
      "2 for a bad option.\n"};
  std::vector<Option> table{
      {"--layer", "LAYER",
       "bottom (default): below the windows, above the\n"
       "background; background: the lowest, in place of\n"
       "the desktop's own wallpaper; overlay: above\n"
       "everything, as an idle screen",
       [&options](const std::string &value) {
         if (value == "background")
           options.layer = Layer::background;
         else if (value == "bottom")
           options.layer = Layer::bottom;
         else if (value == "overlay")
           options.layer = Layer::overlay;
         else
           return "--layer takes bottom, background or overlay, not '" +
                  printable(value) + "'";
         return std::string();
       }},
      wholeOption("--ticks", "N",
                  "grow the picture for N ticks (about 30 ms each),\n"
                  "then keep it and rest (default: grow for ever)",
                  options.ticks),
      seedOrRandomOption(options.seed, options.randomSeed,
                         "start the random source from N, 1 to " +
                             std::to_string(maxSeed) +
                             "\n(default 1, the circles of orbelane), or "
                             "random: a\nseed drawn at start, shown on "
                             "standard error"),
      {"--output", "NAME[:SEED]",
       "draw only on this output, by the compositor's\n"
       "name for it (swaymsg -t get_outputs lists them),\n"
       "waiting for it while it is absent; again for\n"
       "more; :SEED (N or random) gives it a picture of\n"
       "its own (default: every output, one picture)",
       [&options](const std::string &value) {
         // Each use appends a choice, where --layer and --look overwrite theirs.
         return takeOutput(value, options.outputs);
       }},
      {"--look", "WIDTHxHEIGHT|logical",
       "draw the look of a canvas of this size: lines\n"
       "as much wider as the output is larger (never\n"
       "thinner than one pixel); logical: the look of\n"
       "the output's size before its scale",
       [&options](const std::string &value) {
         // A later logical leaves an earlier size's numbers in place, so look must be consulted
         // before them.
         if (value == "logical")
           options.look = LookOf::logical;
         else if (parseSize(value, options.lookWidth, options.lookHeight))
           options.look = LookOf::size;
         else
           return "--look takes WIDTHxHEIGHT with both above 0, such as "
                  "1024x768, or logical, not '" +
                  printable(value) + "'";
         return std::string();
       }},
      onBatteryOption(options.onBattery),
  };
  return OptionTable(std::move(program), std::move(table));
}
