// The command lines of the programs that take options (the saver, the still
// tool, the idle screen and, where it is built, the wallpaper) in one table
// of cases, and the way every program shows a bad value.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "cli/arguments.h"
#include "cli/option_table.h"
#include "cli/random_seed.h"
#include "idle/options.h"
#include "saver/options.h"
#include "still/options.h"
#ifdef ORBELANE_WALLPAPER_OPTIONS
#include "wallpaper/options.h"
#endif

namespace {

// A value has to fit in one line of an error: control characters and backslashes come out escaped,
// and anything longer than 160 characters is cut there and ends in three dots.
TEST(Printable, EscapesControlCharactersAndCutsLongValues) {
  EXPECT_EQ(printable("plain.png"), "plain.png");
  EXPECT_EQ(printable("two\nlines"), "two\\nlines");
  EXPECT_EQ(printable("\x1b[31mred"), "\\x1b[31mred");
  // The backslash is doubled, so a real tab and a typed backslash followed by t look different.
  EXPECT_EQ(printable("tab\there\\"), "tab\\there\\\\");
  // 160 characters is the longest value shown whole. The dots are added after the cut, so a cut
  // value is 163 long.
  EXPECT_EQ(printable(std::string(160, '7')), std::string(160, '7'));
  EXPECT_EQ(printable(std::string(100000, '7')), std::string(160, '7') + "...");
}

const std::string saver = "orbelane-saver";
const std::string still = "orbelane-still";
const std::string wallpaper = "orbelane-wallpaper";
// Not among `every`: it has none of the picture's options.
const std::string idle = "orbelane-idle";
// A row for every program built, as they share their table's code.
const std::string every = "every program";

// The shared name stands for the saver, the still tool and, when built in, the wallpaper; any
// other name stands for itself alone. The idle screen has to be named, as it refuses the --ticks
// that the shared rows use.
std::vector<std::string> programsOf(const std::string &program) {
  if (program != every)
    return {program};
  // A braced list may end in a comma, so this compiles without the wallpaper too.
  return {saver, still,
#ifdef ORBELANE_WALLPAPER_OPTIONS
          wallpaper
#endif
  };
}

// Each field that differs from its default as "name=value", in the order
// added: the rows of the table need name only what an option changes, and
// any other field changed shows.
class Fields {
public:
  // T is deduced from both value and fallback, so the two must have the same type; callers wrap
  // literals in std::string for that.
  template <class T>
  void add(const char *name, const T &value, const T &fallback) {
    if (value == fallback)
      return;
    std::ostringstream out;
    out << std::boolalpha << value;
    // The space goes in only before the second and later fields, so unchanged options give an
    // empty string. A field changed to an empty string still shows, as output= does for a film
    // alone.
    text_ += (text_.empty() ? "" : " ") + std::string(name) + "=" + out.str();
  }
  // Compared as numbers and shown as one field when either side differs. The empty fallback only
  // makes sure that add() prints it, as a joined size is never empty.
  void addSize(const char *name, int width, int height, int fallbackWidth,
               int fallbackHeight) {
    if (width != fallbackWidth || height != fallbackHeight)
      add(name, std::to_string(width) + "x" + std::to_string(height),
          std::string());
  }
  const std::string &text() const { return text_; }

private:
  std::string text_;
};

std::string onBatteryName(OnBattery choice) {
  return choice == OnBattery::grow ? "grow" : "rest";
}

// Compares with a freshly made SaverOptions, so the defaults are not written out here. A field
// without a line here could change and no row would notice, so a new option needs one; the order
// of the lines is the order the rows expect.
std::string fields(const SaverOptions &o) {
  const SaverOptions d;
  Fields f;
  // An unset id prints as none, which equals the fallback and drops out. Ids print in decimal, so
  // 0x21 shows as 33.
  f.add("window", o.windowId ? std::to_string(*o.windowId) : "none",
        std::string("none"));
  f.add("root", o.root, d.root);
  f.add("seed", o.seed, d.seed);
  f.add("random", o.randomSeed, d.randomSeed);
  f.add("ticks", o.ticks, d.ticks);
  f.addSize("look", o.lookWidth, o.lookHeight, d.lookWidth, d.lookHeight);
  f.add("onBattery", onBatteryName(o.onBattery), onBatteryName(d.onBattery));
  return f.text();
}

// A film alone empties the output name, which differs from the default, so its row starts with
// output= and nothing after the equals sign.
std::string fields(const StillOptions &o) {
  const StillOptions d;
  Fields f;
  f.add("ticks", o.ticks, d.ticks);
  f.addSize("size", o.width, o.height, d.width, d.height);
  f.add("seed", o.seed, d.seed);
  f.addSize("look", o.lookWidth, o.lookHeight, d.lookWidth, d.lookHeight);
  f.add("dpi", o.dpi, d.dpi);
  f.add("output", o.output, d.output);
  f.add("outputGiven", o.outputGiven, d.outputGiven);
  f.add("film", o.film, d.film);
  f.add("filmFormat", o.filmFormat ? o.filmFormat->name : "none",
        std::string("none"));
  f.add("filmFormatName", o.filmFormatName, d.filmFormatName);
  f.add("frameEvery", o.frameEvery, d.frameEvery);
  f.add("plot", o.plot, d.plot);
  f.add("plotEvery", o.plotEvery, d.plotEvery);
  f.add("mergePairs", o.mergePairs, d.mergePairs);
  f.addSize("tile", o.tileWidth, o.tileHeight, d.tileWidth, d.tileHeight);
  return f.text();
}

std::string fields(const IdleOptions &o) {
  const IdleOptions d;
  Fields f;
  f.add("after", o.after, d.after);
  std::string command;
  for (const std::string &word : o.command)
    command += (command.empty() ? "" : ",") + word;
  f.add("command", command, std::string());
  return f.text();
}

#ifdef ORBELANE_WALLPAPER_OPTIONS
std::string fields(const WallpaperOptions &o) {
  const WallpaperOptions d;
  Fields f;
  const auto layer = [](Layer l) {
    return std::string(l == Layer::overlay      ? "overlay"
                       : l == Layer::background ? "background"
                                                : "bottom");
  };
  f.add("layer", layer(o.layer), layer(d.layer));
  f.add("ticks", o.ticks, d.ticks);
  f.add("seed", o.seed, d.seed);
  f.add("random", o.randomSeed, d.randomSeed);
  f.add("onBattery", onBatteryName(o.onBattery), onBatteryName(d.onBattery));
  // Folds three fields into one: own and logical show as words, any other choice as the size. With
  // --look=1024x768 followed by --look logical, only look=logical shows, whatever the size fields
  // hold.
  const auto look = [](const WallpaperOptions &w) {
    return w.look == LookOf::own       ? std::string("own")
           : w.look == LookOf::logical ? std::string("logical")
                                       : std::to_string(w.lookWidth) + "x" +
                                             std::to_string(w.lookHeight);
  };
  f.add("look", look(o), look(d));
  std::string outputs;
  // A choice shows as its name, then :random or its seed if it has one, so DP-2 with seed 7 gives
  // DP-2:7. The random flag is tested first and hides a seed beside it.
  for (const OutputChoice &c : o.outputs)
    outputs += (outputs.empty() ? "" : ",") + c.name +
               (c.randomSeed ? ":random"
                : c.seed     ? ":" + std::to_string(*c.seed)
                             : "");
  f.add("outputs", outputs, std::string());
  return f.text();
}
#endif

// One program's options and its table that fills them.
struct ProgramOptions {
  explicit ProgramOptions(const std::string &name) : name(name) {}
  ProgramOptions(const ProgramOptions &) = delete; // the table points in

