/*
 * Turns chords into SVG path text and passes it, plain or gzipped, to a stdio stream. SvgPicture
 * writes the head when it is built, gathers each tick's paths in a buffer handed on in one piece,
 * and writes the closing tags in its finish, which must come last. Colour, width and opacity
 * appear on a path only where they differ from the group's defaults in the head or have none
 * there. The first error stays in TextOut, turns later writes into no-ops and comes back from
 * finish, so callers can check once at the end.
 */
#include "still/formats/svg.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "field/circle.h"

TextOut::TextOut(std::FILE *file, bool gzip) : file_(file), gzip_(gzip) {
  // 15 + 16: a gzip wrapper, with no name and no time, so the same
  // picture gives the same bytes.
  if (gzip_ && deflateInit2(&zip_, 9, Z_DEFLATED, 15 + 16, 9,
                            Z_DEFAULT_STRATEGY) != Z_OK)
    error_ = ENOMEM;
}

TextOut::~TextOut() {
  if (gzip_)
    deflateEnd(&zip_);
}

void TextOut::write(std::string_view text) {
  if (error_)
    return;
  if (!gzip_) {
    // A short write counts as failure even when errno is 0: EIO stands in, since an error_ of 0
    // means success.
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size())
      error_ = errno ? errno : EIO;
    return;
  }
  // Small pieces gather until 65536 bytes are pending, so deflate is not called for each one;
  // finish compresses the remainder.
  pending_.append(text);
  if (pending_.size() >= (1 << 16))
    deflateOut(Z_NO_FLUSH);
}

void TextOut::deflateOut(int flush) {
  unsigned char chunk[1 << 16];
  zip_.next_in = reinterpret_cast<Bytef *>(pending_.data());
  zip_.avail_in = uInt(pending_.size());
  do {
    zip_.next_out = chunk;
    zip_.avail_out = sizeof chunk;
    // Only Z_STREAM_ERROR is fatal. When the output exactly fills the chunk, the loop runs once
    // more and deflate may answer Z_BUF_ERROR, having nothing left to do; that round writes 0
    // bytes and ends the loop.
    if (deflate(&zip_, flush) == Z_STREAM_ERROR) {
      error_ = EIO;
      return;
    }
    const std::size_t made = sizeof chunk - zip_.avail_out;
    if (std::fwrite(chunk, 1, made, file_) != made) {
      error_ = errno ? errno : EIO;
      return;
    }
  } while (zip_.avail_out == 0);
  // Output space left over means zlib has taken all the input; before that, next_in still points
  // into pending_, so it must not change.
  pending_.clear();
}

int TextOut::finish() {
  // Z_FINISH is needed even with nothing pending, as it emits the last block and the gzip trailer.
  // No text may follow it.
  if (gzip_ && !error_)
    deflateOut(Z_FINISH);
  // Buffered bytes may fail only here, on a full disk for instance. The stream is flushed but left
  // open for its owner.
  if (!error_ && std::fflush(file_) != 0)
    error_ = errno ? errno : EIO;
  return error_;
}

void appendNumber(std::string &out, double value) {
  char text[32];
  int n = std::snprintf(text, sizeof text, "%.2f", value);
  // Two decimals are always printed, so the stripping stops at the point: 12.50 gives 12.5, and
  // 100.00 gives 100, its own zeros kept. A value such as -0.001 shrinks to "-0" and then loses
  // its sign.
  while (n > 0 && text[n - 1] == '0')
    --n;
  if (n > 0 && text[n - 1] == '.')
    --n;
  if (n == 2 && text[0] == '-' && text[1] == '0')
    n = 1, text[0] = '0'; // no "-0"
  out.append(text, std::size_t(n));
}

void appendSegment(std::string &out, float x1, float y1, float x2, float y2) {
  out += " d=\"M";
  appendNumber(out, x1);
  out += ' ';
  appendNumber(out, -y1);
  out += ' ';
  appendNumber(out, x2);
  out += ' ';
  appendNumber(out, -y2);
  out += "\"/>\n";
}

