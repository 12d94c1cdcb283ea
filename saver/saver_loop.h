// The saver's loop: the picture's cadence in a GLX window, its size followed,
// and a clean end on a signal, a close or a quit key.
#pragma once

#include "saver/options.h"

// Holds back the signals that stop the saver, from the very start, so one
// that comes early waits for the loop and ends it quietly.
void holdStopSignals();
// Runs until stopped; returns the exit status.
int runSaver(const SaverOptions &options);
