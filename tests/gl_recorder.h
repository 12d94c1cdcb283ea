// A recording stand-in for the GL, GLU and GLUT entry points the program
// uses. Linked into a test binary, its definitions take the place of the
// libraries' own, so every call lands in `glCalls()` instead of a driver.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

struct GlCall {
  std::string name;
  std::vector<double> args;

  bool operator==(const GlCall &) const = default;
};

// How a failing comparison shows a call: glViewport(0, 0, 1024, 768).
void PrintTo(const GlCall &call, std::ostream *out);

std::vector<GlCall> &glCalls();
// Run after each call is recorded, if set: lets a test look at the
// program's state at the moment of a given call.
std::function<void(const GlCall &)> &afterEachCall();

// Callbacks handed to the GLUT stand-in, so a test can fire them.
struct GlutCallbacks {
  void (*display)() = nullptr;
  void (*reshape)(int, int) = nullptr;
  void (*mouse)(int, int, int, int) = nullptr;
  void (*keyboard)(unsigned char, int, int) = nullptr;
  void (*timer)(int) = nullptr;
};
GlutCallbacks &glutCallbacks();

// The window size that glutGet reports, as the X server would.
struct WindowSize {
  int width = 1024;
  int height = 768;
};
WindowSize &windowSize();
// The screen's size, as glutGet reports it.
WindowSize &screenSize();
// Whether GLUT still has the window (glutGetWindow is not 0).
bool &windowOpen();
