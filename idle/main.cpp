// orbelane-idle: the Orbelane drawing as GNOME's idle screen.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/option_table.h"
#include "idle/idle_child.h"
#include "idle/idle_screen.h"
#include "idle/options.h"
#include "system/say.h"
#include "system/stop_signals.h"

// Splits the command line at `--`, resolves the program to run and hands its path and argv to
// runIdleScreen, whose result is the exit status. A usage error returns 2 and a program that
// cannot be found 1, both before the loop starts.
int main(int argc, char **argv) {
  holdStopSignals();
  const std::vector<std::string> args(argv + 1, argv + argc);
  const std::size_t end = endOfOptions(args);
  IdleOptions options;
  OptionTable table = idleOptionTable(options);
  // The options alone go to the table; what follows -- is the command's.
  if (const std::optional<int> status =
          handleCommandLine(table, int(end) + 1, argv))
    return *status;
  // Without `--`, end equals args.size(), so this holds only when `--` is the last argument.
  if (end + 1 == args.size()) {
    say("orbelane-idle", noCommandError() + " (see --help)");
    return 2;
  }
  std::vector<std::string> command;
  if (end < args.size())
    command.assign(args.begin() + long(end) + 1, args.end());
  if (!command.empty() && command[0].empty()) {
    say("orbelane-idle", "the command after -- is empty (see --help)");
    return 2;
  }
  std::string why;
  const std::string path =
      command.empty() ? findOrbelane(why) : findProgram(command[0], why);
  if (path.empty()) {
    say("orbelane-idle", why);
    return 1;
  }
  // The default command's argv[0] is the path found; a given command keeps the name as typed.
  if (command.empty())
    command = {path};
  options.command = command;
  return runIdleScreen(options, path, command);
}
