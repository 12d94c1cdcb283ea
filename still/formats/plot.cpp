#include "still/formats/plot.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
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
  // The strokes are cut to the field, so its cells hold every end.
  static constexpr float cellSize = 16.0f;
  static constexpr int columns = int(2 * fieldHalfWidth / cellSize) + 1;
  static constexpr int rows = int(2 * fieldHalfHeight / cellSize) + 1;

  static int column(float x) {
    return std::clamp(int((x + fieldHalfWidth) / cellSize), 0, columns - 1);
  }
  static int row(float y) {
    return std::clamp(int((y + fieldHalfHeight) / cellSize), 0, rows - 1);
  }
  std::vector<std::size_t> &cellAt(float x, float y) {
    return cells[std::size_t(row(y)) * columns + column(x)];
  }

  std::vector<std::vector<std::size_t>> cells{std::size_t(columns * rows)};
};

struct NamedPaper {
  const char *name;
  double shortSide, longSide;
};
constexpr std::array<NamedPaper, 6> namedPapers{{
    {"A3", 297, 420},
    {"A4", 210, 297},
    {"A5", 148, 210},
    {"letter", 215.9, 279.4},
    {"legal", 215.9, 355.6},
    {"tabloid", 279.4, 431.8},
}};

bool sameLetters(const std::string &a, const std::string &b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// A pen's width, for what a screen shows of the plot; the plotter draws
// with the pen it holds.
constexpr const char *penWidth = "0.3";
} // namespace

std::optional<double> millimetres(const std::string &text, double max) {
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  if (text.empty() || !isDigit(text.front()) || !isDigit(text.back()) ||
      std::count(text.begin(), text.end(), '.') > 1 ||
      !std::all_of(text.begin(), text.end(),
                   [&](char c) { return isDigit(c) || c == '.'; }))
    return std::nullopt;
  double value = 0;
  const char *end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end || !(value <= max))
    return std::nullopt;
  return value;
}

std::string millimetresText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.12g", value);
  return text;
}

std::string paperOptions(const Paper &paper) {
  return "--paper " + paper.name + " --margin " + millimetresText(paper.margin);
}

std::optional<Paper> paperNamed(const std::string &text) {
  for (const NamedPaper &named : namedPapers)
    if (sameLetters(text, named.name)) {
      Paper paper;
      paper.name = named.name;
      paper.width = named.longSide; // the field lies landscape
      paper.height = named.shortSide;
      return paper;
    }
  if (text.size() < 2 || !sameLetters(text.substr(text.size() - 2), "mm"))
    return std::nullopt;
  const std::string size = text.substr(0, text.size() - 2);
  const auto x = size.find_first_of("xX");
  if (x == std::string::npos)
    return std::nullopt;
  const std::optional<double> width =
      millimetres(size.substr(0, x), longestPaperSide);
  const std::optional<double> height =
      millimetres(size.substr(x + 1), longestPaperSide);
  if (!width || !height)
    return std::nullopt;
  // To the hundredth of a millimetre the SVG writes.
  Paper paper;
  paper.width = std::round(*width * 100) / 100;
  paper.height = std::round(*height * 100) / 100;
  if (paper.width <= 0 || paper.height <= 0)
    return std::nullopt;
  paper.name =
      millimetresText(paper.width) + "x" + millimetresText(paper.height) + "mm";
  return paper;
}

std::optional<Placement> placeOn(const Paper &paper) {
  const double across = paper.width - 2 * paper.margin;
  const double down = paper.height - 2 * paper.margin;
  if (!(across > 0 && down > 0))
    return std::nullopt;
  const double scale =
      std::min(across / (2.0 * fieldHalfWidth), down / (2.0 * fieldHalfHeight));
  return Placement{scale, (paper.width - 2.0 * fieldHalfWidth * scale) / 2,
                   (paper.height - 2.0 * fieldHalfHeight * scale) / 2};
}

