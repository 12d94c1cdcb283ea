// A private X server, its windows, and the pixels and input the real-window
// tests need from it.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/child.h"
#include "tests/picture.h"

// Starts the X server `argv` on a display number it chooses itself (the
// descriptor it tells it on is added); returns ":N", or empty if it did not
// start.
std::string startXServer(std::vector<std::string> argv,
                         std::optional<Child> &server);

// Two monitors of different sizes side by side, as Xorg's dummy video
// driver has them once startTwoMonitorXorg has laid them out (Xvfb has no
// RandR outputs to place); the second has no mode of its size until one is
// made.
struct DummyMonitor {
  std::string output, mode;
  int x, width, height;
};
extern const DummyMonitor dummyMonitors[2];
// Why Xorg with its dummy driver cannot run here (it takes root, Xorg and
// the driver), or empty.
std::string twoMonitorXorgMissing();
// Xorg with its dummy driver, its config and log in `folder`, the monitors
// above laid out and taken; returns ":N", or empty with `why` saying what
// failed.
std::string startTwoMonitorXorg(const std::filesystem::path &folder,
                                std::optional<Child> &server, std::string &why);

// Xvfb on a display number it chooses itself, and a connection to it.
class XServer {
public:
  // `screens` screens of width x height each.
  XServer(int width, int height, int screens = 1);
  ~XServer();
  XServer(const XServer &) = delete;
  XServer &operator=(const XServer &) = delete;

  const std::string &name() const { return name_; }
  Display *display() const { return display_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // DISPLAY=... for a child's environment.
  std::string displayVariable() const { return "DISPLAY=" + name_; }

  // Starts openbox and waits until it manages the screen.
  Child startWindowManager();
  // Kills the server at once, as a crash would; display() is gone after.
  void kill();
  // Stops the server (SIGSTOP), as a hung one: no X call of the test's may
  // be made until it goes on (SIGCONT) again.
  void freeze();
  void thaw();

private:
  std::optional<Child> server_;
  std::string name_;
  Display *display_ = nullptr;
  int width_;
  int height_;
};

struct Rect {
  int x, y, width, height;
  bool operator==(const Rect &) const = default;
};

// A window made as a screensaver daemon makes one for the saver: black,
// at x, y on the root window, mapped, and known to the server on return.
Window makeWindow(Display *display, int width, int height, int x = 0,
                  int y = 0);

// The viewable window with this WM_NAME, searched through the whole tree.
std::optional<Window> findWindow(Display *display, const std::string &title);
std::optional<Window> waitForWindow(Display *display, const std::string &title,
                                    std::chrono::milliseconds timeout);
// The window's area in root coordinates.
Rect rootGeometry(Display *display, Window window);
std::optional<Picture> capture(Display *display, Window window);

// WM_CLASS as "name/class", empty if the window has none.
std::string windowClass(Display *display, Window window);

void movePointer(Display *display, int x, int y);
// Whether the pointer, where it is now, shows any pixel.
bool pointerVisible(Display *display);

void pressKey(Display *display, unsigned long keysym, bool shifted = false);
void click(Display *display, unsigned int button, int x, int y);
// Asks the window manager to add or remove the full-screen state.
void setFullScreen(Display *display, Window window, bool on);

// The environment the real program runs in under test: this server, and
// Mesa's software renderer (llvmpipe, or softpipe when asked).
std::vector<std::string> programEnvironment(const XServer &server,
                                            bool softpipe = false);

// Sends a window manager's close request (_NET_CLOSE_WINDOW), as a close
// button or Alt+F4 would.
void closeThroughWindowManager(Display *display, Window window);
