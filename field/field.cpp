/*
 * Keeps circles and their pointer table in one heap block. Restarting fills both from a seed;
 * moving, drawing and collecting chords then work through the table. Moving a Field hands over the
 * block, so the circles' references to their table stay valid.
 */
#include "field/field.h"

#include <array>
#include <optional>

struct Field::Circles {
  CircleTable table{};
  // In place, so a restart allocates nothing.
  std::array<std::optional<Circle>, circleCount> circles;
};

Field::Field(std::uint32_t seed) : circles_(std::make_unique<Circles>()) {
  restart(seed);
}

Field::~Field() = default;
Field::Field(Field &&) noexcept = default;
Field &Field::operator=(Field &&) noexcept = default;

void Field::restart(std::uint32_t seed) {
  seed_ = seed;
  std::uint32_t random = seed;
  for (int i = 0; i < circleCount; ++i) {
    // emplace rebuilds the circle in its slot, because Circle's reference member rules out
    // assignment.
    circles_->circles[i].emplace(makeCircle(
        i, [&random] { return randomUnit(random); }, circles_->table));
    circles_->table[i] = &*circles_->circles[i];
  }
}

const CircleTable &Field::table() const { return circles_->table; }

void Field::move() { moveCircles(table()); }

void Field::drawChordPass() const { ::drawChordPass(table()); }

void Field::chordsOfPass(std::vector<ChordLine> &lines) const {
  forEachChordOfPass(
      table(), [&lines](const Circle &, const Circle &, const ChordLine &line) {
        lines.push_back(line);
      });
}

void Field::crossingPairs(std::vector<PairLines> &pairs) const {
  forEachCrossingPair(
      table(), [&pairs](const Circle &, const Circle &,
                        const PairLines &lines) { pairs.push_back(lines); });
}

void Field::replay(const Replay &replay) {
  restart(replay.seed);
  // The bound is inclusive: repaints 0 still gives one move, repaints 2 gives three.
  for (int i = 0; i <= replay.repaints; ++i)
    move();
  for (long tick = 1; tick <= replay.ticks; ++tick) {
    if (replay.beforeTick)
      replay.beforeTick(tick, *this);
    if (replay.drawn)
      drawChordPass();
    // Moving after drawing means tick 1 draws the circles after repaints + 1 moves.
    move();
    if (replay.afterTick)
      replay.afterTick(tick);
  }
}
