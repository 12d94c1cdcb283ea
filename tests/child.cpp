/*
 * Starts a program with fork() and exec in a known signal state, polls it with waitpid() until it
 * ends, and reads /proc to find and end other processes. A Child keeps the status once waitpid()
 * has given it, and wait(), signal() and stop() look at that first. The functions over /proc build
 * on processStat(), which gives nothing for a process that went away between being listed and
 * being read.
 */
#include "tests/child.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char **environ;

Child::Child(const std::vector<std::string> &argv,
             const std::vector<std::string> &env, const ChildIo &io) {
  std::vector<std::string> environment;
  for (char **e = environ; *e; ++e)
    environment.emplace_back(*e);
  for (const std::string &extra : env) {
    // The key keeps its '=', so PATH=/x replaces PATH=/bin but leaves PATHEXT=y alone.
    const std::string key = extra.substr(0, extra.find('=') + 1);
    std::erase_if(environment,
                  [&](const std::string &e) { return e.starts_with(key); });
    environment.push_back(extra);
  }
  // These point into the strings of `argv` and `environment`, which must not change from here to
  // the exec.
  std::vector<char *> args, envp;
  for (const std::string &a : argv)
    args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string &e : environment)
    envp.push_back(const_cast<char *>(e.c_str()));
  envp.push_back(nullptr);

  // Output buffered in the test would be written again by the child.
  std::fflush(nullptr);
  pid_ = fork();
  if (pid_ < 0)
    throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // Nothing outlives the test that started it, even one that crashed.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // As a program starts from a terminal, whatever started the test: a
    // shell's background job, ctest among them, ignores SIGINT, and a
    // signal ignored before the program holds it back is lost.
    for (int number = 1; number < NSIG; ++number)
      if (number != SIGKILL && number != SIGSTOP)
        ::signal(number, SIG_DFL);
    // The mask survives an exec, so a signal the test holds back would stay held in the program.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if ((!io.stdoutPath.empty() &&
         !std::freopen(io.stdoutPath.c_str(), "w", stdout)) ||
        // One file for both is one open file, so neither overwrites the
        // other.
        (!io.stderrPath.empty() && io.stderrPath == io.stdoutPath &&
         dup2(STDOUT_FILENO, STDERR_FILENO) < 0) ||
        (!io.stderrPath.empty() && io.stderrPath != io.stdoutPath &&
         !std::freopen(io.stderrPath.c_str(), "w", stderr)) ||
        (!io.directory.empty() && chdir(io.directory.c_str()) != 0))
      _exit(126);
    // Returns only on failure. The program is looked up on the test's own PATH, not on one given
    // in `env`.
    execvpe(args[0], args.data(), envp.data());
    // Not exit(), which would run the test's exit handlers in the child as well.
    _exit(127);
  }
}

Child::Child(Child &&other) noexcept
    : pid_(other.pid_), status_(other.status_) {
  // With -1 the destructor of the object moved from neither signals nor waits, so the process has
  // one owner.
  other.pid_ = -1;
}

Child::~Child() { stop(); }

// The look also reaps a child that has ended; its status is kept for a later wait().
bool Child::running() { return pid_ > 0 && !wait(0ms); }

std::optional<int> Child::wait(std::chrono::milliseconds timeout) {
  // A reaped child cannot be waited for again, so the kept status answers.
  if (status_ || pid_ <= 0)
    return status_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int raw = 0;
    // Tried before the deadline is looked at, so a time-out of 0 ms still gets one look.
    const pid_t got = waitpid(pid_, &raw, WNOHANG);
    if (got == pid_) {
      status_ = exitStatus(raw);
      return status_;
    }
    if (std::chrono::steady_clock::now() >= deadline)
      return std::nullopt;
    std::this_thread::sleep_for(5ms);
  }
}

void Child::signal(int number) {
  // Once the child is reaped its pid may go to another process, which must not get the signal.
  if (pid_ > 0 && !status_)
    ::kill(pid_, number);
}

void Child::stop() {
  if (pid_ <= 0 || status_)
    return;
  ::kill(pid_, SIGCONT); // in case a test left it held
  ::kill(pid_, SIGTERM);
  if (!wait(3s)) {
    ::kill(pid_, SIGKILL);
    // Reaps it, so no zombie is left.
    wait(3s);
  }
}

int exitStatus(int waitStatus) {
  // An exit with 3 gives 3; an end by SIGKILL, 9, gives 137.
  return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus)
                               : 128 + WTERMSIG(waitStatus);
}

