// Measures how a large render compares with a small one: the mean grey of
// each, and the mean difference once the large one is shrunk to the small
// one's size by averaging blocks of pixels. Writes the shrunk picture, so
// the two can be seen side by side.
//   picture_measure SMALL.png LARGE.png SHRUNK.png
#include <png.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "tests/picture.h"

int main(int argc, char **argv) {
  const auto small = argc == 4 ? readPng(argv[1]) : std::nullopt;
  const auto large = argc == 4 ? readPng(argv[2]) : std::nullopt;
  if (!small || !large || small->width == 0 || large->width % small->width ||
      large->width / small->width * small->height != large->height) {
    std::fprintf(stderr, "usage: picture_measure SMALL.png LARGE.png "
                         "SHRUNK.png (LARGE a whole multiple of SMALL)\n");
    return 2;
  }
  const int factor = large->width / small->width;
  const std::vector<double> shrunk = shrunkGreys(*large, factor);
  std::vector<png_byte> grey;
  for (double g : shrunk)
    grey.push_back(png_byte(std::lround(g)));
  png_image out{};
  out.version = PNG_IMAGE_VERSION;
  out.width = png_uint_32(small->width);
  out.height = png_uint_32(small->height);
  out.format = PNG_FORMAT_GRAY;
  if (!png_image_write_to_file(&out, argv[3], 0, grey.data(), 0, nullptr)) {
    std::fprintf(stderr, "picture_measure: cannot write %s\n", argv[3]);
    return 1;
  }
  std::printf("mean grey: small %.1f, large %.1f; shrunk %dx, %.2f grey "
              "levels from the small one on average\n",
              small->meanGrey(), large->meanGrey(), factor,
              meanGreyDifference(shrunk, *small));
  return 0;
}
