/*
 * Streams an 8-bit greyscale picture through libpng into a stdio file, a row at a time. encodePng
 * hands its buffer to encodePngRows as a row function, so both take the same path. A failed write
 * or a missing row leaves its errno in the Sink; png_error then jumps back to the setjmp, where
 * libpng's structs are freed and that errno is returned.
 */
#include "still/formats/png.h"

#include <png.h>

#include <cerrno>

namespace {
// Where libpng's bytes go, and why the first write that failed did.
struct Sink {
  std::FILE *file;
  int writeError = 0;
};

void writeData(png_structp png, png_bytep data, png_size_t size) {
  auto *sink = static_cast<Sink *>(png_get_io_ptr(png));
  if (std::fwrite(data, 1, size, sink->file) != size) {
    sink->writeError = errno ? errno : EIO;
    png_error(png, "write failed");
  }
}
// Must be given though empty: with a null flush function libpng falls back to its own, which would
// take the Sink for a FILE.
void flushData(png_structp) {}

// The tool reports a failed write itself, in one line.
[[noreturn]] void onPngError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}
void onPngWarning(png_structp, png_const_charp) {}
} // namespace

int encodePng(std::FILE *file, int width, int height,
              const std::vector<std::uint8_t> &grey, const PngFacts &facts) {
  return encodePngRows(
      file, width, height,
      [&](int y) { return &grey[std::size_t(y) * std::size_t(width)]; }, facts);
}

int encodePngRows(std::FILE *file, int width, int height,
                  const std::function<const std::uint8_t *(int y)> &row,
                  const PngFacts &facts) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr,
                                            onPngError, onPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // One test covers both structs, since info stays null when png is.
  if (!info) {
    png_destroy_write_struct(&png, &info);
    return ENOMEM;
  }
  Sink sink{file};
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    // With no errno recorded the failure was libpng's own, reported as ENOMEM.
    return sink.writeError ? sink.writeError : ENOMEM;
  }
  png_set_write_fn(png, &sink, writeData, flushData);
  // libpng's own default refuses a side past a million pixels; the format
  // holds 2^31 - 1.
  png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_GRAY,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_text> text(facts.text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    text[i].compression = PNG_TEXT_COMPRESSION_NONE;
    text[i].key = const_cast<char *>(facts.text[i].first.c_str());
    text[i].text = const_cast<char *>(facts.text[i].second.c_str());
  }
  if (!text.empty())
    png_set_text(png, info, text.data(), int(text.size()));
  if (facts.dpi > 0) {
    // PNG counts pixels a metre: 300 dpi gives 300 / 0.0254 + 0.5 = 11811.5, cut to 11811.
    const auto perMetre = png_uint_32(facts.dpi / 0.0254 + 0.5);
    png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
  }
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t *bytes = row(y);
    if (!bytes) {
      // Kept as if a write had failed, so the setjmp branch returns the row's errno.
      sink.writeError = errno ? errno : ENOMEM;
      png_error(png, "no row");
    }
    png_write_row(png, bytes);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return 0;
}
