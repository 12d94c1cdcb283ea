// orbelane-still's pictures beyond one GL canvas: the chords as SVG lines
// (rendered back by a browser and by rsvg-convert and compared with the
// PNG), the pen plotter's SVG on its paper, and PNGs drawn in tiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <tuple>

#include "field/circle.h"
#include "still/formats/plot.h"
#include "still/formats/svg.h"
#include "still/render.h"
#include "tests/still_fixture.h"

namespace {

// Whether a command is on the PATH; tools/test.sh installs them all, and a
// check left out for want of one says so.
bool installed(const std::string &command) {
  if (std::system(("command -v " + command + " >/dev/null").c_str()) == 0)
    return true;
  std::printf("%s is not installed: its check is left out\n", command.c_str());
  return false;
}

long count(const std::string &text, const std::string &part) {
  long n = 0;
  for (auto at = text.find(part); at != std::string::npos;
       at = text.find(part, at + part.size()))
    ++n;
  return n;
}

// The SVG of 300 ticks drawn back at the PNG's size looks like the PNG.
TEST_F(Still, SvgRendersTheLookOfThePng) {
  ASSERT_EQ(still({"--ticks", "300", "--output", "p.png"}).status, 0);
  const Outcome made = still({"--ticks", "300", "--output", "p.svg"});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string svg = slurp(dir / "p.svg");
  EXPECT_TRUE(svg.starts_with("<?xml"));
  EXPECT_NE(svg.find("stroke-opacity=\"0.05\""), std::string::npos);
  EXPECT_NE(svg.find("width=\"1024\" height=\"768\""), std::string::npos);
  // A line for each chord the pass draws: circle i with every other j.
  long drawn = 0;
  Render field;
  field.replay.ticks = 300;
  field.replay.beforeTick = [&](long, const Field &f) {
    forEachChordOfPass(f.table(), [&](const Circle &, const Circle &,
                                      const ChordLine &) { ++drawn; });
  };
  replayTicks(field);
  const long lines = count(svg, "<path ");
  EXPECT_EQ(lines, drawn);
  EXPECT_GT(lines, 10000);
  const auto png = readPng(dir / "p.png");
  ASSERT_TRUE(png);

  if (installed("xmllint")) {
    const Outcome lint = run({"xmllint", "--noout", "p.svg"});
    EXPECT_EQ(lint.status, 0) << lint.err;
  }
  // Gzipped, the same text.
  ASSERT_EQ(still({"--ticks", "300", "--output", "p.svgz"}).status, 0);
  EXPECT_LT(fs::file_size(dir / "p.svgz"), fs::file_size(dir / "p.svg") / 3);
  ASSERT_EQ(run({"sh", "-c", "gzip -dc p.svgz > unzipped.svg"}).status, 0);
  EXPECT_TRUE(slurp(dir / "unzipped.svg") == svg);

  if (installed("rsvg-convert")) {
    const Outcome r = run({"rsvg-convert", "--width", "1024", "--height", "768",
                           "p.svg", "-o", "rsvg.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto drawn = readPng(dir / "rsvg.png");
    ASSERT_TRUE(drawn);
    ASSERT_EQ(drawn->width, 1024);
    std::printf("%ld lines; mean grey: PNG %.2f, rsvg-convert %.2f\n", lines,
                png->meanGrey(), drawn->meanGrey());
    EXPECT_LT(std::fabs(drawn->meanGrey() - png->meanGrey()), 4.0);
    EXPECT_GT(overlap(*png, *drawn), 0.9) << "the lines where the PNG has them";
  }
  if (installed("chromium") && installed("python3")) {
    // tests/browser.py runs Chromium on a profile of its own and fails
    // saying why (status, deadline, no picture).
    const Outcome r = run({"python3", ORBELANE_BROWSER_HELPER, "screenshot",
                           "--window", "1024x768", "--output",
                           (dir / "c.png").string(), (dir / "p.svg").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto drawn = readPng(dir / "c.png");
    ASSERT_TRUE(drawn);
    ASSERT_EQ(drawn->width, 1024);
    std::printf("mean grey: PNG %.2f, Chromium %.2f\n", png->meanGrey(),
                drawn->meanGrey());
    EXPECT_LT(std::fabs(drawn->meanGrey() - png->meanGrey()), 1.0);
    EXPECT_GT(overlap(*png, *drawn), 0.9);
  }
}

// The chords the plot is made of: each crossing pair of every K-th tick
// once, leaving out the white ones, as the field says before that tick.
std::vector<ChordLine> plottedChords(long ticks, long every) {
  std::set<std::tuple<float, float, float, float>> seen;
  std::vector<ChordLine> chords;
  Render render;
  render.replay.ticks = ticks;
  render.replay.beforeTick = [&](long tick, const Field &field) {
    if (tick % every)
      return;
    forEachCrossingPair(field.table(), [&](const Circle &, const Circle &,
                                           const PairLines &lines) {
      const std::optional<ChordLine> &c = lines.ab;
      if (c && greyLevel(c->grey) < 255 &&
          seen.insert({c->x1, c->y1, c->x2, c->y2}).second)
        chords.push_back(*c);
    });
  };
  replayTicks(render);
  return chords;
}

bool withinField(double x, double y) {
  return std::fabs(x) <= fieldHalfWidth && std::fabs(y) <= fieldHalfHeight;
}

// Whether a segment meets the field, by separating axes: it misses only if
// the field's sides or the segment's own line part them.
bool meetsField(const ChordLine &c) {
  if (std::max(c.x1, c.x2) < -fieldHalfWidth ||
      std::min(c.x1, c.x2) > fieldHalfWidth ||
      std::max(c.y1, c.y2) < -fieldHalfHeight ||
      std::min(c.y1, c.y2) > fieldHalfHeight)
    return false;
  const double nx = double(c.y2) - c.y1, ny = double(c.x1) - c.x2;
  int above = 0, below = 0;
  for (const double cx : {-fieldHalfWidth, fieldHalfWidth})
    for (const double cy : {-fieldHalfHeight, fieldHalfHeight}) {
      const double side = nx * (cx - c.x1) + ny * (cy - c.y1);
      above += side > 0;
      below += side < 0;
    }
  return above < 4 && below < 4;
}

// The plot's chords by where they lie: within the field, ends included,
// partly, or not at all.
struct ChordsByPlace {
  std::vector<ChordLine> within;
  long partly = 0, outside = 0;
};

ChordsByPlace byPlace(const std::vector<ChordLine> &chords) {
  ChordsByPlace places;
  for (const ChordLine &c : chords)
    if (withinField(c.x1, c.y1) && withinField(c.x2, c.y2))
      places.within.push_back(c);
    else if (meetsField(c))
      ++places.partly;
    else
      ++places.outside;
  return places;
}

struct Stroke {
  double x1, y1, x2, y2;
};

std::vector<Stroke> strokesOf(const std::string &svg) {
  static const std::regex path("<path d=\"M(\\S+) (\\S+) (\\S+) (\\S+)\"/>");
  std::vector<Stroke> strokes;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), path);
       it != std::sregex_iterator(); ++it)
    strokes.push_back({std::stod((*it)[1]), std::stod((*it)[2]),
                       std::stod((*it)[3]), std::stod((*it)[4])});
  return strokes;
}

TEST_F(Still, PlotDrawsEachChordOnceWithoutOpacity) {
  const Outcome made = still({"--output", "plot.svg", "--plot", "--plot-every",
                              "20", "--ticks", "2000"});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string svg = slurp(dir / "plot.svg");
  EXPECT_EQ(svg.find("opacity"), std::string::npos);
  if (installed("xmllint")) {
    EXPECT_EQ(run({"xmllint", "--noout", "plot.svg"}).status, 0);
  }

  // Every stroke's ends, the same line drawn either way round counted once.
  std::set<std::tuple<double, double, double, double>> distinct;
  const std::vector<Stroke> strokes = strokesOf(svg);
  for (Stroke s : strokes) {
    if (std::tie(s.x2, s.y2) < std::tie(s.x1, s.y1)) {
      std::swap(s.x1, s.x2);
      std::swap(s.y1, s.y2);
    }
    distinct.insert({s.x1, s.y1, s.x2, s.y2});
  }
  const long paths = long(strokes.size());
  EXPECT_EQ(long(distinct.size()), paths) << "a chord drawn twice";
  // One stroke for each chord that has a part on the field.
  const ChordsByPlace places = byPlace(plottedChords(2000, 20));
  EXPECT_EQ(paths, long(places.within.size()) + places.partly);
  EXPECT_EQ(count(svg, "<path "), paths);

  // The stroke count and the pen's travel as the file says them.
  const std::regex facts("(\\d+) strokes, pen down (\\d+) mm and up (\\d+) "
                         "mm \\((\\d+) mm up in the pass's order\\)");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(svg, m, facts));
  EXPECT_EQ(std::stol(m[1]), paths);
  std::printf("%s\n", m[0].str().c_str());
  EXPECT_LT(std::stod(m[3]) * 10, std::stod(m[4])) << "ordered to cut travel";

  // Fewer plotted ticks, fewer strokes.
  ASSERT_EQ(still({"--output", "sparse.svg", "--plot", "--plot-every", "100",
                   "--ticks", "2000"})
                .status,
            0);
  const ChordsByPlace sparse = byPlace(plottedChords(2000, 100));
  EXPECT_EQ(count(slurp(dir / "sparse.svg"), "<path "),
            long(sparse.within.size()) + sparse.partly);
}

// Cut to the field: what is within is kept as it is, what is without goes,
// and an end cut at an edge lies on it exactly.
TEST(ClipToField, KeepsThePartWithinTheField) {
  const float nan = std::nanf("");
  struct Case {
    const char *what;
    ChordLine chord;
    std::optional<ChordLine> cut;
  };
  auto line = [](float x1, float y1, float x2, float y2) {
    return ChordLine{x1, y1, x2, y2, 0.5f};
  };
  const std::vector<Case> cases{
      {"within", line(-100, -50, 200, 100), line(-100, -50, 200, 100)},
      {"within, corner to corner", line(-512, -384, 512, 384),
       line(-512, -384, 512, 384)},
      {"outside", line(600, 0, 700, 50), std::nullopt},
      {"outside, past a corner", line(500, 400, 530, 370), std::nullopt},
      {"over one edge", line(500, 0, 600, 100), line(500, 0, 512, 12)},
      {"over one edge, inwards", line(600, 100, 500, 0), line(512, 12, 500, 0)},
      {"over opposite edges", line(0, -400, 0, 400), line(0, -384, 0, 384)},
      {"over two edges by a corner", line(-522, 0, 0, 522),
       line(-512, 10, -138, 384)},
      {"along an edge", line(512, -10, 512, 10), line(512, -10, 512, 10)},
      {"along an edge, past its end", line(512, 300, 512, 500),
       line(512, 300, 512, 384)},
      {"alongside an edge, beyond it", line(513, -10, 513, 10), std::nullopt},
      {"touching a corner: a dot there", line(500, 396, 524, 372),
       line(512, 384, 512, 384)},
      {"a point", line(5, 5, 5, 5), line(5, 5, 5, 5)},
      {"a point on an edge", line(512, 0, 512, 0), line(512, 0, 512, 0)},
      {"a point outside", line(600, 5, 600, 5), std::nullopt},
      {"not a number", line(nan, 0, 10, 10), std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<ChordLine> cut = clipToField(c.chord);
    ASSERT_EQ(cut.has_value(), c.cut.has_value());
    if (!cut)
      continue;
    EXPECT_EQ(cut->x1, c.cut->x1);
    EXPECT_EQ(cut->y1, c.cut->y1);
    EXPECT_EQ(cut->x2, c.cut->x2);
    EXPECT_EQ(cut->y2, c.cut->y2);
    EXPECT_EQ(cut->grey, c.chord.grey);
  }

  // Lines of every slope over the edges: the cut ends on an edge and within
  // the field to the last bit, on the line they were cut from.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> x(-700, 700), y(-550, 550);
  long cutEnds = 0;
  for (int i = 0; i < 100000; ++i) {
    const ChordLine c = line(x(random), y(random), x(random), y(random));
    const std::optional<ChordLine> cut = clipToField(c);
    if (!cut)
      continue;
    const double length = std::hypot(double(c.x2) - c.x1, double(c.y2) - c.y1);
    for (const auto &[from, fromY, to, toY] :
         {std::tuple(c.x1, c.y1, cut->x1, cut->y1),
          std::tuple(c.x2, c.y2, cut->x2, cut->y2)}) {
      ASSERT_TRUE(withinField(to, toY)) << to << ", " << toY;
      if (withinField(from, fromY)) {
        ASSERT_EQ(from, to);
        ASSERT_EQ(fromY, toY);
        continue;
      }
      ++cutEnds;
      ASSERT_TRUE(std::fabs(to) == fieldHalfWidth ||
                  std::fabs(toY) == fieldHalfHeight)
          << to << ", " << toY;
      const double off = ((double(c.x2) - c.x1) * (toY - c.y1) -
                          (double(c.y2) - c.y1) * (to - c.x1)) /
                         length;
      ASSERT_LT(std::fabs(off), 1e-3) << "off the line";
    }
  }
  EXPECT_GT(cutEnds, 10000);
}

// On each paper the field lies within the margins, as large as fits, its
// aspect kept and centred, and the strokes are the field's chords cut at
// its edges: each chord within as it is, no stroke over the margins.
TEST_F(Still, PlotLiesOnThePaper) {
  struct Case {
    std::vector<std::string> args;
    double width, height, margin; // millimetres
    const char *named;            // as the file's command names it
  };
  const std::vector<Case> cases{
      {{}, 297, 210, 10, "--paper A4 --margin 10"},
      {{"--paper", "a3"}, 420, 297, 10, "--paper A3 --margin 10"},
      {{"--paper", "letter"}, 279.4, 215.9, 10, "--paper letter --margin 10"},
      {{"--paper", "210x297mm"}, 210, 297, 10, "--paper 210x297mm"},
      {{"--paper", "400X150MM"}, 400, 150, 10, "--paper 400x150mm"},
      {{"--paper", "A4", "--margin", "25.5"},
       297,
       210,
       25.5,
       "--paper A4 --margin 25.5"},
      {{"--margin", "0", "--paper", "A5"}, 210, 148, 0, "--margin 0"},
  };
  const ChordsByPlace places = byPlace(plottedChords(2000, 50));
  ASSERT_GT(places.partly, 100);
  ASSERT_GT(places.outside, 100);
  std::printf("%zu chords within the field, %ld over its edges, %ld outside\n",
              places.within.size(), places.partly, places.outside);
  const std::regex size("width=\"([0-9.]+)mm\" height=\"([0-9.]+)mm\" "
                        "viewBox=\"0 0 ([0-9.]+) ([0-9.]+)\"");
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::vector<std::string> args{"--plot", "--output", "p.svg"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome made = still(args);
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string svg = slurp(dir / "p.svg");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(svg, m, size)) << svg.substr(0, 300);
    EXPECT_EQ(std::stod(m[1]), c.width);
    EXPECT_EQ(std::stod(m[2]), c.height);
    EXPECT_EQ(std::stod(m[3]), c.width) << "a millimetre a unit";
    EXPECT_EQ(std::stod(m[4]), c.height);
    EXPECT_NE(svg.find(c.named), std::string::npos) << "not in its command";

    const std::vector<Stroke> strokes = strokesOf(svg);
    EXPECT_EQ(long(strokes.size()), long(places.within.size()) + places.partly);
    const double left = c.margin, right = c.width - c.margin;
    const double top = c.margin, bottom = c.height - c.margin;
    long over = 0;
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (const Stroke &s : strokes)
      for (const auto &[x, y] :
           {std::pair(s.x1, s.y1), std::pair(s.x2, s.y2)}) {
        over += x < left || x > right || y < top || y > bottom;
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
      }
    EXPECT_EQ(over, 0) << "stroke ends over the margins";

    // The strokes reach every edge of the field, so their bounds are the
    // field's: its aspect, centred, filling the room across or down.
    const double across = maxX - minX, down = maxY - minY;
    const double hundredth = 0.0101; // the file's precision, and a little
    EXPECT_NEAR(across / (2 * fieldHalfWidth), down / (2 * fieldHalfHeight),
                2 * hundredth / (2 * fieldHalfHeight))
        << "one scale across and down";
    EXPECT_NEAR(minX - left, right - maxX, 2 * hundredth) << "centred across";
    EXPECT_NEAR(minY - top, bottom - maxY, 2 * hundredth) << "centred down";
    EXPECT_TRUE(std::fabs(across - (right - left)) < 2 * hundredth ||
                std::fabs(down - (bottom - top)) < 2 * hundredth)
        << across << " x " << down << " in " << right - left << " x "
        << bottom - top;

    // Each chord within the field is a stroke as it is, placed by those
    // bounds.
    std::vector<Stroke> sorted;
    for (const Stroke &s : strokes) {
      sorted.push_back(s);
      sorted.push_back({s.x2, s.y2, s.x1, s.y1});
    }
    std::sort(sorted.begin(), sorted.end(),
              [](const Stroke &a, const Stroke &b) { return a.x1 < b.x1; });
    const double scale = across / (2 * fieldHalfWidth);
    const double near = 0.02;
    long found = 0;
    for (const ChordLine &chord : places.within) {
      const Stroke want{minX + (chord.x1 + fieldHalfWidth) * scale,
                        minY + (fieldHalfHeight - chord.y1) * scale,
                        minX + (chord.x2 + fieldHalfWidth) * scale,
                        minY + (fieldHalfHeight - chord.y2) * scale};
      auto it =
          std::lower_bound(sorted.begin(), sorted.end(), want.x1 - near,
                           [](const Stroke &s, double x) { return s.x1 < x; });
      for (; it != sorted.end() && it->x1 <= want.x1 + near; ++it)
        if (std::fabs(it->y1 - want.y1) <= near &&
            std::fabs(it->x2 - want.x2) <= near &&
            std::fabs(it->y2 - want.y2) <= near) {
          ++found;
          break;
        }
    }
    EXPECT_EQ(found, long(places.within.size()));
  }
}

// A renderer that reads the file's millimetres draws the sheet at its size
// and puts no ink in the margins (but for the pen's half width, 0.15 mm).
TEST_F(Still, PlotRendersAtThePapersSize) {
  if (!installed("rsvg-convert"))
    return;
  ASSERT_EQ(still({"--plot", "--output", "p.svg"}).status, 0);
  // 254 dots an inch: 10 pixels a millimetre.
  const Outcome r =
      run({"rsvg-convert", "--dpi-x", "254", "--dpi-y", "254",
           "--background-color", "white", "p.svg", "-o", "p.png"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto png = readPng(dir / "p.png");
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width, 2970);
  EXPECT_EQ(png->height, 2100);
  long inMargins = 0, inked = 0;
  for (int y = 0; y < png->height; ++y)
    for (int x = 0; x < png->width; ++x) {
      const bool ink = png->pixels[std::size_t(y) * png->width + x] != white;
      inked += ink;
      inMargins +=
          ink && (x < 98 || x >= 2970 - 98 || y < 98 || y >= 2100 - 98);
    }
  EXPECT_EQ(inMargins, 0);
  EXPECT_GT(inked, 100000) << "drawn";
}

// A paper or margin that cannot be is one line and status 2, before
// anything is written: the plot there before stays.
TEST_F(Still, BadPaperIsRefused) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::string paperTakes =
      "--paper takes A3, A4, A5, letter, legal, tabloid or WIDTHxHEIGHTmm";
  const std::vector<Case> cases{
      {{"--paper", "A9x"},
       paperTakes + " (sides above 0, up to 10000), not "
                    "'A9x'"},
      {{"--paper", "A9"}, paperTakes},
      {{"--paper", "0x100mm"}, paperTakes},
      {{"--paper", "0.001x100mm"}, paperTakes},
      {{"--paper", "100x100"}, paperTakes},
      {{"--paper", "100x100cm"}, paperTakes},
      {{"--paper", "x100mm"}, paperTakes},
      {{"--paper", "-100x100mm"}, paperTakes},
      {{"--paper", "10001x100mm"}, paperTakes},
      {{"--paper", "A4\nA3"}, "not 'A4\\nA3'"},
      {{"--paper", ""}, paperTakes},
      {{"--margin", "-1"},
       "--margin takes millimetres from 0 to 10000 (such as 12.5), not '-1'"},
      {{"--margin", "1e3"}, "--margin takes millimetres"},
      {{"--margin", "5."}, "--margin takes millimetres"},
      {{"--margin", "ten"}, "--margin takes millimetres"},
      {{"--paper", "A4", "--margin", "105"},
       "--margin 105 leaves no room on A4 paper, 297x210mm"},
      {{"--margin", "105"}, "--margin 105 leaves no room on A4 paper"},
      {{"--paper", "100x100mm", "--margin", "50"},
       "--margin 50 leaves no room on 100x100mm paper"},
      {{"--dpi", "300"}, "--plot draws to the size of --paper; --dpi is for"},
  };
  const fs::path earlier = dir / "plot.svg";
  auto refused = [&](const std::vector<std::string> &args,
                     const std::string &message) {
    SCOPED_TRACE(testing::PrintToString(args));
    std::ofstream(earlier) << "an earlier plot";
    const Outcome r = still(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.starts_with("orbelane-still: --")) << r.err;
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(slurp(earlier), "an earlier plot");
  };
  for (const Case &c : cases) {
    std::vector<std::string> args{"--plot", "--output", "plot.svg"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    refused(args, c.message);
  }
  // Paper is for the plot alone.
  refused({"--output", "plot.svg", "--paper", "A3"},
          "--paper and --margin need --plot");
  refused({"--output", "plot.svg", "--margin", "5"},
          "--paper and --margin need --plot");
  // Nothing beside it: no temporary file.
  for (const auto &entry : fs::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename(), "plot.svg");
}

// Both a PNG's pixels and how far apart they are.
struct Difference {
  long pixels = 0;
  int most = 0;
};

Difference differenceOf(const Picture &a, const Picture &b) {
  Difference d;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    const int off =
        std::abs(Picture::green(a.pixels[i]) - Picture::green(b.pixels[i]));
    d.pixels += off != 0;
    d.most = std::max(d.most, off);
  }
  return d;
}

// A picture GL can also draw whole, drawn in 2x2 tiles: each tile is the
// whole's viewport shifted, so the lines fall where the whole has them,
// but for a few pixels (about 1 in 7000 here): the shift is added to each
// line end in floating point, which now and then rounds it to the next of
// the rasterizer's sub-pixel steps. The tile at the origin, not shifted,
// is the whole's exactly.
TEST_F(Still, TilesDrawThePictureTheWholeDraws) {
  const std::vector<std::string> common{"--size", "4096x3072", "--ticks",
                                        "300"};
  std::vector<std::string> args = common;
  args.insert(args.end(), {"--output", "whole.png"});
  ASSERT_EQ(still(args).status, 0);
  args = common;
  args.insert(args.end(), {"--tile", "2048x1536", "--output", "tiled.png"});
  const Outcome r = still(args);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto whole = readPngFile(dir / "whole.png");
  const auto tiled = readPngFile(dir / "tiled.png");
  ASSERT_TRUE(whole && tiled);
  ASSERT_EQ(tiled->picture.width, 4096);
  ASSERT_EQ(tiled->picture.height, 3072);
  EXPECT_EQ(tiled->text, whole->text);
  const Difference d = differenceOf(whole->picture, tiled->picture);
  std::printf("tiled against whole: %ld of %ld pixels differ, by %d levels "
              "at most\n",
              d.pixels, long(whole->picture.pixels.size()), d.most);
  EXPECT_LT(d.pixels, long(whole->picture.pixels.size()) / 1000);
  long atOrigin = 0; // the bottom-left tile, rows 1536 on from the top
  for (int y = 1536; y < 3072; ++y)
    for (int x = 0; x < 2048; ++x)
      atOrigin += whole->picture.pixels[std::size_t(y) * 4096 + x] !=
                  tiled->picture.pixels[std::size_t(y) * 4096 + x];
  EXPECT_EQ(atOrigin, 0);
  EXPECT_LT(std::fabs(whole->picture.meanGrey() - tiled->picture.meanGrey()),
            0.001);
}

// Past GL's largest canvas the tool tiles by itself, each tile's
// projection covering its part of the field, and a margin drawn around each
// tile so that no line is cut at its edge (a wide line's end would be cut
// square across it). Cut at 16384 pixels or at 10240, the picture is the
// same but for pixels where a line end rounds the other way; no more of
// them at the seam than elsewhere.
TEST_F(Still, PictureWiderThanGlAllows) {
  const std::vector<std::string> common{"--size",   "20480x1536", "--look",
                                        "5120x384", "--ticks",    "300"};
  std::vector<std::string> args = common;
  args.insert(args.end(), {"--output", "wide.png"});
  const Outcome r = still(args);
  ASSERT_EQ(r.status, 0) << r.err;
  args = common;
  args.insert(args.end(), {"--tile", "10240x1536", "--output", "halves.png"});
  ASSERT_EQ(still(args).status, 0);
  const auto wide = readPng(dir / "wide.png");
  const auto halves = readPng(dir / "halves.png");
  ASSERT_TRUE(wide && halves);
  ASSERT_EQ(wide->width, 20480);
  ASSERT_EQ(wide->height, 1536);
  const Difference d = differenceOf(*wide, *halves);
  long atSeam = 0; // in the 8 columns around the halves' seam
  for (int y = 0; y < 1536; ++y)
    for (int x = 10236; x < 10244; ++x)
      atSeam += wide->pixels[std::size_t(y) * 20480 + x] !=
                halves->pixels[std::size_t(y) * 20480 + x];
  std::printf("cut at 16384 against cut at 10240: %ld of %ld pixels differ, "
              "by %d levels at most; %ld of %d at the seam\n",
              d.pixels, long(wide->pixels.size()), d.most, atSeam, 8 * 1536);
  EXPECT_LT(d.pixels, long(wide->pixels.size()) / 1000);
  EXPECT_LT(atSeam, 8 * 1536 / 100);
  EXPECT_LT(std::fabs(wide->meanGrey() - halves->meanGrey()), 0.01);
  EXPECT_LT(wide->meanGrey(), 250.0) << "drawn";
}

} // namespace
