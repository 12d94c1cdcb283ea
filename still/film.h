// A film of the canvas growing, through FFmpeg's libraries, in one of the
// formats of still/film_format.h. MP4 is H.264, fragmented: it plays in
// browsers and ordinary players and needs no seeking, so it streams into a
// pipe as well as a file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "still/encoder_thread.h"
#include "still/film_format.h"

class Framebuffer;
class Output;

constexpr int filmFramesPerSecond = 30;

class Film {
public:
  // A width x height film written to `file`; on failure, error() says why.
  // Both sides must be even for the video formats.
  Film(std::FILE *file, int width, int height, const FilmFormat &format);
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
  // Flushes the encoder and ends the file; false on failure.
  bool finish();

  struct Codec; // FFmpeg's side, known only to film.cpp

private:
  bool send(bool last);

  std::unique_ptr<Codec> codec_;
  std::string error_;
  int width_;
  int height_;
  long frames_ = 0;
};

// The film of one render: a frame of the canvas every few ticks, into its
// output, encoded on a thread of its own while the render goes on. A
// failure stops the film, and finish() reports it.
class FilmWriter {
public:
  // Opens `output` and starts a width x height film there.
  FilmWriter(Output &output, const Framebuffer &framebuffer, int width,
             int height, long frameEvery, const FilmFormat &format);
  ~FilmWriter();
  FilmWriter(const FilmWriter &) = delete;
  FilmWriter &operator=(const FilmWriter &) = delete;

  // The film could not start or has failed since.
  bool failed() const;
  // Told each tick done; adds a frame on every frameEvery-th.
  void afterTick(long done);
  // Ends the film and puts it in its place; returns an error, or empty.
  std::string finish();

private:
  Output &output_;
  const Framebuffer &framebuffer_;
  long every_;
  std::FILE *file_ = nullptr;
  std::optional<Film> film_;
  std::optional<EncoderThread> encoder_; // once the film has started
  std::string error_;                    // why the output could not be opened
};
