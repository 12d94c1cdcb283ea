// The saver's command line and the way every program shows a bad value.
#include <gtest/gtest.h>

#include "cli/arguments.h"
#include "saver/options.h"

namespace {

TEST(Shown, EscapesControlCharactersAndCutsLongValues) {
  EXPECT_EQ(shown("plain.png"), "plain.png");
  EXPECT_EQ(shown("two\nlines"), "two\\nlines");
  EXPECT_EQ(shown("\x1b[31mred"), "\\x1b[31mred");
  EXPECT_EQ(shown("tab\there\\"), "tab\\there\\\\");
  EXPECT_EQ(shown(std::string(160, '7')), std::string(160, '7'));
  EXPECT_EQ(shown(std::string(100000, '7')), std::string(160, '7') + "...");
}

struct SaverCase {
  std::vector<std::string> args;
  const char *env; // XSCREENSAVER_WINDOW, or null
  std::optional<unsigned long> window;
  bool root;
  std::uint32_t seed;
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
  };
  for (const SaverCase &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    SaverOptions options;
    ASSERT_EQ(parseSaverOptions(c.args, c.env, options), "");
    EXPECT_EQ(options.windowId, c.window);
    EXPECT_EQ(options.root, c.root);
    EXPECT_EQ(options.seed, c.seed);
  }
}

TEST(SaverOptions, BadValuesSayWhatIsWrong) {
  const std::vector<
      std::tuple<std::vector<std::string>, const char *, std::string>>
      cases{
          {{"--frobnicate"}, nullptr, "unknown option '--frobnicate'"},
          {{"-seed", "3"}, nullptr, "unknown option '-seed'"},
          {{"--seed"}, nullptr, "--seed needs a value"},
          {{"--seed", "0"}, nullptr, "--seed takes a whole number from 1"},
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

} // namespace
