/*
 * Checks the circles' arithmetic and the chord drawing, from single draws of the random source up
 * to whole fields played for many ticks. Drawing is judged by the calls the GL recorder keeps: a
 * test clears glCalls(), draws, then compares the list with one built by hand or by another route.
 * Some tests place circles in a table of their own through GivenCircles, some play Field objects,
 * and others read the process-wide circles through population(). Those circles are shared state
 * and the last test moves them, so tests that expect their starting values have to run before it.
 */
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <tuple>
#include <vector>

#include "field/circle.h"
#include "field/field.h"
#include "tests/gl_recorder.h"

long linesOfPassAfterGdi(); // windows_names.cpp

namespace {

// The program's own population, made once per process as the program does.
const CircleTable &population() {
  // The static's initialiser runs on the first call alone: the comma operator builds the circles,
  // then yields true. Later calls return the same table as it stands, with any moves made since.
  static const bool made = (makeCircles(), true);
  (void)made;
  return circles;
}

// Pins the exact sequence, since the starting circles follow from it. The state is passed by
// reference and carries the sequence from one draw to the next.
TEST(RandomSource, FirstValuesFromStateOne) {
  std::uint32_t state = 1;
  const std::vector<int> expected{16838, 5758,  10113, 17515, 31051,
                                  5627,  23010, 7419,  16212, 4086};
  std::vector<int> got;
  for (std::size_t i = 0; i < expected.size(); ++i)
    got.push_back(nextRandom(state));
  EXPECT_EQ(got, expected);
}

// A wrong shift or mask loses values: within the first million draws from
// state 1 every one of the 32,768 values comes up (the last at 325,555).
TEST(RandomSource, ReachesEveryFifteenBitValue) {
  std::uint32_t state = 1;
  std::vector<bool> seen(32768);
  for (int i = 0; i < 1000000; ++i) {
    const int value = nextRandom(state);
    // These two stop the test before a value outside the range could index past the end of seen.
    ASSERT_GE(value, 0);
    ASSERT_LT(value, 32768);
    seen[std::size_t(value)] = true;
  }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), false), 0);
}

TEST(RandomSource, StartingElsewhereGivesOtherValues) {
  std::uint32_t one = 1, two = 2;
  EXPECT_NE(nextRandom(one), nextRandom(two));
}

// The numbers tie back to the first draws of state 1, used last to first: x is the fifth, 31051 /
// 32 - 512 = 458.34375, and dy the first, 16838 / 65536 - 0.25 = 0.006927490234375. Circle 1 takes
// the next five the same way. All are exact binary fractions, so they are compared without a
// tolerance.
TEST(Population, FirstTwoCirclesAsDrawn) {
  const CircleTable &table = population();
  const Circle &c0 = *table[0];
  EXPECT_EQ(c0.x, 458.34375f);
  EXPECT_EQ(c0.y, 26.5078125f);
  EXPECT_EQ(c0.radius, 37.034912109375f);
  EXPECT_EQ(c0.dx, -0.162139892578125f);
  EXPECT_EQ(c0.dy, 0.006927490234375f);
  const Circle &c1 = *table[1];
  EXPECT_EQ(c1.x, -384.3125f);
  EXPECT_EQ(c1.y, -4.03125f);
  EXPECT_EQ(c1.radius, 27.169189453125f);
  EXPECT_EQ(c1.dx, 0.101104736328125f);
  EXPECT_EQ(c1.dy, -0.1641387939453125f);
}

