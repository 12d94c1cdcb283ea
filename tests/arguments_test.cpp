// The command lines of the saver and the still tool, and the way every
// program shows a bad value.
#include <gtest/gtest.h>

#include <set>

#include "cli/arguments.h"
#include "cli/option_table.h"
#include "cli/random_seed.h"
#include "saver/options.h"
#include "still/options.h"

namespace {

TEST(Shown, EscapesControlCharactersAndCutsLongValues) {
  EXPECT_EQ(printable("plain.png"), "plain.png");
  EXPECT_EQ(printable("two\nlines"), "two\\nlines");
  EXPECT_EQ(printable("\x1b[31mred"), "\\x1b[31mred");
  EXPECT_EQ(printable("tab\there\\"), "tab\\there\\\\");
  EXPECT_EQ(printable(std::string(160, '7')), std::string(160, '7'));
  EXPECT_EQ(printable(std::string(100000, '7')), std::string(160, '7') + "...");
}

struct SaverCase {
  std::vector<std::string> args;
  const char *env; // XSCREENSAVER_WINDOW, or null
  std::optional<unsigned long> window;
  bool root;
  std::uint32_t seed;
  bool randomSeed = false;
  long ticks = 0;
  int lookWidth = 0, lookHeight = 0;
};

TEST(SaverOptions, WindowRootAndSeed) {
  const std::vector<SaverCase> cases{
      {{}, nullptr, {}, false, 1},
      {{"--root"}, nullptr, {}, true, 1},
      {{"-root"}, nullptr, {}, true, 1},
      {{"-window-id", "0x21"}, nullptr, 0x21ul, false, 1},
      {{"--window-id", "4194311"}, nullptr, 4194311ul, false, 1},
      {{"--window-id=0x400007"}, nullptr, 0x400007ul, false, 1},
      {{}, "0x400007", 0x400007ul, false, 1},
      {{"--root"}, "12345", 12345ul, true, 1},
      {{"--window-id", "99"}, "12345", 99ul, false, 1},
      {{"--seed", "2147483647"}, nullptr, {}, false, 2147483647u},
      {{"--seed=7", "--seed", "8"}, nullptr, {}, false, 8u},
      {{"--seed", "random"}, nullptr, {}, false, 1, true},
      // The last --seed wins, as a checkbox after a seed field writes it.
      {{"--seed", "5", "--seed", "random"}, nullptr, {}, false, 5, true},
      {{"--seed", "random", "--seed", "5"}, nullptr, {}, false, 5, false},
      {{"--ticks", "150"}, nullptr, {}, false, 1, false, 150},
      {{"--look=1024x768", "-root"}, nullptr, {}, true, 1, false, 0, 1024, 768},
  };
  for (const SaverCase &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    SaverOptions options;
    ASSERT_EQ(parseSaverOptions(c.args, c.env, options), "");
    EXPECT_EQ(options.windowId, c.window);
    EXPECT_EQ(options.root, c.root);
    EXPECT_EQ(options.seed, c.seed);
    EXPECT_EQ(options.randomSeed, c.randomSeed);
    EXPECT_EQ(options.ticks, c.ticks);
    EXPECT_EQ(options.lookWidth, c.lookWidth);
    EXPECT_EQ(options.lookHeight, c.lookHeight);
  }
}

TEST(SaverOptions, DrawnSeedsAreSeedsAndDiffer) {
  std::set<std::uint32_t> seen;
  for (int i = 0; i < 100; ++i) {
    const std::optional<std::uint32_t> seed = drawSeed();
    ASSERT_TRUE(seed);
    EXPECT_GE(*seed, 1u);
    EXPECT_LE(*seed, std::uint32_t(maxSeed));
    seen.insert(*seed);
  }
  // 31 bits drawn 100 times repeat with a chance of about 2 in a million.
  EXPECT_GE(seen.size(), 99u);
}

TEST(SaverOptions, BadValuesSayWhatIsWrong) {
  const std::vector<
      std::tuple<std::vector<std::string>, const char *, std::string>>
      cases{
          {{"--frobnicate"}, nullptr, "unknown option '--frobnicate'"},
          {{"-seed", "3"}, nullptr, "unknown option '-seed'"},
          {{"--seed"}, nullptr, "--seed needs a value"},
          {{"--seed", "0"},
           nullptr,
           "--seed takes a whole number from 1 to 2147483647 or random, "
           "not '0'"},
          {{"--seed", "Random"}, nullptr, "or random, not 'Random'"},
          {{"--ticks", "0"}, nullptr, "--ticks takes a whole number above 0"},
          {{"--ticks", "-5"}, nullptr, "--ticks takes a whole number above 0"},
          {{"--look", "1024"}, nullptr, "--look takes WIDTHxHEIGHT"},
          {{"--look", "0x768"}, nullptr, "--look takes WIDTHxHEIGHT"},
          {{"--look", "1024x768x2"}, nullptr, "--look takes WIDTHxHEIGHT"},
          {{"--seed", "2147483648"}, nullptr, "--seed takes a whole number"},
          {{"--seed", "-3"}, nullptr, "--seed takes a whole number"},
          {{"--seed", "1\n2"}, nullptr, "not '1\\n2'"},
          {{"--window-id", "0"}, nullptr, "--window-id takes a window id"},
          {{"--window-id", "0x"}, nullptr, "--window-id takes a window id"},
          {{"--window-id", "12ab"}, nullptr, "--window-id takes a window id"},
          {{"--window-id", "0x40000000"}, nullptr, "--window-id takes"},
          {{"--root=yes"}, nullptr, "--root takes no value"},
          {{}, "", "XSCREENSAVER_WINDOW holds no window id: ''"},
          {{}, "nonsense", "XSCREENSAVER_WINDOW holds no window id"},
      };
  for (const auto &[args, env, message] : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    SaverOptions options;
    const std::string error = parseSaverOptions(args, env, options);
    EXPECT_NE(error.find(message), std::string::npos) << error;
  }
}

struct StillCase {
  std::vector<std::string> args;
  StillOptions expected;
};

StillOptions still(void (*change)(StillOptions &)) {
  StillOptions options;
  change(options);
  return options;
}

TEST(StillOptions, EachOptionFillsItsField) {
  const std::vector<StillCase> cases{
      {{}, StillOptions{}},
      {{"--ticks", "5"}, still([](StillOptions &o) { o.ticks = 5; })},
      {{"--size=1920x1080"}, still([](StillOptions &o) {
         o.width = 1920;
         o.height = 1080;
       })},
      {{"--seed", "9"}, still([](StillOptions &o) { o.seed = 9; })},
      {{"--look", "512x384"}, still([](StillOptions &o) {
         o.lookWidth = 512;
         o.lookHeight = 384;
       })},
      {{"--dpi", "300"}, still([](StillOptions &o) { o.dpi = 300; })},
      {{"--output", "-"}, still([](StillOptions &o) {
         o.output = "-";
         o.outputGiven = true;
       })},
      // A film alone writes no PNG; with --output it writes both.
      {{"--film", "f.mp4"}, still([](StillOptions &o) {
         o.film = "f.mp4";
         o.output.clear();
       })},
      {{"--film=f.mp4", "--output", "p.png", "--frame-every", "4"},
       still([](StillOptions &o) {
         o.film = "f.mp4";
         o.output = "p.png";
         o.outputGiven = true;
         o.frameEvery = 4;
       })},
  };
  for (const StillCase &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    StillOptions options;
    ASSERT_EQ(parseStillOptions(c.args, options), "");
    const StillOptions &e = c.expected;
    EXPECT_EQ(options.ticks, e.ticks);
    EXPECT_EQ(options.width, e.width);
    EXPECT_EQ(options.height, e.height);
    EXPECT_EQ(options.seed, e.seed);
    EXPECT_EQ(options.lookWidth, e.lookWidth);
    EXPECT_EQ(options.lookHeight, e.lookHeight);
    EXPECT_EQ(options.dpi, e.dpi);
    EXPECT_EQ(options.output, e.output);
    EXPECT_EQ(options.film, e.film);
    EXPECT_EQ(options.frameEvery, e.frameEvery);
  }
}

TEST(StillOptions, BadValuesSayWhatIsWrong) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{"--frobnicate"}, "unknown option '--frobnicate'"},
      {{"-ticks", "3"}, "unknown option '-ticks'"},
      {{"--ticks"}, "--ticks needs a value"},
      {{"--ticks", "0"}, "--ticks takes a whole number above 0, not '0'"},
      {{"--ticks", "1e3"}, "--ticks takes a whole number above 0"},
      {{"--seed", "2147483648"},
       "--seed takes a whole number from 1 to 2147483647, not '2147483648'"},
      {{"--size", "1024"}, "--size takes WIDTHxHEIGHT with both above 0"},
      {{"--size", "0x5"}, "--size takes WIDTHxHEIGHT"},
      {{"--look", "2048x1536"}, "--look 2048x1536 is larger than the picture"},
      {{"--dpi", "100001"}, "--dpi takes a whole number from 1 to 100000"},
      {{"--output="}, "--output needs a file name"},
      {{"--film", ""}, "--film needs a file name"},
      {{"--film", "f.mp4", "--size", "101x100"},
       "a film needs an even width and height, not 101x100"},
      {{"--film", "f.mp4", "--ticks", "5"},
       "--frame-every 10 leaves the film without a frame in 5 ticks"},
      {{"--help=yes"}, "--help takes no value"},
  };
  for (const auto &[args, message] : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    StillOptions options;
    const std::string error = parseStillOptions(args, options);
    EXPECT_NE(error.find(message), std::string::npos) << error;
  }
}

