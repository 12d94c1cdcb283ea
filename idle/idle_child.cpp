#include "idle/idle_child.h"

#include <glib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "system/say.h"

namespace {
bool executable(const std::string &path) {
  std::error_code error;
  return access(path.c_str(), X_OK) == 0 &&
         !std::filesystem::is_directory(path, error);
}
} // namespace

std::string findProgram(const std::string &name, std::string &why) {
  if (name.find('/') != std::string::npos) {
    if (executable(name))
      return name;
    why = "cannot run " + name + ": " +
          (access(name.c_str(), F_OK) == 0 ? "not an executable program"
                                           : std::strerror(errno));
    return {};
  }
  const char *path = std::getenv("PATH");
  const std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
  for (std::size_t start = 0;;) {
    const std::size_t colon = folders.find(':', start);
    const std::string folder = folders.substr(
        start, colon == std::string::npos ? colon : colon - start);
    // An empty entry is the working folder, as for a shell.
    const std::filesystem::path candidate =
        std::filesystem::path(folder.empty() ? "." : folder) / name;
    if (executable(candidate.string()))
      return candidate.string();
    if (colon == std::string::npos)
      break;
    start = colon + 1;
  }
  why = "cannot find " + name + " on PATH";
  return {};
}

std::string findOrbelane(std::string &why) {
  std::error_code error;
  const std::filesystem::path self =
      std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const std::string beside = (self.parent_path() / "orbelane").string();
    if (executable(beside))
      return beside;
  }
  const std::string found = findProgram("orbelane", why);
  if (found.empty())
    why = "cannot find orbelane beside " +
          (error ? std::string("this program") : self.string()) + " or on PATH";
  return found;
}

IdleChild::IdleChild(std::string path, std::vector<std::string> argv,
                     std::function<void()> done)
    : path_(std::move(path)), argv_(std::move(argv)), done_(std::move(done)) {}

IdleChild::~IdleChild() {
  for (unsigned source : {watch_, poll_, deadline_})
    if (source)
      g_source_remove(source);
}

bool IdleChild::start() {
  if (busy())
    return false;
  // Made before the fork: between fork and exec only calls that are safe
  // with GDBus's threads are made.
  std::vector<char *> args;
  for (std::string &arg : argv_)
    args.push_back(arg.data());
  args.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    say("orbelane-idle", "cannot start " + path_ + ": " + std::strerror(errno));
    return false;
  }
  if (pid == 0) {
    setpgid(0, 0);
    // The window ends with this program, however it ends (kill -KILL too):
    // the kernel tells the child of its parent's death. A parent gone
    // before this line has left the child to another one already.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
      _exit(0);
    // As it would start from a shell: the stop signals this program holds
    // back and the handlers GLib set are not the child's.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    for (int number = 1; number < NSIG; ++number)
      if (number != SIGKILL && number != SIGSTOP)
        sigaction(number, &plain, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execv(path_.c_str(), args.data());
    const char *why = std::strerror(errno);
    const char words[] = "orbelane-idle: cannot run ";
    [[maybe_unused]] ssize_t written = write(2, words, sizeof words - 1);
    written = write(2, path_.data(), path_.size());
    written = write(2, ": ", 2);
    written = write(2, why, std::strlen(why));
    written = write(2, "\n", 1);
    _exit(127);
  }
  // Also here, so that a signal to the group finds it even before the
  // child has run.
  setpgid(pid, pid);
  pid_ = pid;
  group_ = pid;
  ending_ = false;
  watch_ = g_child_watch_add(pid, reaped, this);
  return true;
}

void IdleChild::end() {
  if (!running())
    return;
  ending_ = true;
  endGroup();
}

void IdleChild::endGroup() {
  killpg(group_, SIGTERM);
  killpg(group_, SIGCONT); // one stopped would not see it
  if (!deadline_)
    deadline_ = g_timeout_add(endDeadlineMs, deadline, this);
}

void IdleChild::reaped(pid_t, int, void *data) {
  auto *child = static_cast<IdleChild *>(data);
  child->watch_ = 0; // a child watch's source ends once it has fired
  child->pid_ = 0;
  // What it started in its group ends with it: looked at until nothing is
  // left, or killed at the deadline.
  if (killpg(child->group_, 0) != 0) {
    child->finish();
    return;
  }
  child->ending_ = true;
  child->endGroup();
  if (!child->poll_)
    child->poll_ = g_timeout_add(20, lookAtGroup, child);
}

int IdleChild::lookAtGroup(void *data) {
  auto *child = static_cast<IdleChild *>(data);
  if (killpg(child->group_, 0) == 0)
    return G_SOURCE_CONTINUE;
  child->poll_ = 0;
  child->finish();
  return G_SOURCE_REMOVE;
}

int IdleChild::deadline(void *data) {
  auto *child = static_cast<IdleChild *>(data);
  child->deadline_ = 0;
  killpg(child->group_, SIGKILL);
  // The child itself is reaped by its watch; a group whose leader is gone
  // is done once killed.
  if (child->pid_ == 0) {
    if (child->poll_)
      g_source_remove(child->poll_);
    child->poll_ = 0;
    child->finish();
  }
  return G_SOURCE_REMOVE;
}

void IdleChild::finish() {
  if (deadline_)
    g_source_remove(deadline_);
  deadline_ = 0;
  group_ = 0;
  ending_ = false;
  done_();
}
