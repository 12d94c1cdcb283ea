// The command line of orbelane-wallpaper: its own options, and --help,
// --version and the seed as the saver has them.
#include <gtest/gtest.h>

#include "wallpaper/options.h"

namespace {

// Each row states all the fields, not just the one its option sets, so an option that disturbs
// another field fails too. The row without arguments pins the defaults: bottom layer, 0 ticks,
// seed 1.
TEST(WallpaperOptions, EachOptionFillsItsField) {
  struct Case {
    std::vector<std::string> args;
    Layer layer;
    long ticks;
    std::uint32_t seed;
    bool randomSeed = false;
  };
  // Both spellings, "--seed 42" and "--seed=42", have to work, in any order. The last row repeats
  // --seed: the later value wins and must also clear randomSeed.
  const std::vector<Case> cases{
      {{}, Layer::bottom, 0, 1},
      {{"--layer", "overlay"}, Layer::overlay, 0, 1},
      {{"--layer=bottom"}, Layer::bottom, 0, 1},
      {{"--ticks", "600"}, Layer::bottom, 600, 1},
      {{"--seed=42", "--layer", "overlay", "--ticks=7"}, Layer::overlay, 7, 42},
      {{"--seed", "random"}, Layer::bottom, 0, 1, true},
      {{"--seed", "random", "--seed", "9"}, Layer::bottom, 0, 9, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    WallpaperOptions options;
    OptionTable table = wallpaperOptionTable(options);
    ASSERT_EQ(table.parse(c.args), "");
    EXPECT_EQ(options.layer, c.layer);
    EXPECT_EQ(options.ticks, c.ticks);
    EXPECT_EQ(options.seed, c.seed);
    EXPECT_EQ(options.randomSeed, c.randomSeed);
  }
}

// Each message is looked for as a part of the error, so a row may give only the words that matter.
// An accepted bad value fails as well, since its error is empty and contains none of them.
TEST(WallpaperOptions, BadValuesSayWhatIsWrong) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{"--layer", "top"}, "--layer takes bottom or overlay, not 'top'"},
      {{"--layer"}, "--layer needs a value"},
      {{"--ticks", "0"}, "--ticks takes a whole number above 0, not '0'"},
      {{"--ticks", "-5"}, "--ticks takes a whole number above 0"},
      {{"--seed", "0"},
       "--seed takes a whole number from 1 to 2147483647 or random, not '0'"},
      {{"--seed", "randomly"}, "or random, not 'randomly'"},
      {{"-layer", "overlay"}, "unknown option '-layer'"},
      {{"--version=1"}, "--version takes no value"},
  };
  for (const auto &[args, message] : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    WallpaperOptions options;
    OptionTable table = wallpaperOptionTable(options);
    const std::string error = table.parse(args);
    EXPECT_NE(error.find(message), std::string::npos) << error;
  }
}

TEST(WallpaperOptions, HelpAndVersion) {
  WallpaperOptions options;
  // Each flag gets a table of its own, so that --help and --version are tested apart.
  OptionTable help = wallpaperOptionTable(options);
  ASSERT_EQ(help.parse({"--help"}), "");
  EXPECT_TRUE(help.helpAsked());
  OptionTable version = wallpaperOptionTable(options);
  ASSERT_EQ(version.parse({"--version"}), "");
  EXPECT_TRUE(version.versionAsked());
  EXPECT_EQ(version.program().version, ORBELANE_VERSION);
  const std::string usage = help.usage();
  EXPECT_TRUE(usage.starts_with("Usage: orbelane-wallpaper [OPTION]...\n"));
  // Every search starts where the last option was found, so the options must appear in this order.
  // The space added after each name keeps a longer word from matching.
  std::size_t at = 0;
  for (const char *option : {"--layer LAYER", "--ticks N", "--seed N|random",
                             "--help", "--version"}) {
    at = usage.find(std::string("  ") + option + " ", at);
    EXPECT_NE(at, std::string::npos) << option << " in\n" << usage;
  }
}

} // namespace
