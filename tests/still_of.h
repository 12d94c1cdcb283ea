// The still of these options: orbelane-still run into a PNG and the PNG
// read back, for the tests that hold what a program shows against it.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/picture.h"

// What orbelane-still drew of `args` into `png`, or why it drew nothing.
struct MadeStill {
  std::optional<Picture> picture;
  std::string failure; // empty where there is a picture
};
MadeStill
makeStill(const std::string &png, const std::vector<std::string> &args,
          std::chrono::milliseconds within = std::chrono::seconds(120));

// The still, or an empty picture and a failure of the running test that
// says why there is none.
Picture stillOf(const std::string &png, const std::vector<std::string> &args,
                std::chrono::milliseconds within = std::chrono::seconds(120));
