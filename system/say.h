// One line on standard error, "PROGRAM: LINE", the way every program here
// tells what failed or what it drew, so each is read and grepped alike.
#pragma once

#include <string>

// Written in one call, so the lines of processes that share the stream do
// not interleave.
void say(const char *program, const std::string &line);

// From inside a signal or X error handler, which can run in the middle of a
// GL or Xlib call with their locks held: `line`, new line included, to `fd`
// with async-signal-safe calls only, then the end with status 1.
[[noreturn]] void sayAndEnd(int fd, const char *line);
