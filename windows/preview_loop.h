// The preview in the small window of Windows' screen saver settings: the
// picture in a child window over the client area of the window given, at
// the program's cadence, until that window goes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "windows/settings.h"

// Runs until `parent` is destroyed (status 0); on failure 1, with the line
// saying why in `error`.
int runPreview(HWND parent, const Settings &settings, std::uint32_t seed,
               std::string &error);
