// How a picture grows and rests: the ticks' cadence, the end of growth, and
// a canvas catching up a slice at a time with the ticks done.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "picture/growth.h"

namespace {

using std::chrono::milliseconds;
const Clock::time_point start = Clock::now();

TEST(Growth, FirstTickAfter200MsThenEvery30MsAfterTheLast) {
  Growth growth(0, start);
  struct Case {
    int at; // ms after start
    bool due;
    int waitMs;
  };
  for (const Case c : {Case{0, false, 200}, Case{199, false, 1},
                       Case{200, true, 0}, Case{5000, true, 0}}) {
    SCOPED_TRACE(c.at);
    EXPECT_EQ(growth.due(start + milliseconds(c.at)), c.due);
    EXPECT_EQ(growth.waitMs(start + milliseconds(c.at)), c.waitMs);
  }
  // A late tick: the next is 30 ms after it, with no catching up.
  const Clock::time_point late = start + milliseconds(1000);
  growth.ticked(late);
  EXPECT_EQ(growth.done(), 1);
  EXPECT_FALSE(growth.due(late + milliseconds(29)));
  EXPECT_EQ(growth.waitMs(late + milliseconds(10)), 20);
  EXPECT_TRUE(growth.due(late + milliseconds(30)));
  // Paused (on battery), nothing is due and nothing need wake the program.
  EXPECT_FALSE(growth.due(late + milliseconds(500), true));
  EXPECT_EQ(growth.waitMs(late + milliseconds(500), true), -1);
  EXPECT_FALSE(growth.ended()) << "0 ticks: it grows for as long as it runs";
}

TEST(Growth, EndsAtItsTicksAndNothingFallsDueAgain) {
  Growth growth(3, start);
  Clock::time_point now = start;
  for (int tick = 1; tick <= 3; ++tick) {
    now += milliseconds(tick == 1 ? 200 : 30);
    ASSERT_FALSE(growth.ended());
    ASSERT_TRUE(growth.due(now));
    growth.ticked(now);
  }
  EXPECT_TRUE(growth.ended());
  EXPECT_EQ(growth.done(), 3);
  EXPECT_FALSE(growth.due(now + std::chrono::hours(1)));
  EXPECT_EQ(growth.waitMs(now), -1) << "no timer at rest";
}

TEST(Growth, ASliceOfCatchingUpEndsBeforeTheNextTick) {
  Growth growing(0, start);
  // 200 ms to the first tick: a whole 20 ms slice; 5 ms before it, 5 ms.
  EXPECT_EQ(growing.sliceEnd(start), start + milliseconds(20));
  EXPECT_EQ(growing.sliceEnd(start + milliseconds(195)),
            start + milliseconds(200));
  // Paused or ended, no tick is to come: a whole slice.
  EXPECT_EQ(growing.sliceEnd(start + milliseconds(195), true),
            start + milliseconds(215));
  Growth ended(1, start);
  ended.ticked(start);
  EXPECT_EQ(ended.sliceEnd(start + milliseconds(25)), start + milliseconds(45));
}

// Each pass's lines, as bytes, for comparing fields tick by tick.
std::vector<std::uint8_t> passOf(const Field &field) {
  std::vector<ChordLine> lines;
  field.chordsOfPass(lines);
  std::vector<std::uint8_t> bytes(lines.size() * sizeof(ChordLine));
  if (!lines.empty())
    std::memcpy(bytes.data(), lines.data(), bytes.size());
  return bytes;
}

// A canvas made when the picture has grown 40 ticks draws those 40 passes,
// the picture's own, a tick at least each call however late; then the
// picture's ticks from where it stands, as the picture's own field does.
TEST(CatchUp, DrawsThePicturesPassesInSlicesThenStandsWithIt) {
  constexpr std::uint32_t seed = 5;
  Field picture;
  picture.replay({.seed = seed});
  std::vector<std::vector<std::uint8_t>> passes;
  for (int tick = 0; tick < 40; ++tick) {
    passes.push_back(passOf(picture));
    picture.move();
  }

  CatchUp catchUp(seed);
  std::vector<std::vector<std::uint8_t>> drawn;
  const auto draw = [&drawn](const Field &f) { drawn.push_back(passOf(f)); };
  // A slice already over draws one tick a call.
  for (int call = 1; call < 40; ++call) {
    ASSERT_FALSE(catchUp.drawUntil(40, start, draw)) << call;
    ASSERT_EQ(catchUp.drawn(), call);
  }
  EXPECT_TRUE(catchUp.drawUntil(40, start, draw));
  EXPECT_TRUE(drawn == passes);
  // Caught up, it draws nothing more until the picture grows on.
  EXPECT_TRUE(catchUp.drawUntil(40, Clock::now() + milliseconds(20), draw));
  EXPECT_EQ(drawn.size(), 40u);
  EXPECT_TRUE(catchUp.drawUntil(
      41, Clock::now() + std::chrono::hours(1),
      [&](const Field &f) { EXPECT_TRUE(passOf(f) == passOf(picture)); }));
  EXPECT_EQ(catchUp.drawn(), 41);
}

TEST(CatchUp, NoTicksDoneIsCaughtUpAtOnce) {
  CatchUp catchUp(1);
  int passes = 0;
  EXPECT_TRUE(catchUp.drawUntil(0, start, [&](const Field &) { ++passes; }));
  EXPECT_EQ(passes, 0);
}

} // namespace
