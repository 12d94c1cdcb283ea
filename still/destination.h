// Where an output of the tool goes (the picture, the film), checked before
// the render starts.
//
// "-" (standard output), /dev/stdout and /dev/fd/N are the descriptors they
// name. A regular file (or a name not there yet) is replaced whole or not at
// all: the PNG is written to a temporary file beside it and renamed over it, so
// a symbolic link there is replaced, never followed. The folder is opened when
// the output is checked and the temporary file is made, renamed and removed
// through it: a folder renamed meanwhile gets the file under its new name. A
// character device, a FIFO or a socket (or a link to one of these) is written
// into as a stream and never replaced.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

// Whether two outputs of one run are one file or stream: the same device and
// inode, or the same name in the same folder (however the folder is spelt).
bool sameDestination(const std::string &a, const std::string &b);

class Destination {
public:
  Destination() = default;
  ~Destination();
  Destination(const Destination &) = delete;
  Destination &operator=(const Destination &) = delete;

  // Why `path` cannot take `kind` ("a PNG", "a film"), or empty. A stream
  // it names is opened now (a FIFO waits here for its reader, a socket is
  // connected); a file to be replaced is left alone, and only a probe file
  // is made and removed beside it.
  std::string prepare(const std::string &path, const std::string &kind);

  // The bytes free to this user on the file system of a file to be
  // replaced (its temporary file is written there whole before the old one
  // goes); nothing for a stream, or where the file system does not say.
  std::optional<std::uint64_t> freeBytes() const;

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
  int folder_ = -1;  // the folder of a file to be replaced
  std::string name_; // its name there
  int stream_ = -1;  // the descriptor written into, when not replacing
  bool owned_ = false;
  bool replacing_ = false;
  int slot_ = 0;
};
