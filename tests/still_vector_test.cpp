// orbelane-still's pictures beyond one GL canvas: the chords as SVG lines
// (rendered back by a browser and by rsvg-convert and compared with the
// PNG), the pen plotter's SVG, and PNGs drawn in tiles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <regex>
#include <set>
#include <tuple>

#include "field/circle.h"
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
  field.replay.beforeTick = [&](long) {
    forEachChordOfPass(
        [&](const Circle &, const Circle &, const ChordLine &) { ++drawn; });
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

// The chords the plot must hold: each crossing pair of every K-th tick
// once, leaving out the white ones, as the field says before that tick.
std::set<std::tuple<float, float, float, float>> plottedChords(long ticks,
                                                               long every) {
  std::set<std::tuple<float, float, float, float>> chords;
  Render render;
  render.replay.ticks = ticks;
  render.replay.beforeTick = [&](long tick) {
    if (tick % every)
      return;
    forEachCrossingPair([&](const Circle &, const Circle &,
                            const std::optional<ChordLine> &c,
                            const std::optional<ChordLine> &) {
      if (c && greyLevel(c->grey) < 255)
        chords.insert({c->x1, c->y1, c->x2, c->y2});
    });
  };
  replayTicks(render);
  return chords;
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
  const std::regex path("<path d=\"M(\\S+) (\\S+) (\\S+) (\\S+)\"/>");
  std::set<std::tuple<double, double, double, double>> strokes;
  long paths = 0;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), path);
       it != std::sregex_iterator(); ++it, ++paths) {
    double a = std::stod((*it)[1]), b = std::stod((*it)[2]);
    double c = std::stod((*it)[3]), d = std::stod((*it)[4]);
    if (std::tie(c, d) < std::tie(a, b)) {
      std::swap(a, c);
      std::swap(b, d);
    }
    strokes.insert({a, b, c, d});
  }
  EXPECT_EQ(long(strokes.size()), paths) << "a chord drawn twice";
  const long expected = long(plottedChords(2000, 20).size());
  EXPECT_EQ(paths, expected);
  EXPECT_EQ(count(svg, "<path "), paths);

  // The stroke count and the pen's travel as the file says them.
  const std::regex facts("(\\d+) strokes, pen down (\\d+) and up (\\d+) field "
                         "units \\((\\d+) up in the pass's order\\)");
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
  EXPECT_EQ(count(slurp(dir / "sparse.svg"), "<path "),
            long(plottedChords(2000, 100).size()));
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
