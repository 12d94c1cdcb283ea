/*
 * Brings raw RGB bytes and PNG files into one form, a vector of packed pixels, and measures or
 * compares pictures in that form. A PNG passes from readPngFile through readInto, where libpng
 * converts it to 8-bit RGB, to Picture::fromRgb; readPng keeps just the pixels of the result.
 * Reading failures come back as an empty optional. The grey measures look at the green channel
 * alone, and the averages and shares give 0 when there is nothing to divide by.
 */
#include "tests/picture.h"

#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>

// Bytes 0x12, 0x34, 0x56 become 0x123456. The pixel count follows from the bytes, not from width
// and height, so the caller must pass width * height * 3 of them with no padding between rows.
Picture Picture::fromRgb(int width, int height,
                         const std::vector<std::uint8_t> &rgb) {
  Picture picture{width, height, {}};
  picture.pixels.reserve(rgb.size() / 3);
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
    picture.pixels.push_back(std::uint32_t(rgb[i]) << 16 |
                             std::uint32_t(rgb[i + 1]) << 8 | rgb[i + 2]);
  return picture;
}

// The match is exact, and the top byte of a pixel is zero, so `colour` must have a zero top byte
// too.
double Picture::fraction(std::uint32_t colour) const {
  long n = 0;
  for (std::uint32_t p : pixels)
    n += (p == colour);
  return pixels.empty() ? 0.0 : double(n) / double(pixels.size());
}

long Picture::coloured() const {
  long n = 0;
  for (std::uint32_t p : pixels)
    n += red(p) != green(p) || green(p) != blue(p);
  return n;
}

double Picture::meanGrey() const {
  double sum = 0;
  for (std::uint32_t p : pixels)
    sum += green(p);
  return pixels.empty() ? 0.0 : sum / double(pixels.size());
}

// The mean of 255 - green equals 255 less the mean green. Empty is tested here as well, since
// meanGrey's 0 would otherwise turn into a darkness of 255.
double Picture::darkness() const {
  return pixels.empty() ? 0.0 : 255 - meanGrey();
}

void Picture::savePpm(const std::string &path) const {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f)
    return;
  std::fprintf(f, "P6\n%d %d\n255\n", width, height);
  for (std::uint32_t p : pixels) {
    const unsigned char rgb[3] = {static_cast<unsigned char>(red(p)),
                                  static_cast<unsigned char>(green(p)),
                                  static_cast<unsigned char>(blue(p))};
    std::fwrite(rgb, 1, 3, f);
  }
  std::fclose(f);
}

// Not symmetric: the share is of a's marks. If `a` has 4 and `b` covers 3 of them, the result is
// 0.75 however many more `b` has. Pixels are paired by index, so the widths must agree for the
// pairs to be the same places.
double overlap(const Picture &a, const Picture &b) {
  long both = 0, marked = 0;
  for (std::size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i) {
    if (a.pixels[i] != white) {
      ++marked;
      both += b.pixels[i] != white;
    }
  }
  return marked ? double(both) / double(marked) : 0.0;
}

std::vector<double> shrunkGreys(const Picture &p, int factor) {
  // Columns and rows that do not fill a block are left out: a width of 10 with factor 4 gives 2
  // blocks, and columns 8 and 9 are ignored. The factor must be at least 1.
  const int w = p.width / factor, h = p.height / factor;
  std::vector<double> out(std::size_t(w) * h);
  for (int y = 0; y < h * factor; ++y)
    for (int x = 0; x < w * factor; ++x)
      out[std::size_t(y / factor) * w + x / factor] +=
          Picture::green(p.pixels[std::size_t(y) * p.width + x]) /
          double(factor * factor);
  return out;
}

// `greys` sets the length, so the picture needs at least as many pixels, laid out in the same
// rows.
double meanGreyDifference(const std::vector<double> &greys,
                          const Picture &picture) {
  double sum = 0;
  for (std::size_t i = 0; i < greys.size(); ++i)
    sum += std::fabs(greys[i] - Picture::green(picture.pixels[i]));
  return greys.empty() ? 0.0 : sum / double(greys.size());
}

namespace {
// Reads into `file`; libpng reports a fault by a long jump, so nothing here
// may own memory that a jump would leak.
bool readInto(std::FILE *in, png_structp png, png_infop info, PngFile &file,
              std::vector<png_bytep> &rows, std::vector<png_byte> &bytes) {
  // A fault in a libpng call below comes back here with a nonzero value. `file` may then be half
  // filled, and the caller discards it.
  if (setjmp(png_jmpbuf(png)))
    return false;
  png_init_io(png, in);
  png_read_info(png, info);
  file.colourType = png_get_color_type(png, info);
  file.bitDepth = png_get_bit_depth(png, info);
  png_textp text = nullptr;
  // Finds the text stored ahead of the image data; png_read_end below gets no info struct, so
  // later text is not kept. When a key repeats, the last value wins.
  const int count = png_get_text(png, info, &text, nullptr);
  for (int i = 0; i < count; ++i)
    file.text[text[i].key] = text[i].text;
  png_uint_32 x = 0, y = 0;
  if (png_get_pHYs(png, info, &x, &y, &file.unit)) {
    file.xPerMetre = x;
    file.yPerMetre = y;
  }
  // Whatever is stored, read as 8-bit RGB.
  png_set_expand(png);
  // Expanding can also turn transparency into an alpha channel, so alpha is stripped as well; it
  // is dropped, not blended.
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  // Brings `info` in line with the conversions, so that the row size read below is the converted
  // one: 30 bytes for a width of 10.
  png_read_update_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const std::size_t stride = png_get_rowbytes(png, info);
  bytes.resize(stride * height);
  rows.resize(height);
  for (png_uint_32 r = 0; r < height; ++r)
    rows[r] = bytes.data() + r * stride;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  file.picture = Picture::fromRgb(int(width), int(height), bytes);
  return true;
}
} // namespace

std::optional<PngFile> readPngFile(const std::string &path) {
  std::FILE *in = std::fopen(path.c_str(), "rb");
  if (!in)
    return std::nullopt;
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  // If either struct could not be made, `info` is null and readInto is skipped; the clean-up below
  // copes with null pointers.
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  PngFile file;
  std::vector<png_bytep> rows;
  std::vector<png_byte> bytes;
  const bool ok = info && readInto(in, png, info, file, rows, bytes);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(in);
  if (!ok)
    return std::nullopt;
  return file;
}

std::optional<Picture> readPng(const std::string &path) {
  auto file = readPngFile(path);
  if (!file)
    return std::nullopt;
  return std::move(file->picture);
}
