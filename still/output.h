// Where the picture goes, checked before the render starts.
//
// "-" (standard output), /dev/stdout and /dev/fd/N are the descriptors they
// name. A regular file (or a name not there yet) is replaced whole or not at
// all: the PNG is written to a temporary file beside it and renamed over it, so
// a symbolic link there is replaced, never followed. A character device, a FIFO
// or a socket (or a link to one of these) is written into as a stream and never
// replaced.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Called at start, before any thread exists: the signals that can end the
// tool remove its temporary file first. Also blocks the asynchronous ones in
// the calling thread, so threads started later leave them to it.
void guardTemporaryFiles();
// Lets the calling thread take those signals again.
void takeSignals();

class Output {
public:
  // Why `path` cannot take the picture, or empty; no file is created.
  std::string prepare(const std::string &path);
  // Writes the PNG; returns an error, or empty. On failure a replaced file
  // is left as it was.
  std::string write(int width, int height,
                    const std::vector<std::uint8_t> &rgb);

private:
  std::string path_;
  int stream_ = -1; // the descriptor written into, when not replacing
  bool owned_ = false;
};
