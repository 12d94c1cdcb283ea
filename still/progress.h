// The progress of a render on a terminal: one line redrawn in place, a bar
// and the share done, and the time left once the rate so far tells it.
#pragma once

#include <chrono>
#include <optional>
#include <string>

// The line for `fraction` done (0 to 1) and `secondsLeft`, if known, within
// `columns` columns: the bar shrinks to fit, and on a terminal too narrow
// for a bar of some use the share and the time left stand alone.
std::string progressLine(double fraction, std::optional<double> secondsLeft,
                         int columns);

// Drawn on standard error when it is a terminal, for renders that take
// longer than a second. It writes to a descriptor of its own: the film's
// encoder silences standard error around its calls, on its own thread,
// while the line moves on.
class Progress {
public:
  explicit Progress(long total);
  ~Progress(); // ends the line, if one was drawn
  Progress(const Progress &) = delete;
  Progress &operator=(const Progress &) = delete;

  void operator()(long done);

private:
  void say(const std::string &text) const;

  long total_;
  int terminal_; // standard error, when it is a terminal
  std::string drawn_;
  std::chrono::steady_clock::time_point start_ =
      std::chrono::steady_clock::now();
};
