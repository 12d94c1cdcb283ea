/*
 * Carries one SVG from open to close: beforeTick() feeds the lines and finish(), or else the
 * destructor, closes the file.
 */
#include "still/vector_sink.h"

#include <cerrno>

#include "still/destination.h"

VectorSink::VectorSink(Destination &destination, const SvgSetup &setup,
                       const VectorLines &lines)
    : destination_(destination), setup_(setup) {
  file_ = destination.open(error_);
  if (!file_)
    return;
  text_.emplace(file_, lines.gzipped);
  // Exactly one of plot_ and picture_ is set here, which beforeTick() and finish() rely on.
  if (lines.plotEvery)
    plot_.emplace(lines.plotEvery, lines.paper);
  else
    picture_.emplace(*text_, setup_, lines.mergePairs);
}

VectorSink::~VectorSink() {
  // A file still open here was never finished, so it closes with an error.
  if (file_)
    destination_.close(file_, EIO);
}

bool VectorSink::failed() const { return !file_ || text_->error(); }

void VectorSink::beforeTick(long tick) {
  if (plot_)
    plot_->addTick(tick);
  else if (!text_->error())
    picture_->addTick();
}

std::string VectorSink::finish() {
  if (!file_)
    return error_;
  const int why = plot_ ? plot_->write(*text_, setup_) : picture_->finish();
  std::FILE *file = file_;
  file_ = nullptr;
  return destination_.close(file, why);
}
