// Measures how a large render compares with a small one: the mean grey of
// each, and the mean difference once the large one is shrunk to the small
// one's size by averaging blocks of pixels. Writes the shrunk picture, so
// the two can be seen side by side.
//   picture_measure SMALL.png LARGE.png SHRUNK.png
#include <png.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {
struct Grey {
  unsigned width = 0, height = 0;
  std::vector<png_byte> pixels;
};

bool read(const char *path, Grey &grey) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path))
    return false;
  image.format = PNG_FORMAT_GRAY;
  grey.width = image.width;
  grey.height = image.height;
  grey.pixels.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, grey.pixels.data(), 0,
                               nullptr) != 0;
}

double mean(const Grey &grey) {
  double sum = 0;
  for (png_byte p : grey.pixels)
    sum += p;
  return sum / double(grey.pixels.size());
}
} // namespace

int main(int argc, char **argv) {
  Grey small, large;
  if (argc != 4 || !read(argv[1], small) || !read(argv[2], large) ||
      large.width % small.width ||
      large.width / small.width * small.height != large.height) {
    std::fprintf(stderr, "usage: picture_measure SMALL.png LARGE.png "
                         "SHRUNK.png (LARGE a whole multiple of SMALL)\n");
    return 2;
  }
  const unsigned factor = large.width / small.width;
  Grey shrunk{small.width, small.height,
              std::vector<png_byte>(small.pixels.size())};
  double difference = 0;
  for (unsigned y = 0; y < small.height; ++y)
    for (unsigned x = 0; x < small.width; ++x) {
      double sum = 0;
      for (unsigned dy = 0; dy < factor; ++dy)
        for (unsigned dx = 0; dx < factor; ++dx)
          sum +=
              large.pixels[(y * factor + dy) * large.width + x * factor + dx];
      const double average = sum / (factor * factor);
      shrunk.pixels[y * small.width + x] = png_byte(std::lround(average));
      difference += std::fabs(average - small.pixels[y * small.width + x]);
    }
  png_image out{};
  out.version = PNG_IMAGE_VERSION;
  out.width = shrunk.width;
  out.height = shrunk.height;
  out.format = PNG_FORMAT_GRAY;
  if (!png_image_write_to_file(&out, argv[3], 0, shrunk.pixels.data(), 0,
                               nullptr)) {
    std::fprintf(stderr, "picture_measure: cannot write %s\n", argv[3]);
    return 1;
  }
  std::printf("mean grey: small %.1f, large %.1f; shrunk %ux, %.2f grey "
              "levels from the small one on average\n",
              mean(small), mean(large), factor,
              difference / double(small.pixels.size()));
  return 0;
}
