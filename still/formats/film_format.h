// The kinds of film the still tool writes, and which one a file name asks
// for: the name's extension, as every video tool reads it.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct FilmFormat {
  std::string name;                    // for --film-format, and in messages
  std::vector<std::string> extensions; // with the dot; the first is usual
  const char *muxer;                   // FFmpeg's name of the container
  const char *encoder;                 // FFmpeg's name of the encoder
  bool video; // a YUV video codec (needs an even size, carries colour tags)
};

// Every format, MP4 first (what a stream gets when nothing names one).
const std::vector<FilmFormat> &filmFormats();

const FilmFormat *filmFormatNamed(const std::string &name);
// The format of the file name's extension (compared in any case), if any.
const FilmFormat *filmFormatOfName(const std::string &path);

// ".mp4, .m4v, .webm, ..." for messages.
std::string filmExtensionList();
// "mp4, webm, ..." for messages.
std::string filmFormatList();

// Which format a film written to `path` takes, with --film-format `named`
// (empty when not given); or, when none fits, an error message.
struct FilmFormatChoice {
  const FilmFormat *format = nullptr;
  std::string error;
};
FilmFormatChoice chooseFilmFormat(const std::string &path,
                                  const std::string &named);
