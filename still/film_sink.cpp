#include "still/film_sink.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <system_error>

#include "gl/framebuffer.h"
#include "gl/memory_limit.h"
#include "still/destination.h"

namespace {
// The encoder, measured as the canvas's base in gl/memory_limit.cpp, takes
// about 400 MB more with 22 threads at 1024x768: x264's frame threads each
// hold frames of their own.
constexpr long megabyte = 1024L * 1024;
constexpr long filmBase = 1024 * megabyte;
constexpr long perFilmThread = 96 * megabyte;

int filmThreadsForMemoryLimit(int wanted) {
  const long limit = memoryLimitBytes();
  if (limit < 0)
    return wanted;
  return int(std::clamp((limit - filmBase) / perFilmThread, 1L, long(wanted)));
}
} // namespace

FilmSink::FilmSink(Destination &destination, const Framebuffer &framebuffer,
                   long ticks, long frameEvery, const FilmFormat &format)
    : destination_(destination), framebuffer_(framebuffer), every_(frameEvery) {
  file_ = destination.open(error_);
  if (!file_)
    return;
  const int width = framebuffer.width(), height = framebuffer.height();
  // Under a memory limit that cannot hold them, fewer encoder threads:
  // other bytes, but a film.
  film_.emplace(file_, width, height, format, ticks / frameEvery,
                filmThreadsForMemoryLimit(filmEncoderThreads),
                memoryLimitNote());
  if (!film_->ok())
    return;
  try {
    encoder_.emplace(std::size_t(width) * height,
                     [this](const std::uint8_t *rows) {
                       return film_->addFrame(rows) && !film_->writeError();
                     });
  } catch (const std::bad_alloc &) {
    error_ = "out of memory for the film's frames" + memoryLimitNote();
  } catch (const std::system_error &e) {
    error_ = "cannot start the film's thread: " + e.code().message() +
             memoryLimitNote();
  }
}

FilmSink::~FilmSink() {
  // Never finished: the run ended before it could be, and what there was
  // is left as it was.
  if (!file_)
    return;
  encoder_.reset();
  film_.reset();
  destination_.close(file_, EIO);
}

bool FilmSink::failed() const {
  // The film itself is the encoder's while it runs: only its word is read.
  return !encoder_ || encoder_->failed();
}

void FilmSink::afterTick(long done) {
  if (failed() || done % every_ != 0)
    return;
  framebuffer_.readGreyBottomUp(encoder_->freeBuffer());
  encoder_->submit();
}

std::string FilmSink::finish() {
  if (!file_)
    return error_;
  if (!error_.empty()) { // no encoder thread
    film_.reset();
    destination_.close(file_, EIO);
    file_ = nullptr;
    return error_;
  }
  const bool encoded = encoder_ && encoder_->finish();
  encoder_.reset();
  const bool whole = encoded && !film_->writeError() && film_->finish();
  const int writeError = film_->writeError();
  // FFmpeg's own failure is named; a failed write is the output's, with why.
  const std::string ownError = film_->ok() ? "" : film_->error();
  film_.reset();
  const std::string closed = destination_.close(file_, whole        ? 0
                                                       : writeError ? writeError
                                                                    : EIO);
  file_ = nullptr;
  return ownError.empty() || writeError ? closed : ownError;
}
