// Processes the tests start: the programs under test and the servers and
// tools around them, their output, and how they ended.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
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

// A status from waitpid() as a shell shows it: the exit status, or 128 + the
// signal that ended the process.
int exitStatus(int waitStatus);

// The whole contents of a file; empty if it cannot be read.
std::string slurp(const std::string &path);

// Reads `fd` until it ends or `most` bytes have come; nothing if neither
// happened within `timeout`.
std::optional<std::string> readWithin(int fd, std::size_t most,
                                      std::chrono::milliseconds timeout);

// Whether `program` is an executable in one of PATH's folders.
bool onPath(const std::string &program);

// Whether process `pid` holds SIGTERM back, as /proc shows its blocked
// signals: the saver and the wallpaper do from the first line of main, so
// a signal sent once this holds finds them running.
bool holdsTerm(pid_t pid);

// A process as /proc/PID/stat shows it.
struct ProcessStat {
  pid_t pid = 0;
  std::string name; // the command's, as between the parentheses
  char state = '?'; // 'Z' for a zombie
  pid_t parent = 0, group = 0;
  long cpuTicks = 0; // processor time used, user and system, in clock ticks
};
// Nothing where the process is gone.
std::optional<ProcessStat> processStat(pid_t pid);
// Every process /proc lists now.
std::vector<pid_t> processIds();
// The processes /proc lists now for which `wanted` holds.
std::vector<pid_t>
processesWhere(const std::function<bool(const ProcessStat &)> &wanted);
// Whether the process runs (gone or a zombie is not running).
bool processRunning(pid_t pid);
// The processes whose parent is `pid`.
std::vector<pid_t> childrenOf(pid_t pid);
// The processes below `pid`, zombies among them, each after its parent.
std::vector<pid_t> descendantsOf(pid_t pid);
// SIGTERM to each of `pids` (parents before children), the deepest first;
// SIGKILL to those still running after `grace`.
void endAll(const std::vector<pid_t> &pids, std::chrono::milliseconds grace);