namespace {
std::string length(int pixels, int dpi) {
  if (!dpi)
    return std::to_string(pixels);
  char text[32];
  // At 300 dpi, 1024 pixels give 1024 * 25.4 / 300, written as 86.70mm.
  std::snprintf(text, sizeof text, "%.2fmm", pixels * 25.4 / dpi);
  return text;
}

// Quotes pass unchanged, so the result suits element content such as desc, not an attribute value.
std::string escaped(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

// Two of the pass's lines (opacity 0.05) over each other.
const char *const pairOpacity = "0.0975"; // 1 - (1 - 0.05)^2

} // namespace

int greyLevel(float grey) {
  // Clamping first keeps the level within 0 to 255, which addLine's two hex digits rely on; 0.5
  // gives 127.5, rounded up to 128.
  return int(std::lround(std::clamp(grey, 0.0f, 1.0f) * 255.0f));
}

double strokeWidth(const SvgSetup &setup) {
  // One pixel of the PNG of the same size, in field units.
  return setup.lineWidth * std::sqrt(4.0 * fieldHalfWidth * fieldHalfHeight /
                                     (double(setup.width) * setup.height));
}

std::string svgHead(const SvgSetup &setup, const std::string &group,
                    bool white) {
  const double stroke = strokeWidth(setup);
  char strokeText[32];
  std::snprintf(strokeText, sizeof strokeText, "%.4g", stroke);
  const std::string w = std::to_string(int(2 * fieldHalfWidth));
  const std::string h = std::to_string(int(2 * fieldHalfHeight));
  const std::string left = std::to_string(int(-fieldHalfWidth));
  // The top is the negative half height because appendSegment negates y, putting the field's upper
  // edge at the smallest SVG y.
  const std::string top = std::to_string(int(-fieldHalfHeight));
  // The field stretched over the picture as GL stretches it.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" +
         length(setup.width, setup.dpi) + "\" height=\"" +
         length(setup.height, setup.dpi) + "\" viewBox=\"" + left + " " + top +
         " " + w + " " + h +
         "\" preserveAspectRatio=\"none\">\n<title>Orbelane</title>\n<desc>" +
         escaped(setup.description) + "</desc>\n" +
         (white ? "<rect x=\"" + left + "\" y=\"" + top + "\" width=\"" + w +
                      "\" height=\"" + h + "\" fill=\"#fff\"/>\n"
                : std::string()) +
         "<g fill=\"none\" stroke-width=\"" + strokeText +
         "\" stroke-linecap=\"butt\"" + group + ">\n";
}

std::string svgSheetHead(double width, double height,
                         const std::string &description,
                         const std::string &group) {
  std::string w, h;
  appendNumber(w, width);
  appendNumber(h, height);
  // Size and viewBox share the same rounded text, so one unit stays exactly one millimetre.
  // `group` must bring its own leading space.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" +
         w + "mm\" height=\"" + h + "mm\" viewBox=\"0 0 " + w + " " + h +
         "\">\n<title>Orbelane</title>\n<desc>" + escaped(description) +
         "</desc>\n<g fill=\"none\"" + group + ">\n";
}

std::string svgTail() { return "</g>\n</svg>\n"; }

SvgPicture::SvgPicture(TextOut &out, const SvgSetup &setup, bool mergePairs)
    : out_(out), pixelsX_(setup.width / (2.0 * fieldHalfWidth)),
      pixelsY_(setup.height / (2.0 * fieldHalfHeight)),
      stroke_(strokeWidth(setup)) {
  char opacity[32];
  std::snprintf(opacity, sizeof opacity, " stroke-opacity=\"%s\"",
                mergePairs ? pairOpacity : "0.05");
  out_.write(svgHead(setup, opacity));
}

void SvgPicture::addLine(const ChordLine &chord, const char *opacity) {
  char colour[8];
  std::snprintf(colour, sizeof colour, "%02x", greyLevel(chord.grey));
  buffer_ += "<path stroke=\"#";
  buffer_.append(colour, 2).append(colour, 2).append(colour, 2);
  buffer_ += '"';
  if (opacity)
    buffer_ += " stroke-opacity=\"" + std::string(opacity) + '"';
  // GL's aliased line covers one pixel a step along its longer axis, so a
  // slanted line is thinner across than a straight one, down to 1/sqrt(2)
  // at 45 degrees; the SVG line is as thin, for the same ink.
  const double dx = std::fabs(chord.x2 - chord.x1) * pixelsX_;
  const double dy = std::fabs(chord.y2 - chord.y1) * pixelsY_;
  // A chord of no length has no direction and would divide by zero, so it keeps the group's width.
  if (const double length = std::hypot(dx, dy); length > 0) {
    const double across = std::max(dx, dy) / length;
    // A chord spanning 3 by 4 pixels has length 5 and is drawn at 4/5 of the width. Within about
    // 5.7 degrees of an axis the thinning is under half a percent, and the attribute is left out
    // to save bytes.
    if (across < 0.995) {
      char width[32];
      std::snprintf(width, sizeof width, " stroke-width=\"%.2f\"",
                    stroke_ * across);
      buffer_ += width;
    }
  }
  appendSegment(buffer_, chord.x1, chord.y1, chord.x2, chord.y2);
}

void SvgPicture::addLines(const std::vector<ChordLine> &lines) {
  buffer_.clear();
  for (const ChordLine &chord : lines)
    addLine(chord, nullptr);
  out_.write(buffer_);
}

// With both lines present, only ab is drawn and its grey stands for both, at the group's 0.0975; a
// lone line states 0.05 itself. Each pair must hold at least one line.
void SvgPicture::addPairs(const std::vector<PairLines> &pairs) {
  buffer_.clear();
  // A pair's two lines as one, of their combined opacity.
  for (const PairLines &pair : pairs)
    if (pair.ab && pair.ba)
      addLine(*pair.ab, nullptr);
    else
      addLine(pair.ab ? *pair.ab : *pair.ba, "0.05");
  out_.write(buffer_);
}

int SvgPicture::finish() {
  out_.write(svgTail());
  return out_.finish();
}
