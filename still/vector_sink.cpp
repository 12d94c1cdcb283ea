/*
 * Streams the picture's lines out tick by tick, or gathers a plot's pairs and writes them in
 * finish(), which also closes the file opened at construction.
 */
#include "still/vector_sink.h"

#include <cerrno>

#include "field/field.h"
#include "still/destination.h"

VectorSink::VectorSink(Destination &destination, const SvgSetup &setup,
                       const VectorLines &lines)
    : destination_(destination), setup_(setup), mergePairs_(lines.mergePairs) {
  file_ = destination.open(error_);
  if (!file_)
    return;
  text_.emplace(file_, lines.gzipped);
  if (lines.plotEvery)
    plot_.emplace(lines.plotEvery, lines.paper);
  else
    picture_.emplace(*text_, setup_, lines.mergePairs);
}

VectorSink::~VectorSink() {
  // A file still open here means finish() never ran, so it is closed as failed.
  if (file_)
    destination_.close(file_, EIO);
}

// Without a file text_ stays empty, so file_ has to be tested first.
bool VectorSink::failed() const { return !file_ || text_->error(); }

void VectorSink::beforeTick(long tick, const Field &field) {
  if (plot_) {
    if (plot_->takes(tick)) {
      pairs_.clear();
      field.crossingPairs(pairs_);
      plot_->addTick(pairs_);
    }
  } else if (!text_->error()) {
    if (mergePairs_) {
      pairs_.clear();
      field.crossingPairs(pairs_);
      picture_->addPairs(pairs_);
    } else {
      lines_.clear();
      field.chordsOfPass(lines_);
      picture_->addLines(lines_);
    }
  }
}

std::string VectorSink::finish() {
  if (!file_)
    return error_;
  const int why = plot_ ? plot_->write(*text_, setup_) : picture_->finish();
  std::FILE *file = file_;
  // Cleared before the close, so the destructor cannot close it again.
  file_ = nullptr;
  return destination_.close(file, why);
}
