// The picture for a pen plotter: the chords of every K-th tick, each drawn
// once (the pass draws every crossing pair twice, a with b and b with a),
// as black strokes with no opacity (a pen has none), ordered so the pen
// travels little between them. White chords (127.5 units or longer) are
// left out: they add nothing to white paper. Chords are cut at the field's
// edges, and the field is laid on a sheet of paper in millimetres, so the
// pen never leaves the drawing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "field/circle.h"
#include "still/formats/svg.h"

// A sheet of paper as it lies under the pen, in millimetres, and the blank
// margin on each of its sides.
struct Paper {
  std::string name = "A4"; // as a command line names it again
  double width = 297, height = 210;
  double margin = 10;
};

// Sides in millimetres: at most this long, and above 0.
constexpr double longestPaperSide = 10000;

// A3, A4, A5, letter, legal or tabloid (in any case), turned to lie as the
// field does, its long side across; or WIDTHxHEIGHTmm, as written. Nothing
// for any other text. The margin is left at its default.
std::optional<Paper> paperNamed(const std::string &text);
// A length in millimetres: digits with at most one point among them, from 0
// to `max`; nothing for any other text.
std::optional<double> millimetres(const std::string &text, double max);

// A length in millimetres as a command line gives it: 12.5, 10.
std::string millimetresText(double value);
// How a command line names the paper and its margin again:
// "--paper A4 --margin 10".
std::string paperOptions(const Paper &paper);

// Where the field lies on the paper: as large as fits within the margins,
// its aspect kept, centred.
struct Placement {
  double scale; // millimetres a field unit, across and down alike
  double left;  // the field's left edge, in millimetres from the paper's
  double top;   // the field's top edge, likewise

  double x(double fieldX) const {
    return left + (fieldX + fieldHalfWidth) * scale;
  }
  double y(double fieldY) const {
    return top + (fieldHalfHeight - fieldY) * scale;
  }
};
// Nothing when the margins leave no room.
std::optional<Placement> placeOn(const Paper &paper);

// The part of a chord within the field, edges included, or nothing when no
// part is (or an end is not a number). A chord within is returned as it
// is; an end cut at an edge lies exactly on it.
std::optional<ChordLine> clipToField(const ChordLine &chord);

class PenPlot {
public:
  // `paper` must leave room (placeOn gives a placement).
  PenPlot(long every, const Paper &paper);

  // Whether tick `tick`'s chords go on the plot: every every-th.
  bool takes(long tick) const { return tick % every_ == 0; }
  // Keeps a taken tick's chords: each crossing pair's once, a's with b.
  void addTick(const std::vector<PairLines> &pairs);
  // Orders the strokes and writes the SVG; returns 0, or the errno of a
  // failed write.
  int write(TextOut &out, SvgSetup setup);

  long strokes() const { return long(chords_.size()); }
  // In field units, as drawn: with the pen down, and up between strokes in
  // the plot's order and in the pass's own.
  double penDown() const;
  double penUp() const { return penUp_; }
  double penUpInPassOrder() const { return penUpInPassOrder_; }

private:
  void order();

  long every_;
  Paper paper_;
  Placement place_;
  std::vector<ChordLine> chords_; // cut to the field
  double penUp_ = 0, penUpInPassOrder_ = 0;
};
