#include <GL/gl.h>

#include <cmath>

#include "field/circle.h"

namespace {
constexpr float chordAlpha =
    0.05f; // every line moves its pixels 5 % to its grey
} // namespace

std::optional<ChordLine> chordOf(const Circle &a, const Circle &b) {
  const float d2 = (a.y - b.y) * (a.y - b.y) + (a.x - b.x) * (a.x - b.x);
  const float d = std::sqrt(d2);
  if (a.radius + b.radius < d)
    return std::nullopt; // apart
  if (d < std::fabs(a.radius - b.radius))
    return std::nullopt; // one inside the other

  // Distance from a's centre, along the line of centres, to the chord.
  const float along = (a.radiusSq - b.radiusSq + d2) / (d * 2.0f);
  const float half = std::sqrt(a.radiusSq - along * along);
  const float ex = b.x - a.x;
  const float ey = b.y - a.y;
  const float mx = a.x + along * ex / d;
  const float my = a.y + along * ey / d;

  ChordLine chord{mx + half * ey / d, my - half * ex / d, mx - half * ey / d,
                  my + half * ex / d, 0.0f};
  // Concentric equal circles divide by zero, and rounding near touching can
  // take the square root of a negative: such a pair has no line to draw.
  if (!std::isfinite(chord.x1) || !std::isfinite(chord.y1) ||
      !std::isfinite(chord.x2) || !std::isfinite(chord.y2))
    return std::nullopt;
  const float length = Circle::distance(chord.x1, chord.y1, chord.x2, chord.y2);
  chord.grey = length * 2.0f / 255.0f;
  return chord;
}

void drawChordLine(const ChordLine &chord) {
  glColor4f(chord.grey, chord.grey, chord.grey, chordAlpha);
  glBegin(GL_LINES);
  glVertex2f(chord.x1, chord.y1);
  glVertex2f(chord.x2, chord.y2);
  glEnd();
}

void Circle::drawChord(const Circle &a, const Circle &b) {
  if (const std::optional<ChordLine> chord = chordOf(a, b))
    drawChordLine(*chord);
}

void Circle::drawIntersections() {
  const Circle &self = *table[index];
  forEachOther([&self](const Circle &other) { drawChord(self, other); });
}

void drawChordPass(const CircleTable &table) {
  for (Circle *circle : table)
    circle->drawIntersections();
}

void drawChordLines(const std::vector<ChordLine> &lines) {
  for (const ChordLine &line : lines)
    drawChordLine(line);
}