  // The table itself: --help, --version and the options one by one.
  OptionTable table() {
#ifdef ORBELANE_WALLPAPER_OPTIONS
    if (name == wallpaper)
      return wallpaperOptionTable(wallpaperOptions);
#endif
    if (name == idle)
      return idleOptionTable(idleOptions);
    // A name that matches none above gets the still tool's table, so a new program needs its own
    // branch here, in parse() and in changed().
    return name == saver ? saverOptionTable(saverOptions)
                         : stillOptionTable(stillOptions);
  }
  // The command line as main takes it (the saver's with `env` as
  // XSCREENSAVER_WINDOW); the error, or empty.
  std::string parse(const std::vector<std::string> &args, const char *env) {
    // The saver needs its own function for the environment's window id: no arguments and an env of
    // 0x400007 give window=4194311, while --window-id 99 wins over an env of 12345.
    if (name == saver)
      return parseSaverOptions(args, env, saverOptions);
    if (name == still)
      return parseStillOptions(args, stillOptions);
    if (name == idle)
      return parseIdleOptions(args, idleOptions);
    return table().parse(args);
  }
  std::string changed() const {
#ifdef ORBELANE_WALLPAPER_OPTIONS
    if (name == wallpaper)
      return fields(wallpaperOptions);
#endif
    if (name == idle)
      return fields(idleOptions);
    return name == saver ? fields(saverOptions) : fields(stillOptions);
  }

