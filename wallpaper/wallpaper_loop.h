// The wallpaper's loop: the picture's cadence on every output's canvas, each
// canvas shown when its surface asks for a frame, and a clean end on a stop
// signal.
#pragma once

#include "wallpaper/options.h"

// Runs until stopped; returns the exit status.
int runWallpaper(const WallpaperOptions &options);
