// The settings dialog Windows opens with /c (the Settings button of its
// screen saver settings) or with no argument: Seed, a new picture each
// time, Ticks and the look, as HKCU\Software\Orbelane holds them.
#pragma once

#include <windows.h>

#include <string>

// Shows the dialog, owned by `owner` when that is a window, until OK or
// Cancel. OK writes the settings, Cancel or closing writes nothing; either
// ends with status 0. Status 1, with the line saying why in `error`, when
// the dialog cannot be shown.
int runSettingsDialog(HWND owner, std::string &error);
