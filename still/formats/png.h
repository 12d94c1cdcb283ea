// The picture encoded as an 8-bit greyscale PNG stream: every pixel of the
// drawing is a grey, so one byte a pixel holds it exactly.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// What the file records of how the picture was made, as text chunks, and
// its physical size for print (dots per inch, 0 for none).
struct PngFacts {
  std::vector<std::pair<std::string, std::string>> text;
  int dpi = 0;
};

// Writes grey rows (top first) to `file` as a PNG. Returns 0, or the errno
// of the write that failed; libpng itself prints nothing.
int encodePng(std::FILE *file, int width, int height,
              const std::vector<std::uint8_t> &grey, const PngFacts &facts);

// The same with each row asked for in turn, top first, so a picture larger
// than memory streams through: `row(y)` returns row y's width bytes, or
// null (with errno set) when it cannot be made.
int encodePngRows(std::FILE *file, int width, int height,
                  const std::function<const std::uint8_t *(int y)> &row,
                  const PngFacts &facts);
