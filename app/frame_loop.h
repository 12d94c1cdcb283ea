// The window and its frame loop: a timer tick draws the chords, the display
// callback moves the circles, and the picture accumulates on the canvas.
#pragma once

#include "picture/tick.h"

constexpr int timerValue = 1; // passed with each timer, ignored

// Set at start; the first display clears the canvas and resets it.
extern bool firstFrame;

// A wipe asked for at a size the window did not have yet; the first display
// that finds the size applied does it again.
struct PendingWipe {
  bool pending = false;
  int width = 0;
  int height = 0;
};
extern PendingWipe pendingWipe;

// Opens the window, builds the circles and runs the frame loop until a quit
// key or the window's closing ends it; returns the exit status.
int runOrbelane(int &argc, char **argv);

void onDisplay();
void onReshape(int width, int height);
void onMouse(int button, int state, int x, int y);
void onKeyboard(unsigned char key, int x, int y);
void onTimer(int value);
