// A film of the canvas growing, through FFmpeg's libraries, in one of the
// formats of still/formats/film_format.h. MP4 is H.264, fragmented: it plays in
// browsers and ordinary players and needs no seeking, so it streams into a
// pipe as well as a file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "still/formats/film_format.h"

constexpr int filmFramesPerSecond = 30;
// The encoders' own threads, fixed: x264 and libvpx give the same bytes for
// the same thread count, while their default follows the machine's cores.
constexpr int filmEncoderThreads = 4;

class Film {
public:
  // A width x height film of `frames` frames written to `file`, its encoder
  // on `threads` threads; on failure, error() says why, `memoryNote` after
  // what memory may have caused. Both sides must be even for the video
  // formats.
  Film(std::FILE *file, int width, int height, const FilmFormat &format,
       long frames, int threads = filmEncoderThreads,
       const std::string &memoryNote = {});
  ~Film();
  Film(const Film &) = delete;
  Film &operator=(const Film &) = delete;

  bool ok() const { return error_.empty(); }
  const std::string &error() const { return error_; }
  // The errno of a write that failed (a full disk, say), or 0: a failure
  // that was not FFmpeg's own.
  int writeError() const;

  // One frame from grey rows, bottom row first (as GL reads them); false,
  // with error() or writeError() set, on failure.
  bool addFrame(const std::uint8_t *greyBottomUp);
  // Flushes the encoder and ends the file; false, with error() or
  // writeError() set, on failure.
  bool finish();

  struct Codec; // FFmpeg's side, known only to film.cpp

private:
  bool send(bool last);

  std::unique_ptr<Codec> codec_;
  std::string error_;
  std::string memoryNote_;
  int width_;
  int height_;
  long frames_ = 0;
};