  std::string name;
  // Each starts from its defaults, so a fresh ProgramOptions for each row keeps one row's values
  // out of the next.
  SaverOptions saverOptions;
  StillOptions stillOptions;
  IdleOptions idleOptions;
#ifdef ORBELANE_WALLPAPER_OPTIONS
  WallpaperOptions wallpaperOptions;
#endif
};

// The last member may be left out of a row, which then runs with XSCREENSAVER_WINDOW unset. An
// empty string is another case: the variable is set but holds nothing, which is an error.
struct Case {
  std::string program;
  std::vector<std::string> args;
  // Good: the fields that differ from the defaults. Bad: part of the error.
  std::string expected;
  const char *env = nullptr; // the saver's XSCREENSAVER_WINDOW, or unset
};

// Text for SCOPED_TRACE, so that a failure inside the loops names the command line behind it. env
// is tested first, as a null cannot be joined to a string.
std::string traced(const Case &c) {
  return testing::PrintToString(c.args) +
         (c.env ? std::string(" with XSCREENSAVER_WINDOW=") + c.env : "");
}

// Compares the whole list of changed fields, so an option that also disturbs another listed field
// fails its row.
TEST(Options, EachOptionFillsItsField) {
  const std::vector<Case> cases{
      {every, {}, ""},
      {saver, {"--root"}, "root=true"},
      {saver, {"-root"}, "root=true"},
      {saver, {"-window-id", "0x21"}, "window=33"},
      {saver, {"--window-id", "4194311"}, "window=4194311"},
      {saver, {"--window-id=0x400007"}, "window=4194311"},
      {saver, {}, "window=4194311", "0x400007"},
      {saver, {"--root"}, "window=12345 root=true", "12345"},
      {saver, {"--window-id", "99"}, "window=99", "12345"},
      {saver, {"--seed", "2147483647"}, "seed=2147483647"},
      {saver, {"--seed=7", "--seed", "8"}, "seed=8"},
      {saver, {"--seed", "random"}, "random=true"},
      // The last --seed wins, as a checkbox after a seed field writes it.
      {saver, {"--seed", "5", "--seed", "random"}, "seed=5 random=true"},
      {saver, {"--seed", "random", "--seed", "5"}, "seed=5"},
      {saver, {"--ticks", "150"}, "ticks=150"},
      {saver, {"--look=1024x768", "-root"}, "root=true look=1024x768"},
      {saver, {"--on-battery", "grow"}, "onBattery=grow"},
      {saver, {"--on-battery=grow", "--on-battery", "rest"}, ""},

      {still, {"--ticks", "5"}, "ticks=5"},
      {still, {"--size=1920x1080"}, "size=1920x1080"},
      {still, {"--seed", "9"}, "seed=9"},
      {still, {"--look", "512x384"}, "look=512x384"},
      {still, {"--dpi", "300"}, "dpi=300"},
      {still, {"--output", "-"}, "output=- outputGiven=true"},
      // A film alone writes no PNG; with --output it writes both.
      {still, {"--film", "f.mp4"}, "output= film=f.mp4 filmFormat=mp4"},
      {still,
       {"--film=f.mp4", "--output", "p.png", "--frame-every", "4"},
       "output=p.png outputGiven=true film=f.mp4 filmFormat=mp4 "
       "frameEvery=4"},

      {idle, {"--after", "2"}, "after=2"},
      {idle, {"--after=4294967295"}, "after=4294967295"},
      // Everything after -- is the command's, its options too.
      {idle,
       {"--after", "9", "--", "orbelane", "--after", "--"},
       "after=9 command=orbelane,--after,--"},
      {idle, {"--", "xterm"}, "command=xterm"},

#ifdef ORBELANE_WALLPAPER_OPTIONS
      {wallpaper, {"--layer", "overlay"}, "layer=overlay"},
      {wallpaper, {"--layer=bottom"}, ""},
      {wallpaper, {"--layer", "background"}, "layer=background"},
      {wallpaper, {"--ticks", "600"}, "ticks=600"},
      {wallpaper,
       {"--seed=42", "--layer", "overlay", "--ticks=7"},
       "layer=overlay ticks=7 seed=42"},
      {wallpaper, {"--seed", "random"}, "random=true"},
      {wallpaper, {"--seed", "random", "--seed", "9"}, "seed=9"},
      {wallpaper,
       {"--on-battery=grow", "--layer", "overlay"},
       "layer=overlay onBattery=grow"},
      {wallpaper, {"--look", "1024x768"}, "look=1024x768"},
      {wallpaper, {"--look=1024x768", "--look", "logical"}, "look=logical"},
      // The seed after the last colon; the others are the name's.
      {wallpaper,
       {"--output", "HDMI-A-1", "--output=DP-2:7", "--output", "a:b:random"},
       "outputs=HDMI-A-1,DP-2:7,a:b:random"},
#endif
  };
  for (const Case &c : cases)
    for (const std::string &program : programsOf(c.program)) {
      SCOPED_TRACE(program + " " + traced(c));
      ProgramOptions options(program);
      // The first command line refused ends the whole test, as its fields would mean nothing. A
      // wrong field only marks a failure, and the table goes on.
      ASSERT_EQ(options.parse(c.args, c.env), "");
      EXPECT_EQ(options.changed(), c.expected);
    }
}

// Some rows give only the telling end of a message, such as not 'abc', so the rest of the wording
// can change without touching them. An empty expected text would match any error, as find()
// returns 0 for it, so a row needs some text.
TEST(Options, BadValuesSayWhatIsWrong) {
  // Limits are tried just outside: 0 and 2147483648 for a seed, 100001 for the dpi, 4294967296
  // seconds for the idle screen. The table of good rows takes the largest seed and the longest
  // wait.
  const std::vector<Case> cases{
      {every, {"--frobnicate"}, "unknown option '--frobnicate'"},
      {every,
       {"--ticks", "0"},
       "--ticks takes a whole number above 0, not '0'"},
      {every, {"--ticks", "-5"}, "--ticks takes a whole number above 0"},

      {saver, {"-seed", "3"}, "unknown option '-seed'"},
      {saver, {"--seed"}, "--seed needs a value"},
      {saver,
       {"--seed", "0"},
       "--seed takes a whole number from 1 to 2147483647 or random, not '0'"},
      {saver, {"--seed", "Random"}, "or random, not 'Random'"},
      {saver, {"--look", "1024"}, "--look takes WIDTHxHEIGHT"},
      {saver,
       {"--on-battery", "sleep"},
       "--on-battery takes grow or rest, not 'sleep'"},
      {saver, {"--on-battery"}, "--on-battery needs a value"},
      {saver, {"--look", "0x768"}, "--look takes WIDTHxHEIGHT"},
      {saver, {"--look", "1024x768x2"}, "--look takes WIDTHxHEIGHT"},
      {saver, {"--seed", "2147483648"}, "--seed takes a whole number"},
      {saver, {"--seed", "-3"}, "--seed takes a whole number"},
      {saver, {"--seed", "1\n2"}, "not '1\\n2'"},
      {saver, {"--window-id", "0"}, "--window-id takes a window id"},
      {saver, {"--window-id", "0x"}, "--window-id takes a window id"},
      {saver, {"--window-id", "12ab"}, "--window-id takes a window id"},
      {saver, {"--window-id", "0x40000000"}, "--window-id takes"},
      {saver, {"--root=yes"}, "--root takes no value"},
      {saver, {}, "XSCREENSAVER_WINDOW holds no window id: ''", ""},
      {saver, {}, "XSCREENSAVER_WINDOW holds no window id", "nonsense"},

      {still, {"-ticks", "3"}, "unknown option '-ticks'"},
      {still, {"--ticks"}, "--ticks needs a value"},
      {still, {"--ticks", "1e3"}, "--ticks takes a whole number above 0"},
      {still,
       {"--seed", "2147483648"},
       "--seed takes a whole number from 1 to 2147483647, not '2147483648'"},
      {still,
       {"--size", "1024"},
       "--size takes WIDTHxHEIGHT with both above 0"},
      {still, {"--size", "0x5"}, "--size takes WIDTHxHEIGHT"},
      {still,
       {"--look", "2048x1536"},
       "--look 2048x1536 is larger than the picture"},
      {still,
       {"--dpi", "100001"},
       "--dpi takes a whole number from 1 to 100000"},
      {still, {"--output="}, "--output needs a file name"},
      {still, {"--film", ""}, "--film needs a file name"},
      {still,
       {"--film", "f.mp4", "--size", "101x100"},
       "a film needs an even width and height, not 101x100"},
      {still,
       {"--film", "f.mp4", "--ticks", "5"},
       "--frame-every 10 leaves the film without a frame in 5 ticks"},
      {still, {"--help=yes"}, "--help takes no value"},

      {idle,
       {"--after", "0"},
       "--after takes a whole number of seconds from 1 to 4294967295, not "
       "'0'"},
      {idle, {"--after", "-1"}, "not '-1'"},
      {idle, {"--after", "abc"}, "not 'abc'"},
      {idle, {"--after", "4294967296"}, "not '4294967296'"},
      {idle, {"--after"}, "--after needs a value"},
      {idle, {"--"}, "-- needs a command after it"},
      {idle, {"--after=3", "--"}, "-- needs a command after it"},
      {idle, {"--ticks", "5"}, "unknown option '--ticks'"},
      {idle, {"xterm"}, "unknown option 'xterm'"},

#ifdef ORBELANE_WALLPAPER_OPTIONS
      {wallpaper,
       {"--layer", "top"},
       "--layer takes bottom, background or overlay, not 'top'"},
      {wallpaper, {"--layer"}, "--layer needs a value"},
      {wallpaper, {"--on-battery", "Rest"}, "grow or rest, not 'Rest'"},
      {wallpaper,
       {"--seed", "0"},
       "--seed takes a whole number from 1 to 2147483647 or random, not '0'"},
      {wallpaper, {"--seed", "randomly"}, "or random, not 'randomly'"},
      {wallpaper, {"-layer", "overlay"}, "unknown option '-layer'"},
      {wallpaper,
       {"--look", "0x768"},
       "--look takes WIDTHxHEIGHT with both above 0, such as 1024x768, or "
       "logical, not '0x768'"},
      {wallpaper, {"--output", ""}, "an output's name, such as HDMI-A-1"},
      {wallpaper, {"--output", ":5"}, "an output's name, such as HDMI-A-1"},
      {wallpaper,
       {"--output", "DP-1:0"},
       "--output takes NAME or NAME:SEED, the seed a whole number from 1 to "
       "2147483647 or random, not 'DP-1:0'"},
      {wallpaper, {"--output", "DP-1:"}, "not 'DP-1:'"},
      {wallpaper,
       {"--output", "DP-1", "--output", "DP-1:3"},
       "--output names DP-1 twice"},
      {wallpaper, {"--version=1"}, "--version takes no value"},
#endif
  };
  for (const Case &c : cases)
    for (const std::string &program : programsOf(c.program)) {
      SCOPED_TRACE(program + " " + traced(c));
      ProgramOptions options(program);
      const std::string error = options.parse(c.args, c.env);
      EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}

// --help and --version come with every table, and a bad argument after them
// is still an error. The help has a line for every option, in order.
TEST(Options, HelpAndVersionInEveryProgram) {
  // Not every option has to be listed: the search below passes over lines in between and checks
  // only the order of those named here.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
      {saver, {"--seed N|random", "--on-battery HOW", "--help", "--version"}},
      {still, {"--seed N", "--help", "--version"}},
      {idle, {"--after SECONDS", "--help", "--version"}},
#ifdef ORBELANE_WALLPAPER_OPTIONS
      {wallpaper,
       {"--layer LAYER", "--ticks N", "--seed N|random", "--on-battery HOW",
        "--help", "--version"}},
#endif
  };
  for (const auto &[name, lines] : cases) {
    SCOPED_TRACE(name);
    ProgramOptions options(name);
    // Each parse gets its own table, so the flag set by one cannot show up in another.
    OptionTable help = options.table(), version = options.table(),
                bad = options.table();
    ASSERT_EQ(help.parse({"--help"}), "");
    EXPECT_TRUE(help.helpAsked());
    EXPECT_FALSE(help.versionAsked());
    ASSERT_EQ(version.parse({"--version"}), "");
    EXPECT_TRUE(version.versionAsked());
    EXPECT_FALSE(version.helpAsked());
    EXPECT_EQ(bad.parse({"--help", "--nonsense"}),
              "unknown option '--nonsense'");

    const std::string usage = help.usage();
    EXPECT_TRUE(usage.starts_with("Usage: " + name + " [OPTION]...\n"))
        << usage;
    std::size_t at = 0;
    for (const std::string &line : lines) {
      // The two spaces before and the one after pin a whole heading: --seed N with a space behind
      // it does not match --seed N|random.
      const std::size_t found = usage.find("  " + line + " ", at);
      EXPECT_NE(found, std::string::npos) << line << " in\n" << usage;
      // The search goes on from the last hit, so an option out of order is not found. A miss
      // leaves the place alone, so one missing line does not make the following ones fail too.
      if (found != std::string::npos)
        at = found;
    }
    EXPECT_NE(usage.find("Exit status: 0"), std::string::npos) << usage;
    std::istringstream lines(usage);
    // size() counts bytes, so a UTF-8 character outside ASCII uses up more than one of the 80.
    for (std::string line; std::getline(lines, line);)
      EXPECT_LE(line.size(), 80u) << "'" << line << "'";
  }
}

// A set keeps each value once, so its size is the number of different seeds. The final check lets
// one repeat through: 99 different seeds of 100 pass, 98 do not.
TEST(Options, DrawnSeedsAreSeedsAndDiffer) {
  std::set<std::uint32_t> seen;
  for (int i = 0; i < 100; ++i) {
    const std::optional<std::uint32_t> seed = drawSeed();
    ASSERT_TRUE(seed);
    // The range is the one --seed takes: 0 is refused there, and so is anything above maxSeed.
    EXPECT_GE(*seed, 1u);
    EXPECT_LE(*seed, std::uint32_t(maxSeed));
    seen.insert(*seed);
  }
  // 31 bits drawn 100 times repeat with a chance of about 2 in a million.
  EXPECT_GE(seen.size(), 99u);
}

// A seed too large is refused in one line, built from the largest seed.
TEST(Options, SeedRangeInTheMessage) {
  std::uint32_t seed = 1;
  // A table with just the seed option, bound to the local seed: the parse writes through to it,
  // which the checks below read.
  OptionTable table({"t", "0", "", ""}, {seedOption(seed, "")});
  EXPECT_EQ(table.parse({"--seed", std::to_string(maxSeed)}), "");
  EXPECT_EQ(seed, std::uint32_t(maxSeed));
  // Adding 1 needs maxSeed to have a type that holds 2147483648, which a 32-bit int does not. The
  // whole message is compared with badSeed(), not a part of it.
  EXPECT_EQ(table.parse({"--seed", std::to_string(maxSeed + 1)}),
            badSeed(std::to_string(maxSeed + 1)));
}

} // namespace
