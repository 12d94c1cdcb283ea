// The program shown while the session is idle: started in a process group of
// its own, so that what it starts ends with it, and ended by signals, never
// waited for with the main loop held.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

// The command's program as a shell would find it: `name` itself when it has
// a slash, else the first executable of that name on PATH; empty (with
// `why` set) when there is none.
std::string findProgram(const std::string &name, std::string &why);

// The full-screen orbelane: the one beside this program's own executable
// (the build tree, or the installed bin), else the one on PATH; empty (with
// `why` set) when there is neither.
std::string findOrbelane(std::string &why);

class IdleChild {
public:
  // How long the group has after SIGTERM before SIGKILL.
  static constexpr unsigned endDeadlineMs = 5000;

  // `argv` run from `path`; `done` is called, on the main loop, once the
  // child has been reaped and nothing of its group is left.
  IdleChild(std::string path, std::vector<std::string> argv,
            std::function<void()> done);
  ~IdleChild();
  IdleChild(const IdleChild &) = delete;
  IdleChild &operator=(const IdleChild &) = delete;

  // Started and not yet done: running, or ending.
  bool busy() const { return pid_ > 0 || group_ > 0; }
  // Started, not yet reaped and not told to end.
  bool running() const { return pid_ > 0 && !ending_; }

  // Starts it, unless it is busy; false, said in one line, if it cannot be.
  bool start();
  // SIGTERM to its group, SIGKILL after endDeadlineMs; nothing if it is not
  // running.
  void end();

private:
  static void reaped(pid_t pid, int status, void *self);
  static int lookAtGroup(void *self);
  static int deadline(void *self);
  void endGroup();
  void finish();

  std::string path_;
  std::vector<std::string> argv_;
  std::function<void()> done_;
  pid_t pid_ = 0;   // the child, until reaped
  pid_t group_ = 0; // its process group, until nothing of it is left
  bool ending_ = false;
  unsigned watch_ = 0, poll_ = 0, deadline_ = 0; // GLib sources
};