// Liang and Barsky's: the segment as a + t (b - a), t from 0 to 1, narrowed
// by each edge it crosses. The edge that sets an end also gives that end's
// coordinate across it, exactly, where a + t (b - a) in floating point can
// land a rounding beyond.
std::optional<ChordLine> clipToField(const ChordLine &chord) {
  if (!std::isfinite(chord.x1) || !std::isfinite(chord.y1) ||
      !std::isfinite(chord.x2) || !std::isfinite(chord.y2))
    return std::nullopt;
  const double dx = double(chord.x2) - chord.x1;
  const double dy = double(chord.y2) - chord.y1;
  // Left, right, bottom, top: p, how fast the point moves out over the edge
  // as t grows; q, how far inside it the start is.
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {
      chord.x1 + double(fieldHalfWidth), fieldHalfWidth - double(chord.x1),
      chord.y1 + double(fieldHalfHeight), fieldHalfHeight - double(chord.y1)};
  double t0 = 0, t1 = 1;
  int edge0 = -1, edge1 = -1;
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0)
        return std::nullopt; // alongside the edge, beyond it
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) { // coming in over the edge
      if (t > t1)
        return std::nullopt;
      if (t > t0)
        t0 = t, edge0 = i;
    } else { // going out over it
      if (t < t0)
        return std::nullopt;
      if (t < t1)
        t1 = t, edge1 = i;
    }
  }
  const auto at = [&](double t, int edge, float &x, float &y) {
    x = float(chord.x1 + t * dx);
    y = float(chord.y1 + t * dy);
    const float edges[4] = {-fieldHalfWidth, fieldHalfWidth, -fieldHalfHeight,
                            fieldHalfHeight};
    (edge < 2 ? x : y) = edges[edge];
    x = std::clamp(x, -fieldHalfWidth, fieldHalfWidth);
    y = std::clamp(y, -fieldHalfHeight, fieldHalfHeight);
  };
  ChordLine cut = chord;
  if (edge0 >= 0)
    at(t0, edge0, cut.x1, cut.y1);
  if (edge1 >= 0)
    at(t1, edge1, cut.x2, cut.y2);
  return cut;
}

PenPlot::PenPlot(long every, const Paper &paper)
    : every_(every), paper_(paper), place_(*placeOn(paper)) {}

void PenPlot::addTick(const std::vector<PairLines> &pairs) {
  for (const PairLines &pair : pairs) {
    const std::optional<ChordLine> &ab = pair.ab;
    if (!ab || greyLevel(ab->grey) >= 255)
      continue;
    if (const std::optional<ChordLine> cut = clipToField(*ab))
      chords_.push_back(*cut);
  }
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
  // One scale both ways, so the travel on paper is the field's scaled.
  const double mm = place_.scale;
  char facts[200];
  std::snprintf(facts, sizeof facts,
                "; %ld strokes, pen down %.0f mm and up %.0f mm (%.0f mm up "
                "in the pass's order)",
                strokes(), penDown() * mm, penUp() * mm,
                penUpInPassOrder() * mm);
  setup.description += facts;
  out.write(svgSheetHead(paper_.width, paper_.height, setup.description,
                         std::string(" stroke=\"#000\" stroke-width=\"") +
                             penWidth + "\" stroke-linecap=\"round\""));
  std::string buffer;
  for (const ChordLine &c : chords_) {
    buffer += "<path d=\"M";
    appendNumber(buffer, place_.x(c.x1));
    buffer += ' ';
    appendNumber(buffer, place_.y(c.y1));
    buffer += ' ';
    appendNumber(buffer, place_.x(c.x2));
    buffer += ' ';
    appendNumber(buffer, place_.y(c.y2));
    buffer += "\"/>\n";
    if (buffer.size() > (1 << 16)) {
      out.write(buffer);
      buffer.clear();
    }
  }
  out.write(buffer);
  out.write(svgTail());
  return out.finish();
}
