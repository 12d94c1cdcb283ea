// The screensaver full screen: a canvas on every monitor, growing at the
// program's cadence, until a key, a click or a move of the mouse.
#pragma once

#include <cstdint>
#include <string>

#include "windows/settings.h"

// Runs until the user comes back; the exit status, and on failure the line
// saying why in `error`.
int runScreenSaver(const Settings &settings, std::uint32_t seed,
                   std::string &error);
