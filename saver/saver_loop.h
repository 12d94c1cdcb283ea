// The saver's loop: the picture's cadence in a GLX window, its size followed,
// and a clean end on a signal, a close or a quit key.
#pragma once

#include "saver/options.h"

// Runs until stopped; returns the exit status.
int runSaver(const SaverOptions &options);
