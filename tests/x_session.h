// A private X server, the processes run against it, and the pixels and input
// the real-window tests need from it.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;

// Where a child's output goes and where it runs; empty is as the test's.
struct ChildIo {
  std::string stdoutPath;
  std::string stderrPath;
  std::string directory;
};

// A child process, ended on destruction if it is still running.
class Child {
public:
  // `env` adds to or replaces variables of the test's own environment.
  Child(const std::vector<std::string> &argv,
        const std::vector<std::string> &env = {}, const ChildIo &io = {});
  Child(Child &&other) noexcept;
  Child &operator=(Child &&) = delete;
  ~Child();

  pid_t pid() const { return pid_; }
  bool running();
  // The exit status, or 128 + the signal that ended it; nothing on time-out.
  std::optional<int> wait(std::chrono::milliseconds timeout);
  void signal(int number);
  void stop();

private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Xvfb on a display number it chooses itself, and a connection to it.
class XServer {
public:
  XServer(int width, int height);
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

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels; // 0xRRGGBB

  static int red(std::uint32_t p) { return (p >> 16) & 0xFF; }
  static int green(std::uint32_t p) { return (p >> 8) & 0xFF; }
  static int blue(std::uint32_t p) { return p & 0xFF; }
  double fraction(std::uint32_t colour) const;
  // Pixels with r, g and b unequal.
  long coloured() const;
  // Sum over pixels of how far each is below white, per pixel.
  double darkness() const;
  // For a person to look at when a check fails.
  void savePpm(const std::string &path) const;
};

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

// A PNG file as a picture; empty if it cannot be read.
Picture loadPng(const std::string &path);

// The whole contents of a file.
std::string slurp(const std::string &path);
