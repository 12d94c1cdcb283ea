// orbelane.scr's settings in the registry choose its picture: the seed, the
// defaults in place of settings out of range, and a random seed told back in
// LastSeed (a seed set is not told there).
#include "tests/windows_saver_fixture.h"

namespace {

// Settings written to the registry before the saver starts, and the seed
// it then draws.
struct Settings {
  const char *name;
  std::vector<std::pair<std::string, unsigned long>> dwords;
  unsigned long seed;
};
void PrintTo(const Settings &settings, std::ostream *out) {
  *out << settings.name;
}

class RegistrySettings : public WindowsSaver,
                         public testing::WithParamInterface<Settings> {};

// The picture is the still of the seed the settings choose; LastSeed is
// left unwritten, as the seed was not drawn at random.
TEST_P(RegistrySettings, ChooseTheSeedDrawn) {
  const Settings &settings = GetParam();
  const Size size{1024, 768};
  boot(size);
  ASSERT_NO_FATAL_FAILURE(setDword("Ticks", ticks));
  for (const auto &[name, value] : settings.dwords)
    ASSERT_NO_FATAL_FAILURE(setDword(name, value));
  start();
  const Picture shown = rested();
  EXPECT_EQ(lastSeed(), std::nullopt) << "a seed set is not a random one";
  EXPECT_EQ(differ(shown, still(settings.seed, ticks, size), settings.name), 0);
  if (settings.seed != 1) {
    EXPECT_GT(differ(shown, still(1, ticks, size), "seed1"), 0)
        << "seed " << settings.seed << " draws another picture than seed 1";
  }
  pressKey(display(), XK_Escape);
  EXPECT_EQ(end(), std::optional<int>(0));
}

INSTANTIATE_TEST_SUITE_P(
    Registry, RegistrySettings,
    testing::Values(Settings{"Seed", {{"Seed", 7}}, 7},
                    // Each out of range, so each the default: Seed 0,
                    // RandomSeed 2, and a LookWidth without a LookHeight
                    // (one-pixel lines).
                    Settings{
                        "OutOfRangeAreTheDefaults",
                        {{"Seed", 0}, {"RandomSeed", 2}, {"LookWidth", 512}},
                        1}),
    [](const testing::TestParamInfo<Settings> &info) {
      return std::string(info.param.name);
    });

TEST_F(WindowsSaver, RandomSeedIsTold) {
  const Size size{1024, 768};
  boot(size);
  ASSERT_NO_FATAL_FAILURE(setDword("Ticks", ticks));
  ASSERT_NO_FATAL_FAILURE(setDword("RandomSeed", 1));
  std::vector<unsigned long> seeds;
  std::vector<Picture> shown;
  for (int run = 0; run < 2; ++run) {
    start();
    shown.push_back(rested());
    const std::optional<unsigned long> seed = lastSeed();
    ASSERT_TRUE(seed) << "no LastSeed in the registry";
    seeds.push_back(*seed);
    std::printf("run %d drew seed %lu\n", run + 1, *seed);
    EXPECT_EQ(differ(shown.back(), still(*seed, ticks, size),
                     "random" + std::to_string(run)),
              0)
        << "the picture of seed " << *seed;
    pressKey(display(), XK_Escape);
    EXPECT_EQ(end(), std::optional<int>(0));
  }
  EXPECT_NE(seeds[0], seeds[1]);
  EXPECT_GT(differing(shown[0], shown[1]), 0);
}

} // namespace
