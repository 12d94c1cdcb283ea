// The command line of orbelane-still.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct StillOptions {
  long ticks = 2000; // about a minute of the animation
  int width = 1024;
  int height = 768;
  std::string output = "orbelane.png";
  std::uint32_t seed = 1; // where the random source starts
  bool help = false;
  bool version = false;
};

// Fills `options` from the arguments after the program's name; returns an
// error message, or empty.
std::string parseOptions(const std::vector<std::string> &args,
                         StillOptions &options);

extern const char *const stillUsage;
