// The SVG of the picture or of the plot, written as the ticks play: the
// picture's lines go out tick by tick, the plot's are kept and ordered at
// the end.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "still/formats/plot.h"
#include "still/formats/svg.h"
#include "still/sink.h"

class Destination;

// Which lines the SVG holds.
struct VectorLines {
  bool gzipped = false;    // an .svgz
  bool mergePairs = false; // a pair's two lines of a tick as one
  long plotEvery = 0;      // a plot of every N-th tick's chords; 0 for none
  Paper paper;             // the plot's, with room within its margins
};

class VectorSink : public Sink {
public:
  // Opens `destination` for an SVG with the head `setup` describes.
  VectorSink(Destination &destination, const SvgSetup &setup,
             const VectorLines &lines);
  ~VectorSink() override;

  bool failed() const override;
  void beforeTick(long tick, const Field &field) override;
  std::string finish() override;

private:
  Destination &destination_;
  std::FILE *file_ = nullptr;
  std::string error_;
  SvgSetup setup_;
  std::optional<TextOut> text_;
  std::optional<SvgPicture> picture_;
  std::optional<PenPlot> plot_;
  bool mergePairs_;
  // Each tick's lines, kept for their storage.
  std::vector<ChordLine> lines_;
  std::vector<PairLines> pairs_;
};