std::string slurp(const std::string &path) {
  std::FILE *file = std::fopen(path.c_str(), "rb");
  std::string text;
  if (!file)
    return text;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
    text.append(buffer, n);
  std::fclose(file);
  return text;
}

bool holdsTerm(pid_t pid) {
  std::istringstream status(slurp("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  // SigBlk is a hexadecimal mask with signal n at bit n - 1: SIGTERM, 15, is bit 14, so
  // 0000000000004000 is a process that holds it back.
  while (std::getline(status, line))
    if (line.starts_with("SigBlk:"))
      return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
  return false;
}

std::optional<std::string> readWithin(int fd, std::size_t most,
                                      std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string bytes;
  char buffer[1 << 16];
  while (bytes.size() < most) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd wanted{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&wanted, 1, int(left.count())) != 1)
      return std::nullopt;
    // Asks for no more than is still wanted, so what follows the `most` bytes stays unread in
    // `fd`.
    const ssize_t n =
        read(fd, buffer, std::min(sizeof buffer, most - bytes.size()));
    // At the end, or on an error, what has come so far is returned, which may be shorter than
    // `most`.
    if (n <= 0)
      break;
    bytes.append(buffer, std::size_t(n));
  }
  return bytes;
}

bool onPath(const std::string &program) {
  const char *path = std::getenv("PATH");
  std::istringstream folders(path ? path : "");
  // An empty entry, which in PATH means the current folder, is passed over.
  for (std::string folder; std::getline(folders, folder, ':');)
    if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0)
      return true;
  return false;
}

std::optional<ProcessStat> processStat(pid_t pid) {
  const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
  // The name may hold spaces and parentheses; the fields follow its end.
  const auto open = stat.find('('), close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open)
    return std::nullopt;
  ProcessStat p;
  p.pid = pid;
  p.name = stat.substr(open + 1, close - open - 1);
  std::istringstream fields(stat.substr(close + 1));
  if (!(fields >> p.state >> p.parent >> p.group))
    return std::nullopt;
  // Fields 6 to 13 are passed over; 14 and 15 are user and system time.
  std::string skipped;
  for (int field = 6; field <= 13; ++field)
    fields >> skipped;
  long user = 0, system = 0;
  if (fields >> user >> system)
    p.cpuTicks = user + system;
  return p;
}

std::vector<pid_t> processIds() {
  std::vector<pid_t> pids;
  std::error_code error;
  for (const std::filesystem::directory_entry &entry :
       std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename();
    // A process's folder is named by digits alone; others, such as `self`, are passed over.
    if (!name.empty() && name.find_first_not_of("0123456789") == name.npos)
      pids.push_back(pid_t(std::stol(name)));
  }
  return pids;
}

bool processRunning(pid_t pid) {
  const std::optional<ProcessStat> p = processStat(pid);
  return p && p->state != 'Z' && p->state != 'X';
}

std::vector<pid_t>
processesWhere(const std::function<bool(const ProcessStat &)> &wanted) {
  std::vector<pid_t> found;
  for (pid_t one : processIds()) {
    const std::optional<ProcessStat> p = processStat(one);
    if (p && wanted(*p))
      found.push_back(one);
  }
  return found;
}

std::vector<pid_t> childrenOf(pid_t pid) {
  return processesWhere(
      [pid](const ProcessStat &p) { return p.parent == pid; });
}

std::vector<pid_t> descendantsOf(pid_t pid) {
  // One look at every process, so that the tree is of one moment.
  std::vector<ProcessStat> all;
  for (pid_t one : processIds())
    if (std::optional<ProcessStat> p = processStat(one))
      all.push_back(*p);
  std::vector<pid_t> found{pid};
  // `found` grows while it is walked, level by level. If 10 is the parent of 11 and 12, and 11
  // that of 13, it becomes 10, 11, 12, 13, and then loses 10, the process asked about.
  for (std::size_t i = 0; i < found.size(); ++i)
    for (const ProcessStat &p : all)
      if (p.parent == found[i])
        found.push_back(p.pid);
  found.erase(found.begin());
  return found;
}

void endAll(const std::vector<pid_t> &pids, std::chrono::milliseconds grace) {
  for (auto it = pids.rbegin(); it != pids.rend(); ++it)
    if (processRunning(*it))
      ::kill(*it, SIGTERM);
  // One deadline for all of them: with 5 s of grace, if the first takes 4 s, the second has 1 s
  // left.
  const auto deadline = std::chrono::steady_clock::now() + grace;
  for (pid_t pid : pids) {
    while (processRunning(pid) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(20ms);
    if (processRunning(pid))
      ::kill(pid, SIGKILL);
  }
}
