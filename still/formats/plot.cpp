#include "still/formats/plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
double distance(float x1, float y1, float x2, float y2) {
  return std::hypot(double(x2) - x1, double(y2) - y1);
}

// Where the pen starts and ends: the field's top-left corner.
constexpr float homeX = -fieldHalfWidth, homeY = fieldHalfHeight;

// End points in a grid of cells, to find the one nearest the pen without
// looking at every stroke.
class EndGrid {
public:
  explicit EndGrid(const std::vector<ChordLine> &chords) {
    for (std::size_t i = 0; i < chords.size(); ++i) {
      cellAt(chords[i].x1, chords[i].y1).push_back(2 * i);
      cellAt(chords[i].x2, chords[i].y2).push_back(2 * i + 1);
    }
  }

  // The nearest end of a stroke not yet used (2 * stroke + which end).
  std::size_t nearest(float x, float y, const std::vector<ChordLine> &chords,
                      const std::vector<bool> &used) {
    const int cx = column(x), cy = row(y);
    std::size_t best = npos;
    double bestDistance = 1e300;
    for (int ring = 0; ring < std::max(columns, rows); ++ring) {
      for (int gy = cy - ring; gy <= cy + ring; ++gy)
        for (int gx = cx - ring; gx <= cx + ring; ++gx) {
          if (gx < 0 || gy < 0 || gx >= columns || gy >= rows ||
              (std::abs(gx - cx) != ring && std::abs(gy - cy) != ring))
            continue;
          std::vector<std::size_t> &cell =
              cells[std::size_t(gy) * columns + gx];
          for (std::size_t k = 0; k < cell.size();) {
            const std::size_t end = cell[k];
            if (used[end / 2]) { // dropped once seen
              cell[k] = cell.back();
              cell.pop_back();
              continue;
            }
            const ChordLine &c = chords[end / 2];
            const double d = end % 2 ? distance(x, y, c.x2, c.y2)
                                     : distance(x, y, c.x1, c.y1);
            if (d < bestDistance || (d == bestDistance && end < best)) {
              bestDistance = d;
              best = end;
            }
            ++k;
          }
        }
      // Every end further out is at least this far.
      if (best != npos && bestDistance <= ring * cellSize)
        break;
    }
    return best;
  }

  static constexpr std::size_t npos = std::size_t(-1);

private:
  // Chords reach past the field's edges; the outer cells take them.
  static constexpr float cellSize = 16.0f;
  static constexpr float margin = 128.0f;
  static constexpr int columns =
      int((2 * (fieldHalfWidth + margin)) / cellSize) + 1;
  static constexpr int rows =
      int((2 * (fieldHalfHeight + margin)) / cellSize) + 1;

  static int column(float x) {
    return std::clamp(int((x + fieldHalfWidth + margin) / cellSize), 0,
                      columns - 1);
  }
  static int row(float y) {
    return std::clamp(int((y + fieldHalfHeight + margin) / cellSize), 0,
                      rows - 1);
  }
  std::vector<std::size_t> &cellAt(float x, float y) {
    return cells[std::size_t(row(y)) * columns + column(x)];
  }

  std::vector<std::vector<std::size_t>> cells{std::size_t(columns * rows)};
};
} // namespace

void PenPlot::addTick(long tick) {
  if (tick % every_ != 0)
    return;
  forEachCrossingPair([this](const Circle &, const Circle &,
                             const std::optional<ChordLine> &ab,
                             const std::optional<ChordLine> &) {
    if (ab && greyLevel(ab->grey) < 255)
      chords_.push_back(*ab);
  });
}

double PenPlot::penDown() const {
  double sum = 0;
  for (const ChordLine &c : chords_)
    sum += distance(c.x1, c.y1, c.x2, c.y2);
  return sum;
}

// Greedy: from where the pen is, the nearest end of a stroke not drawn yet,
// drawn from that end.
void PenPlot::order() {
  float x = homeX, y = homeY;
  for (const ChordLine &c : chords_) {
    penUpInPassOrder_ += distance(x, y, c.x1, c.y1);
    x = c.x2, y = c.y2;
  }
  penUpInPassOrder_ += distance(x, y, homeX, homeY);

  EndGrid grid(chords_);
  std::vector<bool> used(chords_.size());
  std::vector<ChordLine> ordered;
  ordered.reserve(chords_.size());
  x = homeX, y = homeY;
  for (std::size_t n = 0; n < chords_.size(); ++n) {
    const std::size_t end = grid.nearest(x, y, chords_, used);
    used[end / 2] = true;
    ChordLine c = chords_[end / 2];
    if (end % 2) {
      std::swap(c.x1, c.x2);
      std::swap(c.y1, c.y2);
    }
    penUp_ += distance(x, y, c.x1, c.y1);
    x = c.x2, y = c.y2;
    ordered.push_back(c);
  }
  penUp_ += distance(x, y, homeX, homeY);
  chords_ = std::move(ordered);
}

int PenPlot::write(TextOut &out, SvgSetup setup) {
  order();
  char facts[160];
  std::snprintf(facts, sizeof facts,
                "; %ld strokes, pen down %.0f and up %.0f field units (%.0f "
                "up in the pass's order)",
                strokes(), penDown(), penUp(), penUpInPassOrder());
  setup.description += facts;
  out.write(svgHead(setup, " stroke=\"#000\"", false));
  std::string buffer;
  for (const ChordLine &c : chords_) {
    buffer += "<path";
    appendSegment(buffer, c.x1, c.y1, c.x2, c.y2);
    if (buffer.size() > (1 << 16)) {
      out.write(buffer);
      buffer.clear();
    }
  }
  out.write(buffer);
  out.write(svgTail());
  return out.finish();
}
