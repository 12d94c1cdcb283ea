// For the package test, which runs the installed saver under screensaver
// daemons: whether the screen of DISPLAY shows the white canvas with grey
// lines that grow. Waits up to the given seconds for it; prints what it saw
// in one line and exits 0 if it saw it, 1 if not, 2 without a display.
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "tests/x_session.h"

int main(int argc, char **argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
  Display *display = XOpenDisplay(nullptr);
  if (!display) {
    std::fputs("screen_grows: cannot open the display\n", stderr);
    return 2;
  }
  const Window root = DefaultRootWindow(display);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  double shareWhite = 0, before = 0, after = 0;
  long coloured = 0;
  for (;;) {
    const std::optional<Picture> first = capture(display, root);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::optional<Picture> second = capture(display, root);
    if (first && second) {
      shareWhite = second->fraction(white);
      before = first->darkness();
      after = second->darkness();
      coloured = second->coloured();
      // Mostly white, every other pixel grey, and darker than before.
      if (shareWhite > 0.5 && shareWhite < 1.0 && coloured == 0 &&
          after > before)
        break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      std::printf("no growing canvas: white %.4f, coloured pixels %ld, "
                  "darkness %.4f then %.4f\n",
                  shareWhite, coloured, before, after);
      return 1;
    }
  }
  std::printf("a white canvas with grey lines: white %.4f, darkness %.4f "
              "then %.4f half a second later\n",
              shareWhite, before, after);
  XCloseDisplay(display);
  return 0;
}