TEST(Population, EveryCircleInItsRangesAndSlot) {
  const CircleTable &table = population();
  for (int i = 0; i < circleCount; ++i) {
    SCOPED_TRACE(i);
    const Circle &c = *table[i];
    EXPECT_EQ(c.index, i);
    // Compares addresses: a circle refers to the table it belongs to, and a copy with equal
    // contents would not do.
    EXPECT_EQ(&c.table, &circles);
    EXPECT_GE(c.x, -512.0f);
    EXPECT_LT(c.x, 512.0f);
    EXPECT_GE(c.y, -384.0f);
    EXPECT_LT(c.y, 384.0f);
    EXPECT_GE(c.radius, 0.0f);
    EXPECT_LT(c.radius, 120.0f);
    EXPECT_EQ(c.radiusSq, c.radius * c.radius);
    EXPECT_GE(c.dx, -0.25f);
    EXPECT_LT(c.dx, 0.25f);
    EXPECT_GE(c.dy, -0.25f);
    EXPECT_LT(c.dy, 0.25f);
  }
}

// One start, one step and the place expected after a single move(). The text in what serves both
// as the printed form of the case and, cleaned up, as its test name.
struct MoveCase {
  const char *what;
  float x, y, radius, dx, dy;
  float expectedX, expectedY;

  // GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
  // as raw bytes.
  friend void PrintTo(const MoveCase &m, std::ostream *os) { *os << m.what; }
};

// The instances run as the suite Wrap/Move, apart from the plain suite Move that
// ZeroStepNeverWraps belongs to.
class Move : public testing::TestWithParam<MoveCase> {};

// The bound itself is still inside: 521.75 + 0.25 = 522 stays, while 521.875 + 0.25 = 522.125 is
// past it and lands on -522 exactly, with the overshoot dropped. Positions and steps are binary
// fractions, so exact comparison holds.
TEST_P(Move, OneStep) {
  const MoveCase &m = GetParam();
  CircleTable table{};
  Circle c(m.x, m.y, m.radius, m.dx, m.dy, 0, table);
  c.move();
  EXPECT_EQ(c.x, m.expectedX);
  EXPECT_EQ(c.y, m.expectedY);
  EXPECT_EQ(c.radius, m.radius);
}

