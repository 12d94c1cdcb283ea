// Where the picture goes, checked before the render starts.
//
// "-" (standard output), /dev/stdout and /dev/fd/N are the descriptors they
// name. A regular file (or a name not there yet) is replaced whole or not at
// all: the PNG is written to a temporary file beside it and renamed over it, so
// a symbolic link there is replaced, never followed. A character device, a FIFO
// or a socket (or a link to one of these) is written into as a stream and never
// replaced.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

// Called at start, before any thread exists: the signals that can end the
// tool remove its temporary file first. Also blocks the asynchronous ones in
// the calling thread, so threads started later leave them to it.
void guardTemporaryFiles();
// Lets the calling thread take those signals again.
void takeSignals();

class Output {
public:
  // Why `path` cannot take `kind` ("a PNG", "a film"), or empty. A stream
  // it names is opened now (a FIFO waits here for its reader, a socket is
  // connected); a file to be replaced is left alone, and only a probe file
  // is made and removed beside it.
  std::string prepare(const std::string &path, const std::string &kind);

  // Where the bytes go: the stream, or a temporary file beside the path;
  // null, with `error` set, on failure.
  std::FILE *open(std::string &error);
  // Closes what open() gave: written whole (`why` 0) it is put in its
  // place; one that was not is removed, `why` (an errno) saying why.
  // Returns an error, or empty. On failure a replaced file is left as it
  // was.
  std::string close(std::FILE *file, int why);

  // open(), `encode` (0, or the errno of its failed write), close().
  std::string write(const std::function<int(std::FILE *)> &encode);

private:
  std::string path_;
  int stream_ = -1; // the descriptor written into, when not replacing
  bool owned_ = false;
  bool replacing_ = false;
  int slot_ = 0;
};
