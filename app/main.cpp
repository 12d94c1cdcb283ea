/*
 * Sets the X error handlers, then runs the frame loop, whose result becomes the exit status.
 */
#include "app/frame_loop.h"
#include "app/x_window.h"

int main(int argc, char **argv) {
  endOnLostDisplay();
  return runOrbelane(argc, argv);
}
