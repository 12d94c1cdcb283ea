// The circle field: a hundred circles drifting over a 1024 by 768 field,
// wrapping at its edges, and the chords drawn where two of them cross.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

constexpr int circleCount = 100; // circles in the field
// The field's size in its own units, a pixel each of a 1024x768 canvas.
constexpr int fieldWidth = 1024;
constexpr int fieldHeight = 768;
constexpr float fieldHalfWidth = fieldWidth / 2;   // x from -512 to 512
constexpr float fieldHalfHeight = fieldHeight / 2; // y from -384 to 384
constexpr float radiusScale = 60.0f;               // radii from 0 up to 120
constexpr float stepScale = 0.25f; // steps from -0.25 up to 0.25

class Circle;
using CircleTable = std::array<Circle *, circleCount>;

// The window's one table of circles; slot i holds the circle whose index is
// i. Every other picture is a Field of its own (field/field.h).
extern CircleTable circles;

// One step of the 15-bit generator on a given state (starts at 1).
int nextRandom(std::uint32_t &state);
// The window's random source: state 1 at start, never reseeded.
int nextRandom();
// A draw mapped onto the multiples of 1/16384 in [-1, 1).
float randomUnit(std::uint32_t &state);
float randomUnit();

// Fills `circles` from the window's random source. Called once, before any
// drawing.
void makeCircles();

// The common chord of two crossing circles and the grey it is drawn in.
// (Not named Chord: <windows.h> declares a GDI function of that name, which
// would hide the type.)
struct ChordLine {
  float x1, y1, x2, y2;
  float grey; // 2/255 per unit of length, unclamped
};

// Both lines a pass draws for one crossing pair: a's with b, and b's with a,
// which lies on it up to rounding. Either may be missing where rounding
// leaves it without finite end points, never both.
struct PairLines {
  std::optional<ChordLine> ab, ba;
};

class Circle {
public:
  Circle(float x, float y, float radius, float dx, float dy, int index,
         CircleTable &table);

  float x;
  float y;
  float radius;
  float radiusSq;
  float dx;
  float dy;
  int index;
  CircleTable &table;

  // One step along (dx, dy); a circle wholly past the edge it moves toward
  // reappears just outside the opposite edge.
  void move();

  // Calls `visit` with each other circle of the table, in slot order: the
  // pair loop of the chord pass, shared by what draws the pass and what
  // writes its chords.
  template <class Visit> void forEachOther(Visit &&visit) const {
    for (int j = 0; j < circleCount; ++j)
      if (j != index)
        visit(*table[j]);
  }

  // The chords of this circle with each other circle, in slot order.
  void drawIntersections();

  // Submits the chord of a and b, if they cross, as one translucent line in
  // its own colour and begin/end block.
  static void drawChord(const Circle &a, const Circle &b);

  static float distance(float x1, float y1, float x2, float y2);
};

// Circle `index` of `table` made from the next five draws of `unit`, which
// land in reverse: the first is the vertical step, the last x.
template <class Unit>
Circle makeCircle(int index, Unit &&unit, CircleTable &table) {
  const float u1 = unit();
  const float u2 = unit();
  const float u3 = unit();
  const float u4 = unit();
  const float u5 = unit();
  return Circle(u5 * fieldHalfWidth, u4 * fieldHalfHeight,
                (u3 + 1.0f) * radiusScale, u2 * stepScale, u1 * stepScale,
                index, table);
}

// The chord's numbers, with no GL: nothing when a and b lie apart, one wholly
// inside the other, or when rounding leaves the chord without finite end
// points.
std::optional<ChordLine> chordOf(const Circle &a, const Circle &b);

// One line as the pass draws it: its grey, translucent, in a block of its own.
void drawChordLine(const ChordLine &chord);
// Lines kept from a pass, drawn as the pass drew them: for a program that
// draws one pass on several canvases and computes it once.
void drawChordLines(const std::vector<ChordLine> &lines);

// The passes and steps of a whole table, for the window's `circles` and for
// each Field's own.

// Every circle draws its chords with every other: 100 x 99 ordered pairs.
void drawChordPass(const CircleTable &table);
// Every circle moves one step, in slot order.
void moveCircles(const CircleTable &table);

// Each line the chord pass draws, as data and in the order it draws them:
// visit(a, b, line) for circle a with each other circle b.
template <class Visit>
void forEachChordOfPass(const CircleTable &table, Visit &&visit) {
  for (const Circle *a : table)
    a->forEachOther([&](const Circle &b) {
      if (const std::optional<ChordLine> line = chordOf(*a, b))
        visit(*a, b, *line);
    });
}

// Each crossing pair once, a before b in slot order, with both of the lines
// the pass draws for it. visit(a, b, lines).
template <class Visit>
void forEachCrossingPair(const CircleTable &table, Visit &&visit) {
  for (const Circle *a : table)
    a->forEachOther([&](const Circle &b) {
      if (b.index < a->index)
        return;
      PairLines lines{chordOf(*a, b), chordOf(b, *a)};
      if (lines.ab || lines.ba)
        visit(*a, b, lines);
    });
}
