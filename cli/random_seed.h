// --seed N|random: a new picture each run that can still be drawn again,
// for the programs that run unattended (the saver, the wallpaper).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/option_table.h"

// --seed taking a whole seed into `seed`, or "random", which sets `random`;
// the last --seed given wins, as with every other option.
Option seedOrRandomOption(std::uint32_t &seed, bool &random,
                          const std::string &help);

// A seed from the system's random source, 1 to maxSeed, each as likely;
// nothing if the source cannot be read.
std::optional<std::uint32_t> drawSeed();

// Draws the seed for --seed random into `seed` and says it in one line on
// standard error, "PROGRAM: seed N (--seed N draws it again)"; false, with
// one line saying why, if the source cannot be read.
bool drawAndTellSeed(const char *program, std::uint32_t &seed);
// The same for one of several pictures, "PROGRAM: seed N for SUBJECT
// (AGAINN draws it again)", AGAIN such as "--output HDMI-A-1:".
bool drawAndTellSeed(const char *program, std::uint32_t &seed,
                     const std::string &subject, const std::string &again);
