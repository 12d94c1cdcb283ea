/*
 * Describes the options of orbelane-idle as a table whose handlers write straight into an
 * IdleOptions, and splits the arguments at `--` into options and command. The table and the split
 * can be used separately, or together through parseIdleOptions.
 */
#include "idle/options.h"

#include <algorithm>
#include <cstdint>

#include "cli/arguments.h"
#include "orbelane_version.h"

// The handler keeps a reference to `options`, which must therefore outlive the returned table.
OptionTable idleOptionTable(IdleOptions &options) {
  Program program{
      "orbelane-idle", ORBELANE_VERSION,
      "  or:  orbelane-idle [OPTION]... -- COMMAND [ARG]...\n"
      "Show the full-screen Orbelane drawing (or COMMAND) as GNOME's idle\n"
      "screen: started when GNOME Shell's idle monitor has seen no input for "
      "a\n"
      "while, ended at the first key press or pointer move and when the "
      "screen\n"
      "locks, started again at the next idle.\n",
      "Exit status: 0 when stopped by a signal, 1 when there is no idle "
      "monitor\n"
      "on the session bus or it goes away, or the command cannot be found,\n"
      "2 for a bad option.\n"};
  std::vector<Option> table{
      {"--after", "SECONDS",
       "start after this many seconds without input\n"
       "(default: a minute before GNOME blanks the\n"
       "screen, halfway to it when that is two minutes\n"
       "or less; 300 when GNOME never blanks it)",
       [&options](const std::string &value) {
         // 0 is outside the range in the message because `after` == 0 means that no time was
         // given.
         if (!parseWhole(value, long(UINT32_MAX), options.after))
           return "--after takes a whole number of seconds from 1 to " +
                  std::to_string(UINT32_MAX) + ", not '" + printable(value) +
                  "'";
         return std::string();
       }},
  };
  return OptionTable(program, std::move(table));
}

// Only the first `--` counts; a later one belongs to the command.
std::size_t endOfOptions(const std::vector<std::string> &args) {
  return std::size_t(std::find(args.begin(), args.end(), "--") - args.begin());
}

std::string noCommandError() { return "-- needs a command after it"; }

std::string parseIdleOptions(const std::vector<std::string> &args,
                             IdleOptions &options) {
  const std::size_t end = endOfOptions(args);
  OptionTable table = idleOptionTable(options);
  // Options are parsed first, so a bad one is reported ahead of a missing command.
  if (std::string error = table.parse({args.begin(), args.begin() + end});
      !error.empty())
    return error;
  if (end == args.size())
    return {};
  if (end + 1 == args.size())
    return noCommandError();
  // With `--after 60 -- prog -x`, end is 2 and the command becomes `prog -x`.
  options.command.assign(args.begin() + end + 1, args.end());
  return {};
}
