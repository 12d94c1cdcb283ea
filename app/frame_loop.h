// The window and its frame loop: a timer tick draws the chords, the display
// callback moves the circles, and the picture accumulates on the canvas.
#pragma once

constexpr int firstTickDelayMs = 200; // from start-up to the first chords
constexpr int tickDelayMs = 30;       // from the end of one pass to the next
constexpr int timerValue = 1;         // passed with each timer, ignored

// Opens the window, builds the circles and runs the frame loop until a quit
// key or the window's closing ends it; returns the exit status.
int runOrbelane(int &argc, char **argv);

void onDisplay();
void onReshape(int width, int height);
void onMouse(int button, int state, int x, int y);
void onKeyboard(unsigned char key, int x, int y);
void onTimer(int value);