// Radius 10: the wrap bounds are x = +-522 and y = +-394.
INSTANTIATE_TEST_SUITE_P(
    Wrap, Move,
    testing::Values(
        MoveCase{"inside", 0, 0, 10, 0.25f, -0.125f, 0.25f, -0.125f},
        MoveCase{"right edge wraps", 521.875f, 0, 10, 0.25f, 0, -522, 0},
        MoveCase{"right edge exactly reached", 521.75f, 0, 10, 0.25f, 0, 522,
                 0},
        MoveCase{"left edge wraps", -521.875f, 0, 10, -0.25f, 0, 522, 0},
        MoveCase{"left edge exactly reached", -521.75f, 0, 10, -0.25f, 0, -522,
                 0},
        MoveCase{"top edge wraps", 0, 393.875f, 10, 0, 0.25f, 0, -394},
        MoveCase{"top edge exactly reached", 0, 393.75f, 10, 0, 0.25f, 0, 394},
        MoveCase{"bottom edge wraps", 0, -393.875f, 10, 0, -0.25f, 0, 394},
        MoveCase{"bottom edge exactly reached", 0, -393.75f, 10, 0, -0.25f, 0,
                 -394},
        MoveCase{"both edges at once", 521.875f, -393.875f, 10, 0.25f, -0.25f,
                 -522, 394},
        // Only the edge a circle moves toward is tested: one placed just
        // outside the opposite edge drifts back in.
        MoveCase{"rightward past the left edge", -530, 0, 10, 0.25f, 0,
                 -529.75f, 0},
        MoveCase{"leftward past the right edge", 530, 0, 10, -0.25f, 0, 529.75f,
                 0},
        MoveCase{"upward past the bottom edge", 0, -400, 10, 0, 0.25f, 0,
                 -399.75f},
        MoveCase{"downward past the top edge", 0, 400, 10, 0, -0.25f, 0,
                 399.75f},
        // A zero step tests the left and top edges; past the right or bottom
        // it stays put for ever.
        MoveCase{"zero step past the right edge", 600, -500, 10, 0, 0, 600,
                 -500},
        MoveCase{"radius 0 wraps at the very edge", 511.875f, 0, 0, 0.25f, 0,
                 -512, 0},
        MoveCase{"radius 0 at the edge exactly", 511.75f, 0, 0, 0.25f, 0, 512,
                 0}),
    [](const testing::TestParamInfo<MoveCase> &info) {
      // Test names may hold letters, digits and underscores and must differ within the suite, so
      // "right edge wraps" becomes right_edge_wraps. Two descriptions that differ in punctuation
      // alone would collide.
      std::string name;
      for (const char *p = info.param.what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

TEST(Move, ZeroStepNeverWraps) {
  CircleTable table{};
  Circle still(511.5f, -383.5f, 0, 0, 0, 0, table);
  // Moves along x only: it passes the left bound of -517 after 869 steps and goes round some two
  // dozen times in all, which must leave y untouched.
  Circle sideways(-300, 383.5f, 5, -0.25f, 0, 1, table);
  for (int i = 0; i < 100000; ++i) {
    still.move();
    sideways.move();
  }
  EXPECT_EQ(still.x, 511.5f);
  EXPECT_EQ(still.y, -383.5f);
  EXPECT_EQ(sideways.y, 383.5f);
  EXPECT_NE(sideways.x, -300.0f);
}

// Table of circles for chord checks: slots not given are radius-0 circles
// spread far apart, which never cross anything.
struct GivenCircles {
  // The circles refer to this very member, and its pointers are owned by the vector below. Keep
  // the object where it was built: moved elsewhere, its circles would still refer to the old
  // table.
  CircleTable table{};
  std::vector<std::unique_ptr<Circle>> owned;

  explicit GivenCircles(std::vector<std::array<float, 3>> given) {
    for (int i = 0; i < circleCount; ++i) {
      // Slot 3, if not given, lies at (-5300, 5150). Neighbouring slots are about 112 apart, more
      // than their radii's sum of zero, and far from the given circles near the origin.
      std::array<float, 3> c{float(-5000 - 100 * i), float(5000 + 50 * i), 0};
      if (i < int(given.size()))
        c = given[i];
      owned.push_back(
          std::make_unique<Circle>(c[0], c[1], c[2], 0.0f, 0.0f, i, table));
      // Every slot gets a circle, because the chord pass tests call drawIntersections() through
      // each pointer in the table.
      table[i] = owned.back().get();
    }
  }
  Circle &operator[](int i) { return *table[i]; }
};

// Apart means the distance exceeds the radii's sum, 101 > 100. Inside means it is less than their
// difference, 0 < 40 and 5 < 20, so the circles need not share a centre.
TEST(Chord, ApartOrInsideGiveNothing) {
  GivenCircles f({{0, 0, 50}, {101, 0, 50}, {0, 0, 10}, {5, 0, 30}});
  EXPECT_FALSE(chordOf(f[0], f[1])) << "apart";
  EXPECT_FALSE(chordOf(f[2], f[0])) << "small inside large";
  EXPECT_FALSE(chordOf(f[0], f[2])) << "large around small";
  EXPECT_FALSE(chordOf(f[3], f[0])) << "off-centre inside";
}

// Both limits count as crossing: 80 = 50 + 30 touches from outside and 20 = 50 - 30 from inside.
// In either case the circles meet at (50, 0), so the two ends fall together and the grey, which
// grows with length, is 0.
TEST(Chord, TouchingGivesZeroLengthBlackLine) {
  GivenCircles f({{0, 0, 50}, {80, 0, 30}, {20, 0, 30}});
  for (auto [a, b, what] : {std::tuple{0, 1, "outside"},
                            {1, 0, "outside"},
                            {0, 2, "inside"},
                            {2, 0, "inside"}}) {
    SCOPED_TRACE(what);
    const std::optional<ChordLine> chord = chordOf(f[a], f[b]);
    ASSERT_TRUE(chord);
    EXPECT_FLOAT_EQ(chord->x1, 50.0f);
    EXPECT_FLOAT_EQ(chord->x2, 50.0f);
    EXPECT_FLOAT_EQ(chord->y1, 0.0f);
    EXPECT_FLOAT_EQ(chord->y2, 0.0f);
    EXPECT_EQ(chord->grey, 0.0f);
  }
}

// The chord lies midway, at x = 30, and half of it is sqrt(60 * 60 - 30 * 30), about 51.96. The
// full length of about 103.92 gives a grey of 103.92 * 2 / 255 = 0.815. The signs of y1 and y2
// also fix which end comes first.
TEST(Chord, EqualCirclesARadiusApart) {
  GivenCircles f({{0, 0, 60}, {60, 0, 60}});
  const std::optional<ChordLine> chord = chordOf(f[0], f[1]);
  ASSERT_TRUE(chord);
  const double length = 60 * std::sqrt(3.0);
  EXPECT_NEAR(chord->x1, 30, 1e-4);
  EXPECT_NEAR(chord->x2, 30, 1e-4);
  EXPECT_NEAR(chord->y1, -length / 2, 1e-3);
  EXPECT_NEAR(chord->y2, length / 2, 1e-3);
  EXPECT_NEAR(chord->grey, length * 2 / 255, 1e-5);
  EXPECT_NEAR(chord->grey, 0.815, 5e-4);
}

// Half the chord is sqrt(110 * 110 - 10 * 10), about 109.5, so the grey is about 219.1 * 2 / 255 =
// 1.72.
TEST(Chord, GreyIsNotClampedForLongChords) {
  GivenCircles f({{0, 0, 110}, {20, 0, 110}});
  const std::optional<ChordLine> chord = chordOf(f[0], f[1]);
  ASSERT_TRUE(chord);
  EXPECT_GT(chord->grey, 1.5f);
}

TEST(Chord, NonFiniteEndPointsGiveNothing) {
  // Equal circles on one centre divide by a zero distance.
  GivenCircles same({{7, -3, 40}, {7, -3, 40}});
  EXPECT_FALSE(chordOf(same[0], same[1]));

  // Nearly touching from outside: the touch test passes, but rounding makes
  // the squared half-chord negative.
  const Circle a(0, 0, 1.1f, 0, 0, 0, same.table);
  const Circle b(1.1f + 1.3f, 0, 1.3f, 0, 0, 1, same.table);
  // On paper the chord's distance from the centre of a is (1.21 - 1.69 + 5.76) / 4.8 = 1.1, its
  // own radius, which leaves a half-chord of zero. In float the difference falls just below zero,
  // and its square root is not a number.
  const float d2 = (a.x - b.x) * (a.x - b.x);
  const float along = (a.radiusSq - b.radiusSq + d2) / (std::sqrt(d2) * 2);
  // Confirms that these inputs still round the wrong way here; otherwise the check below would not
  // be exercising the negative case.
  ASSERT_LT(a.radiusSq - along * along, 0.0f) << "fixture no longer rounds";
  EXPECT_FALSE(chordOf(a, b));
}

// The distances decide the pairs: 0 and 1 are 60 apart with radii summing to 120, 1 and 2 about
// 98.5 against 110, 0 and 2 about 155.2 against 110. Circle 1 therefore draws two lines, first
// against slot 0, then against slot 2.
TEST(ChordPass, SubmitsEachCrossingPairBothWaysInSlotOrder) {
  // 0 crosses 1; 1 crosses 2; 0 and 2 lie apart; the rest cross nothing.
  GivenCircles f({{0, 0, 60}, {60, 0, 60}, {150, 40, 50}});
  glCalls().clear();
  for (Circle *c : f.table)
    c->drawIntersections();

  const auto line = [](const ChordLine &c) {
    return std::vector<GlCall>{{"glColor4f", {c.grey, c.grey, c.grey, 0.05f}},
                               {"glBegin", {GL_LINES}},
                               {"glVertex2f", {c.x1, c.y1}},
                               {"glVertex2f", {c.x2, c.y2}},
                               {"glEnd", {}}};
  };
  std::vector<GlCall> expected;
  for (auto [a, b] : {std::pair{0, 1}, {1, 0}, {1, 2}, {2, 1}}) {
    const std::optional<ChordLine> chord = chordOf(f[a], f[b]);
    ASSERT_TRUE(chord);
    for (const GlCall &call : line(*chord))
      expected.push_back(call);
  }
  EXPECT_EQ(glCalls(), expected);

  // The two lines of a pair lie on one another, end for end.
  const ChordLine ab = *chordOf(f[0], f[1]);
  const ChordLine ba = *chordOf(f[1], f[0]);
  EXPECT_NEAR(ab.x1, ba.x2, 1e-4);
  EXPECT_NEAR(ab.y1, ba.y2, 1e-4);
  EXPECT_NEAR(ab.x2, ba.x1, 1e-4);
  EXPECT_NEAR(ab.y2, ba.y1, 1e-4);
  EXPECT_FLOAT_EQ(ab.grey, ba.grey);
}

TEST(ChordPass, LoneCircleDrawsNothing) {
  GivenCircles f({{0, 0, 60}});
  glCalls().clear();
  for (Circle *c : f.table)
    c->drawIntersections();
  EXPECT_TRUE(glCalls().empty());
}

TEST(ChordPass, ProgramPopulationAtStart) {
  // Called for its effect: the circles have to exist before the pass walks the table.
  population();
  glCalls().clear();
  drawChordPass(circles);
  int lines = 0;
  // A line is five calls long, so the list is read in blocks of five. The assertion catches a
  // trailing partial block before the iterators could run past the end.
  for (std::size_t i = 0; i < glCalls().size(); i += 5) {
    ASSERT_LE(i + 5, glCalls().size());
    const std::vector<GlCall> block(glCalls().begin() + i,
                                    glCalls().begin() + i + 5);
    ASSERT_EQ(block[0].name, "glColor4f");
    EXPECT_EQ(block[0].args[0], block[0].args[1]);
    EXPECT_EQ(block[0].args[0], block[0].args[2]);
    EXPECT_FLOAT_EQ(block[0].args[3], 0.05f);
    EXPECT_EQ(block[1], (GlCall{"glBegin", {GL_LINES}}));
    EXPECT_EQ(block[2].name, "glVertex2f");
    EXPECT_EQ(block[3].name, "glVertex2f");
    EXPECT_EQ(block[4].name, "glEnd");
    for (const GlCall &vertex : {block[2], block[3]})
      for (double v : vertex.args)
        EXPECT_TRUE(std::isfinite(v));
    ++lines;
  }
  // Every crossing pair is drawn once each way: the pairs counted here in
  // double precision, apart from the pass's own arithmetic.
  int crossing = 0;
  for (int i = 0; i < circleCount; ++i)
    for (int j = 0; j < circleCount; ++j) {
      // Walks ordered pairs, so a crossing pair counts twice, to match its two lines.
      const Circle &a = *circles[i], &b = *circles[j];
      const double d = std::hypot(double(a.x) - b.x, double(a.y) - b.y);
      crossing += i != j && d <= double(a.radius) + b.radius &&
                  d >= std::fabs(double(a.radius) - b.radius);
    }
  EXPECT_EQ(lines, crossing);
  EXPECT_GT(lines, 0);
  EXPECT_EQ(lines % 2, 0);
}

// The chords as data are the lines the pass draws, in its order, at the
// start and further on; each crossing pair comes once with both of its lines.
TEST(ChordPass, DataIsWhatThePassDraws) {
  // The field is kept across both rounds, so the second looks at it 700 moves after its start.
  Field field;
  for (int moves : {0, 700}) {
    SCOPED_TRACE(moves);
    for (int m = 0; m < moves; ++m)
      field.move();
    // Three routes must give one list: the pass drawn directly, the chords visited by
    // forEachChordOfPass, and those collected by chordsOfPass and then drawn. The record is
    // cleared before each drawing so that one route's calls don't mix with another's.
    glCalls().clear();
    field.drawChordPass();
    std::vector<GlCall> fromData;
    std::vector<std::pair<int, int>> order;
    forEachChordOfPass(field.table(), [&](const Circle &a, const Circle &b,
                                          const ChordLine &line) {
      // The alpha is the float 0.05 widened, not the double 0.05: the two differ, and the calls
      // are compared exactly.
      fromData.push_back(
          {"glColor4f", {line.grey, line.grey, line.grey, double(0.05f)}});
      fromData.push_back({"glBegin", {GL_LINES}});
      fromData.push_back({"glVertex2f", {line.x1, line.y1}});
      fromData.push_back({"glVertex2f", {line.x2, line.y2}});
      fromData.push_back({"glEnd", {}});
      order.emplace_back(a.index, b.index);
    });
    ASSERT_GT(order.size(), 0u);
    EXPECT_EQ(glCalls(), fromData);
    // Pairs sort by first index, then second, so this says that circles draw in slot order, and
    // against the others in slot order.
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    std::vector<ChordLine> lines;
    field.chordsOfPass(lines);
    glCalls().clear();
    drawChordLines(lines);
    EXPECT_EQ(glCalls(), fromData);

    std::vector<PairLines> pairs;
    field.crossingPairs(pairs);
    std::size_t visited = 0;
    forEachCrossingPair(field.table(), [&](const Circle &a, const Circle &b,
                                           const PairLines &both) {
      // A failed assertion in here returns from the lambda, not from the test, so the visits go
      // on. The size check comes before the index for that reason.
      ASSERT_LT(a.index, b.index);
      ASSERT_LT(visited, pairs.size());
      const PairLines &kept = pairs[visited++];
      EXPECT_EQ(kept.ab.has_value(), both.ab.has_value());
      EXPECT_EQ(kept.ba.has_value(), both.ba.has_value());
      const auto drawn = [&](int i, int j) {
        return std::find(order.begin(), order.end(), std::pair{i, j}) !=
               order.end();
      };
      EXPECT_EQ(both.ab.has_value(), drawn(a.index, b.index));
      EXPECT_EQ(both.ba.has_value(), drawn(b.index, a.index));
      // Either line may be absent, so both are checked before they are read.
      if (both.ab && both.ba) {
        EXPECT_NEAR(both.ab->x1, both.ba->x2, 1e-3);
      }
    });
    EXPECT_EQ(visited, pairs.size());
    EXPECT_EQ(pairs.size(), order.size() / 2);
    if (moves == 0) { // a new field's, from the file built as Windows' are
      EXPECT_EQ(linesOfPassAfterGdi(), long(order.size()));
    }
  }
}

// A field of seed 1 holds the window's circles; a restart makes a seed's
// circles again in the same storage, each in its field's own table.
TEST(Field, SeedMakesTheSameCirclesInPlace) {
  const CircleTable &window = population();
  Field field;
  for (int i = 0; i < circleCount; ++i) {
    SCOPED_TRACE(i);
    const Circle &c = field[i], &w = *window[i];
    EXPECT_EQ(std::tie(c.x, c.y, c.radius, c.radiusSq, c.dx, c.dy, c.index),
              std::tie(w.x, w.y, w.radius, w.radiusSq, w.dx, w.dy, w.index));
    EXPECT_EQ(&c.table, &field.table());
  }
  // Copies the pointers, not the circles, so equality with it later means that the circles still
  // live at the same addresses.
  const CircleTable first = field.table();
  for (int m = 0; m < 500; ++m)
    field.move();
  // Restarted after 500 moves, so nothing of the earlier run may survive. The radius kept from
  // this seed is compared further down with that of a field built with seed 2 from the outset.
  field.restart(2);
  EXPECT_EQ(field.seed(), 2u);
  EXPECT_NE(field[0].x, 458.34375f);
  const float seedTwo = field[0].radius;
  field.restart(1);
  EXPECT_EQ(field.table(), first);
  EXPECT_EQ(field[0].x, 458.34375f);
  EXPECT_EQ(field[0].radiusSq, 37.034912109375f * 37.034912109375f);
  EXPECT_EQ(Field(2)[0].radius, seedTwo);

  // Moved, a field keeps its circles and their table.
  Field moved = std::move(field);
  EXPECT_EQ(moved.table(), first);
  EXPECT_EQ(&moved[5].table, &moved.table());
}

// A replay is the animation's own: the first display's step (and any
// repaints), then for each tick its pass and a step, told before and after.
TEST(Field, ReplayPlaysTheTicks) {
  for (bool drawn : {true, false}) {
    SCOPED_TRACE(drawn);
    // Plays by hand what replay() should do: one move for the first display, one for the single
    // repaint, then four ticks that each draw before they move.
    Field by(3);
    glCalls().clear();
    by.move();
    by.move();
    for (int t = 0; t < 4; ++t) {
      by.drawChordPass();
      by.move();
    }
    // Undrawn, a replay must submit nothing yet still leave the circles in the same places.
    const std::vector<GlCall> expected =
        drawn ? glCalls() : std::vector<GlCall>{};

    Field field;
    glCalls().clear();
    // Holds t for the call before a tick and -t for the one after, so one list shows the order as
    // well as the numbering from 1.
    std::vector<long> told;
    field.replay({.seed = 3,
                  .ticks = 4,
                  .repaints = 1,
                  .drawn = drawn,
                  .beforeTick =
                      [&](long t, const Field &f) {
                        EXPECT_EQ(&f, &field);
                        told.push_back(t);
                      },
                  .afterTick = [&](long t) { told.push_back(-t); }});
    EXPECT_EQ(glCalls(), expected);
    EXPECT_EQ(field[7].x, by[7].x);
    EXPECT_EQ(field[7].y, by[7].y);
    EXPECT_EQ(told, (std::vector<long>{1, -1, 2, -2, 3, -3, 4, -4}));
  }
}

// Fields played by turns, and the window's circles moved between them,
// draw what each draws played alone: nothing of one reaches another.
TEST(Field, FieldsPlayedByTurnsAsEachAlone) {
  // Returns a copy of the record, which the next call clears.
  const auto alone = [](std::uint32_t seed) {
    glCalls().clear();
    Field field;
    field.replay({.seed = seed, .ticks = 30});
    return glCalls();
  };
  const std::vector<GlCall> one = alone(1), two = alone(2);
  // Were the two seeds to draw alike, a mix-up between the fields would go unnoticed below.
  ASSERT_NE(one, two);

  population();
  Field fields[2];
  // With no ticks given, this brings a field to the point just before its first tick; the loop
  // below then plays the 30 ticks by hand.
  for (int f = 0; f < 2; ++f)
    fields[f].replay({.seed = std::uint32_t(f + 1)});
  std::vector<GlCall> byTurns[2];
  for (int tick = 0; tick < 30; ++tick)
    for (int f = 0; f < 2; ++f) {
      // Cleared at each turn, so that what is appended belongs to this field alone.
      glCalls().clear();
      fields[f].drawChordPass();
      fields[f].move();
      byTurns[f].insert(byTurns[f].end(), glCalls().begin(), glCalls().end());
      moveCircles(circles);
    }
  EXPECT_EQ(byTurns[0], one);
  EXPECT_EQ(byTurns[1], two);
}

} // namespace
