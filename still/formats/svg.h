// The picture as vector lines: an SVG of the chords, each with its grey and
// the pass's opacity over a white field, which a browser or a converter
// draws at any size. Also the text stream it goes through, plain or gzipped.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>
#include <zlib.h>

#include "field/circle.h"

// Text into a stdio stream, gzipped on the way when asked (an .svgz).
class TextOut {
public:
  TextOut(std::FILE *file, bool gzip);
  ~TextOut();
  TextOut(const TextOut &) = delete;
  TextOut &operator=(const TextOut &) = delete;

  void write(std::string_view text);
  // Ends the gzip stream; returns 0, or the errno of the write that failed.
  int finish();
  int error() const { return error_; }

private:
  void deflateOut(int flush);

  std::FILE *file_;
  bool gzip_;
  z_stream zip_{};
  std::string pending_;
  int error_ = 0;
};

// What the SVG's head says: its size on screen or paper, the line width,
// and how it was made.
struct SvgSetup {
  int width = 1024, height = 768; // pixels of the PNG of the same options
  float lineWidth = 1.0f;         // in those pixels
  int dpi = 0;                    // for a size in millimetres; 0 for pixels
  std::string description;        // the command that makes it again
};

// One pixel of the PNG of the same options, in field units.
double strokeWidth(const SvgSetup &setup);
// The head of an SVG over the field: y upward as the field has it, stroked
// lines of no fill, `group` attributes on the one group of lines, and a
// white field under them when `white` (a plotter's paper is its own).
std::string svgHead(const SvgSetup &setup, const std::string &group,
                    bool white = true);
// The head of an SVG of a sheet `width` by `height` millimetres, a unit of
// its viewBox a millimetre and y downward, for a plotter: no background,
// `group` attributes on the one group of lines.
std::string svgSheetHead(double width, double height,
                         const std::string &description,
                         const std::string &group);
std::string svgTail();
// A number for an SVG: two decimals at most (a hundredth of a pixel of the
// field at 1024 x 768, or of a millimetre on paper).
void appendNumber(std::string &out, double value);
// ` d="M x1 y1 x2 y2"/>` and a new line: a path's segment and its end, y
// turned over, since SVG's y grows downwards and the field's upwards.
void appendSegment(std::string &out, float x1, float y1, float x2, float y2);
// The grey GL draws a chord in: its colour clamped, as an 8-bit level.
int greyLevel(float grey);

class SvgPicture {
public:
  // `mergePairs`: a tick's chord of a with b and of b with a as one line
  // with the opacity of the two over each other, given by addPairs; else
  // each line as the pass draws it, given by addLines.
  SvgPicture(TextOut &out, const SvgSetup &setup, bool mergePairs);

  // A tick's lines, in its chord pass's order.
  void addLines(const std::vector<ChordLine> &lines);
  // A tick's crossing pairs, each with both its lines.
  void addPairs(const std::vector<PairLines> &pairs);
  // The end of the file; returns 0, or the errno of a failed write.
  int finish();

private:
  // One line into the buffer, of `opacity` or the pass's own.
  void addLine(const ChordLine &chord, const char *opacity);

  TextOut &out_;
  double pixelsX_, pixelsY_; // pixels of the PNG a field unit
  double stroke_;            // one line's width, in field units
  std::string buffer_;
};
