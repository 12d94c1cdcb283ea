// One output of a run of the still tool: the picture (a PNG, an SVG, a
// plot) or the film. The run tells every sink each tick as it plays, then
// finishes them in the order they were made and reports what failed.
#pragma once

#include <string>

class Field;

class Sink {
public:
  virtual ~Sink() = default;

  // The output could not be opened or started, or has failed since.
  virtual bool failed() const = 0;
  // Told each tick's number, from 1, and the field it is drawn from, before
  // its chord pass.
  virtual void beforeTick(long, const Field &) {}
  // Told the number of ticks done after each.
  virtual void afterTick(long) {}
  // Ends the output and puts it in its place; returns an error line, or
  // empty. Called once.
  virtual std::string finish() = 0;
};
