// One table of a program's options: each name once, with whether it takes a
// value, what it does with it, and its help. --help and --version come with
// every table, and so do the messages for an unknown option and a missing
// value, so every program that takes options answers them alike.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "field/seed.h"

struct Option {
  std::string name;      // such as "--seed"
  std::string valueName; // such as "N"; empty for an option without a value
  std::string help;      // lines of help, '\n' between them
  // Takes the value (empty for an option without one); returns an error
  // line, or empty.
  std::function<std::string(const std::string &value)> take;
  // Also accepted with one dash ("-root"), as screensaver daemons write.
  bool oneDash = false;
};

struct Program {
  std::string name;     // "orbelane-saver"
  std::string version;  // "1.1.0"
  std::string summary;  // what the program does, after the usage line
  std::string statuses; // the exit statuses, at the end of --help
};

class OptionTable {
public:
  OptionTable(Program program, std::vector<Option> options);

  // Runs each option's `take` in the order given; returns the first error,
  // or empty. "--name=value" and "--name value" are the same.
  std::string parse(const std::vector<std::string> &args);
  bool helpAsked() const { return help_; }
  bool versionAsked() const { return version_; }

  // The text --help prints.
  std::string usage() const;
  const Program &program() const { return program_; }

private:
  const Option *find(const std::string &name) const;

  Program program_;
  std::vector<Option> options_;
  bool help_ = false;
  bool version_ = false;
};

// What main does with a command line: parses it and, when the program should
// end at once, returns its status: 0 after --help or --version, 2 (with one
// line "NAME: ERROR (see --help)") for a bad argument, 1 when standard output
// cannot be written. Nothing means go on.
std::optional<int> handleCommandLine(OptionTable &table, int argc, char **argv);

// Options of a shape every program shares, their errors worded alike.
// A whole number above 0 into `value`: --ticks N, --frame-every K.
Option wholeOption(const std::string &name, const std::string &valueName,
                   const std::string &help, long &value);
// WIDTHxHEIGHT, both above 0, into `width` and `height`; a bad value's
// line shows `example`.
Option sizeOption(const std::string &name, const std::string &example,
                  const std::string &help, int &width, int &height);

// A seed of the random source: 1 to lastSeed (field/seed.h).
constexpr long maxSeed = lastSeed;
Option seedOption(std::uint32_t &seed, const std::string &help);
// The line a seed out of range gets, built from maxSeed.
std::string badSeed(const std::string &value);
