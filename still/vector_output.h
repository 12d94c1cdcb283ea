// The SVG of the picture or of the plot, written as the ticks play: the
// picture's lines go out tick by tick, the plot's are kept and ordered at
// the end.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "still/options.h"
#include "still/plot.h"
#include "still/svg_file.h"

class Output;

class VectorWriter {
public:
  // Opens `output`; `description` (how the picture was made) goes in the
  // SVG's head.
  VectorWriter(Output &output, const StillOptions &options,
               const std::string &description);
  ~VectorWriter();
  VectorWriter(const VectorWriter &) = delete;
  VectorWriter &operator=(const VectorWriter &) = delete;

  // The output could not be opened, or a write has failed.
  bool failed() const;
  // Told each tick's number, from 1, before its chord pass.
  void beforeTick(long tick);
  // Ends the file and puts it in its place; returns an error, or empty.
  std::string finish();

private:
  Output &output_;
  std::FILE *file_ = nullptr;
  std::string error_;
  SvgSetup setup_;
  std::optional<TextOut> text_;
  std::optional<SvgPicture> picture_;
  std::optional<PenPlot> plot_;
};
