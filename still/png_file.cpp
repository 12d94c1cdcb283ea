/*
 * Encodes RGB pixels held in memory as a PNG through libpng, whose error callback jumps back into
 * encodePng, so a libpng error ends in a false return instead of ending the process.
 */
#include "still/png_file.h"

#include <png.h>

#include <cerrno>

namespace {
// The tool reports a failed write itself, in one line.
[[noreturn]] void onPngError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}
void onPngWarning(png_structp, png_const_charp) {}
} // namespace

bool encodePng(std::FILE *file, int width, int height,
               const std::vector<std::uint8_t> &rgb) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr,
                                            onPngError, onPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, &info);
    errno = ENOMEM;
    return false;
  }
  // A libpng error in the calls below lands here; errno is saved first because destroying the
  // write struct may change it.
  if (setjmp(png_jmpbuf(png))) {
    const int why = errno;
    png_destroy_write_struct(&png, &info);
    errno = why;
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Rows are packed without padding: at width 4, row 2 starts at byte 2 * 4 * 3 = 24.
  for (int y = 0; y < height; ++y)
    png_write_row(png, &rgb[std::size_t(y) * width * 3]);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}
