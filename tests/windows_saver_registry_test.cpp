// orbelane.scr's settings in the registry choose its picture: the seed, the
// defaults in place of settings out of range, and a random seed told back in
// LastSeed.
#include "tests/windows_saver_fixture.h"

namespace {

TEST_F(WindowsSaver, SeedFromTheRegistry) {
  const Size size{1024, 768};
  boot(size);
  setDword("Ticks", ticks);
  setDword("Seed", 7);
  start();
  const Picture shown = rested();
  EXPECT_EQ(lastSeed(), std::optional<unsigned long>(7));
  EXPECT_EQ(differ(shown, still(7, ticks, size), "seed7"), 0);
  EXPECT_GT(differ(shown, still(1, ticks, size), "seed1"), 0)
      << "seed 7 draws another picture than seed 1";
  pressKey(display(), XK_Escape);
  EXPECT_EQ(end(), std::optional<int>(0));
}

TEST_F(WindowsSaver, OutOfRangeSettingsAreTheDefaults) {
  const Size size{1024, 768};
  boot(size);
  setDword("Ticks", ticks);
  setDword("Seed", 0);
  setDword("RandomSeed", 2);
  setDword("LookWidth", 512); // without a LookHeight: one-pixel lines
  start();
  const Picture shown = rested();
  EXPECT_EQ(lastSeed(), std::optional<unsigned long>(1));
  EXPECT_EQ(differ(shown, still(1, ticks, size), "defaults"), 0);
  pressKey(display(), XK_Escape);
  EXPECT_EQ(end(), std::optional<int>(0));
}

TEST_F(WindowsSaver, RandomSeedIsTold) {
  const Size size{1024, 768};
  boot(size);
  setDword("Ticks", ticks);
  setDword("RandomSeed", 1);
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
