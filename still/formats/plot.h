// The picture for a pen plotter: the chords of every K-th tick, each drawn
// once (the pass draws every crossing pair twice, a with b and b with a),
// as black strokes with no opacity (a pen has none), ordered so the pen
// travels little between them. White chords (127.5 units or longer) are
// left out: they add nothing to white paper.
#pragma once

#include <vector>

#include "field/circle.h"
#include "still/formats/svg.h"

class PenPlot {
public:
  explicit PenPlot(long every) : every_(every) {}

  // Called before each tick's pass: keeps its chords on every every-th.
  void addTick(long tick);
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
  std::vector<ChordLine> chords_;
  double penUp_ = 0, penUpInPassOrder_ = 0;
};
