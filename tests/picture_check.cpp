// Looks at screenshots for the Wayland test script, which has no other way
// to read a PNG's pixels:
//   picture_check same SHOT STILL [X Y W H]
//     0 when SHOT and STILL have the same size and pixels, leaving out the
//     rectangle when one is given (a window over the canvas); prints how
//     many pixels differ.
//   picture_check share SHOT RRGGBB [X Y W H]
//     prints the pixels of colour RRGGBB per thousand, in the rectangle or
//     the whole picture.
//   picture_check look SHOT
//     prints WIDTHxHEIGHT, the black pixels, and the darkness (the mean of
//     how far the pixels are below white, in thousandths of a grey level).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/picture.h"

namespace {
struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool has(int px, int py) const {
    return px >= x && py >= y && px < x + width && py < y + height;
  }
};

Rect rectFrom(char **argv, int at, int argc, const Picture &whole) {
  if (argc < at + 4)
    return {0, 0, whole.width, whole.height};
  return {std::atoi(argv[at]), std::atoi(argv[at + 1]), std::atoi(argv[at + 2]),
          std::atoi(argv[at + 3])};
}

int usage() {
  std::fprintf(stderr, "usage: picture_check same SHOT STILL [X Y W H] | "
                       "share SHOT RRGGBB [X Y W H] | look SHOT\n");
  return 2;
}
} // namespace

int main(int argc, char **argv) {
  if (argc < 3)
    return usage();
  const std::string mode = argv[1];
  const std::optional<Picture> shot = readPng(argv[2]);
  if (!shot) {
    std::fprintf(stderr, "picture_check: cannot read %s\n", argv[2]);
    return 2;
  }
  if (mode == "same" && argc >= 4) {
    const std::optional<Picture> still = readPng(argv[3]);
    if (!still) {
      std::fprintf(stderr, "picture_check: cannot read %s\n", argv[3]);
      return 2;
    }
    if (still->width != shot->width || still->height != shot->height) {
      std::printf("sizes differ: %dx%d, %dx%d\n", shot->width, shot->height,
                  still->width, still->height);
      return 1;
    }
    const Rect left = argc >= 8 ? rectFrom(argv, 4, argc, *shot) : Rect{};
    long differ = 0, compared = 0;
    for (int y = 0; y < shot->height; ++y)
      for (int x = 0; x < shot->width; ++x) {
        if (left.has(x, y))
          continue;
        const std::size_t i = std::size_t(y) * std::size_t(shot->width) + x;
        ++compared;
        differ += shot->pixels[i] != still->pixels[i];
      }
    std::printf("%ld of %ld pixels differ\n", differ, compared);
    return differ == 0 ? 0 : 1;
  }
  if (mode == "share" && argc >= 4) {
    const auto colour = std::uint32_t(std::strtoul(argv[3], nullptr, 16));
    const Rect in = rectFrom(argv, 4, argc, *shot);
    long match = 0, all = 0;
    for (int y = 0; y < shot->height; ++y)
      for (int x = 0; x < shot->width; ++x)
        if (in.has(x, y)) {
          ++all;
          match +=
              shot->pixels[std::size_t(y) * std::size_t(shot->width) + x] ==
              colour;
        }
    std::printf("%ld\n", all ? match * 1000 / all : 0);
    return 0;
  }
  if (mode == "look") {
    long black = 0;
    for (std::uint32_t p : shot->pixels)
      black += p == 0;
    std::printf("%dx%d %ld %ld\n", shot->width, shot->height, black,
                long(shot->darkness() * 1000));
    return 0;
  }
  return usage();
}
