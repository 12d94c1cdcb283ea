/*
 * Opens the output and sends each tick to a plot or a picture, whichever the options chose, until
 * finish() writes the end and closes the file.
 */
#include "still/vector_output.h"

#include <cerrno>

#include "still/output.h"

VectorWriter::VectorWriter(Output &output, const StillOptions &options,
                           const std::string &description)
    : output_(output) {
  file_ = output.open(error_);
  if (!file_)
    return;
  text_.emplace(file_, options.gzipped());
  setup_.width = options.width;
  setup_.height = options.height;
  setup_.lineWidth = options.lineWidth();
  setup_.dpi = options.dpi;
  setup_.description = description;
  if (options.plot)
    plot_.emplace(options.plotEvery);
  else
    picture_.emplace(*text_, setup_, options.mergePairs);
}

VectorWriter::~VectorWriter() {
  if (file_)
    output_.close(file_, EIO);
}

// text_ is empty when the open failed, so file_ is tested first.
bool VectorWriter::failed() const { return !file_ || text_->error(); }

void VectorWriter::beforeTick(long tick) {
  if (plot_)
    plot_->addTick(tick);
  else if (!text_->error())
    picture_->addTick();
}

std::string VectorWriter::finish() {
  if (!file_)
    return error_;
  const int why = plot_ ? plot_->write(*text_, setup_) : picture_->finish();
  std::FILE *file = file_;
  // Cleared first, so the destructor does not close the file again with EIO.
  file_ = nullptr;
  return output_.close(file, why);
}
