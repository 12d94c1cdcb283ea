// A film of the canvas growing: H.264 in fragmented MP4 (plays in browsers
// and ordinary players, and needs no seeking, so it streams into a pipe as
// well as a file), through FFmpeg's libraries.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

constexpr int filmFramesPerSecond = 30;

class Film {
public:
  // A width x height film written to `file`; on failure, error() says why.
  // Both sides must be even.
  Film(std::FILE *file, int width, int height);
  ~Film();
  Film(const Film &) = delete;
  Film &operator=(const Film &) = delete;

  bool ok() const { return error_.empty(); }
  const std::string &error() const { return error_; }
  // The failure was a write, with errno saying why (a full disk, say),
  // rather than something of FFmpeg's.
  bool failedWrite() const { return failedWrite_; }

  // One frame from grey rows, bottom row first (as GL reads them).
  bool addFrame(const std::uint8_t *greyBottomUp);
  // Flushes the encoder and ends the file; false on failure.
  bool finish();
  long frames() const { return frames_; }

private:
  bool send(bool last);

  struct Codec;
  std::unique_ptr<Codec> codec_;
  std::string error_;
  int width_;
  int height_;
  long frames_ = 0;
  bool failedWrite_ = false;
};
