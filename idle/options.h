// The command line of orbelane-idle: when the idle screen starts, and what
// it runs.
#pragma once

#include <string>
#include <vector>

#include "cli/option_table.h"

struct IdleOptions {
  long after = 0; // seconds of idleness before the start; 0: from GNOME's
  std::vector<std::string> command; // empty: the full-screen orbelane
};

// The options before `--`, each filling its field of `options`.
OptionTable idleOptionTable(IdleOptions &options);

// The whole command line, as main takes it: the options, then `--` and the
// command; returns an error message, or empty. --help and --version are
// taken as options that are there.
std::string parseIdleOptions(const std::vector<std::string> &args,
                             IdleOptions &options);

// Where `args` ends its options: the index of `--`, or its size.
std::size_t endOfOptions(const std::vector<std::string> &args);

// The line `--` with nothing after it gets.
std::string noCommandError();
