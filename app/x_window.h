// What the window needs from X beyond what GLUT offers.
#pragma once

// Gives the current window the class "orbelane" / "Orbelane", by which
// desktops match it with its desktop entry.
void nameWindowClass();

// From here on, a lost window or display ends the program with status 1 and
// one line on standard error, instead of Xlib's default of several lines and
// an exit() whose teardown of freeglut and Mesa can crash.
void endOnLostDisplay();