// --help and --version come with every table, and a bad argument after them
// is still an error.
TEST(OptionTables, HelpAndVersionInEveryProgram) {
  SaverOptions saverOptions;
  StillOptions stillOptions;
  OptionTable saver = saverOptionTable(saverOptions);
  OptionTable still = stillOptionTable(stillOptions);
  for (OptionTable *table : {&saver, &still}) {
    const std::string name = table->program().name;
    SCOPED_TRACE(name);
    OptionTable help = *table, version = *table, bad = *table;
    ASSERT_EQ(help.parse({"--help"}), "");
    EXPECT_TRUE(help.helpAsked());
    EXPECT_FALSE(help.versionAsked());
    ASSERT_EQ(version.parse({"--version"}), "");
    EXPECT_TRUE(version.versionAsked());
    EXPECT_FALSE(version.helpAsked());
    EXPECT_EQ(bad.parse({"--help", "--nonsense"}),
              "unknown option '--nonsense'");
    EXPECT_EQ(table->program().version, ORBELANE_VERSION);

    // Every option of the table has its line in the help, in order.
    const std::string usage = table->usage();
    EXPECT_TRUE(usage.starts_with("Usage: " + name + " [OPTION]...\n"));
    std::size_t at = 0;
    for (const char *option : {"--seed N", "--help", "--version"}) {
      at = usage.find(std::string("  ") + option, at);
      EXPECT_NE(at, std::string::npos) << option << " in\n" << usage;
    }
    EXPECT_NE(usage.find("Exit status: 0"), std::string::npos);
  }
}

// A seed too large is refused in one line, built from the largest seed.
TEST(OptionTables, SeedRangeInTheMessage) {
  std::uint32_t seed = 1;
  OptionTable table({"t", "0", "", ""}, {seedOption(seed, "")});
  EXPECT_EQ(table.parse({"--seed", std::to_string(maxSeed)}), "");
  EXPECT_EQ(seed, std::uint32_t(maxSeed));
  EXPECT_EQ(table.parse({"--seed", std::to_string(maxSeed + 1)}),
            badSeed(std::to_string(maxSeed + 1)));
}

} // namespace
