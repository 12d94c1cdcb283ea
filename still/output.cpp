#include "still/output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "cli/arguments.h"

namespace {
// The temporary files that exist right now, for the signal handler: a film
// and a picture can be on their way at once.
constexpr int slots = 2;
char temporary[slots][PATH_MAX + 32];
volatile sig_atomic_t haveTemporary[slots] = {};

// Signals whose default ends the process and that a program can catch.
// The first ones arrive from outside and can be held back.
constexpr int asynchronous[] = {SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGPIPE,
                                SIGUSR1,   SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ,
                                SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR};
constexpr int synchronous[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE,
                               SIGILL,  SIGTRAP, SIGSYS};

sigset_t heldSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : asynchronous)
    sigaddset(&set, s);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
    sigaddset(&set, s);
  return set;
}

void onFatalSignal(int signal) {
  for (int slot = 0; slot < slots; ++slot)
    if (haveTemporary[slot])
      unlink(temporary[slot]);
  // The handler was reset on entry: raised again, it ends the process as
  // the signal would have, once this returns.
  raise(signal);
}

// Holds the signals back while the temporary file and its record change.
class Held {
public:
  Held() {
    const sigset_t set = heldSignals();
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
  }
  ~Held() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

private:
  sigset_t previous_;
};

std::string directoryOf(const std::string &path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string &path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string because(const std::string &what, int error) {
  return what + ": " + std::strerror(error);
}

// A new file beside `path`, recorded for the signal handler in a free slot,
// whose number is left in `slot`; -1 on failure.
int openTemporary(const std::string &path, int &slot) {
  const std::string name = directoryOf(path) + "/.orbelane-still-XXXXXX";
  if (name.size() >= sizeof temporary[0]) {
    errno = ENAMETOOLONG;
    return -1;
  }
  Held held;
  for (slot = 0; slot < slots && haveTemporary[slot]; ++slot) {
  }
  if (slot == slots) {
    errno = EMFILE;
    return -1;
  }
  std::memcpy(temporary[slot], name.c_str(), name.size() + 1);
  const int fd = mkostemp(temporary[slot], O_CLOEXEC);
  haveTemporary[slot] = fd >= 0;
  return fd;
}

void removeTemporary(int slot) {
  Held held;
  if (haveTemporary[slot])
    unlink(temporary[slot]);
  haveTemporary[slot] = 0;
}

int connectSocket(const std::string &path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr *>(&address),
                         sizeof address) != 0) {
    const int why = errno;
    close(fd);
    errno = why;
    return -1;
  }
  return fd;
}

// The descriptor a name stands for: "-" and /dev/stdout for standard output,
// /dev/fd/N and /proc/self/fd/N for N; else -1. Written into as it is, never
// reopened or replaced.
int namedDescriptor(const std::string &path) {
  if (path == "-" || path == "/dev/stdout")
    return STDOUT_FILENO;
  if (path == "/dev/stderr")
    return STDERR_FILENO;
  for (const char *prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    long fd = 0;
    if (path.starts_with(prefix) &&
        (path == std::string(prefix) + "0" ||
         parseWhole(path.substr(std::strlen(prefix)), INT_MAX, fd)))
      return int(fd);
  }
  return -1;
}

// Why a file named `path` cannot be made or replaced, or empty. Tries: a
// probe file is made in the folder and removed again.
std::string probeReplaceable(const std::string &path, bool exists,
                             const struct stat &target) {
  const std::string dir = directoryOf(path);
  const long nameMax = pathconf(dir.c_str(), _PC_NAME_MAX);
  if (nameMax > 0 && long(nameOf(path).size()) > nameMax)
    return because("cannot write " + shown(path), ENAMETOOLONG);
  int slot = 0;
  const int fd = openTemporary(path, slot);
  if (fd < 0)
    return because("cannot write in " + shown(dir), errno);
  close(fd);
  removeTemporary(slot);
  if (!exists)
    return {};
  if (!S_ISLNK(target.st_mode) && access(path.c_str(), W_OK) != 0)
    return because("cannot replace " + shown(path), EACCES);
  // In a sticky folder only the owner of the file or of the folder (or
  // root) may replace the file.
  struct stat folder {};
  const uid_t me = geteuid();
  if (stat(dir.c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) &&
      me != 0 && target.st_uid != me && folder.st_uid != me)
    return because("cannot replace " + shown(path), EPERM);
  return {};
}
} // namespace

void guardTemporaryFiles() {
  struct sigaction action {};
  action.sa_handler = onFatalSignal;
  action.sa_flags = SA_RESETHAND;
  sigfillset(&action.sa_mask);
  for (int s : asynchronous)
    sigaction(s, &action, nullptr);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
    sigaction(s, &action, nullptr);
  for (int s : synchronous)
    sigaction(s, &action, nullptr);
  const sigset_t set = heldSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void takeSignals() {
  const sigset_t set = heldSignals();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

std::string Output::prepare(const std::string &path, const std::string &kind) {
  path_ = path;
  if (const int fd = namedDescriptor(path); fd >= 0) {
    if (fcntl(fd, F_GETFD) < 0)
      return because("cannot write to " + shown(path), EBADF);
    if (isatty(fd))
      return "will not write " + kind +
             " to a terminal: name a file, or send standard output to a "
             "file or a pipe";
    stream_ = fd;
    return {};
  }
  struct stat here {};
  const bool exists = lstat(path.c_str(), &here) == 0;
  struct stat target = here;
  // A link is replaced unless it leads to something that is written into.
  if (exists && S_ISLNK(here.st_mode) && stat(path.c_str(), &target) != 0)
    target = here;
  if (exists && S_ISDIR(target.st_mode))
    return shown(path) + " is a directory";
  if (exists && S_ISBLK(target.st_mode))
    return shown(path) + " is a block device; not written to";
  if (exists && (S_ISCHR(target.st_mode) || S_ISFIFO(target.st_mode) ||
                 S_ISSOCK(target.st_mode))) {
    owned_ = true;
    stream_ = S_ISSOCK(target.st_mode)
                  ? connectSocket(path)
                  : ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (stream_ < 0)
      return because("cannot write to " + shown(path), errno);
    if (isatty(stream_))
      return "will not write " + kind + " to the terminal " + shown(path);
    return {};
  }
  return probeReplaceable(path, exists, here);
}

std::FILE *Output::open(std::string &error) {
  int fd = -1;
  if (stream_ >= 0) {
    // A descriptor of its own, so closing the stream leaves the one named
    // be; one the tool opened itself is closed with it.
    fd = owned_ ? stream_ : fcntl(stream_, F_DUPFD_CLOEXEC, 3);
    stream_ = -1;
  } else {
    fd = openTemporary(path_, slot_);
    if (fd < 0) {
      error = because("cannot write in " + shown(directoryOf(path_)), errno);
      return nullptr;
    }
    replacing_ = true;
    // The new file takes the usual permissions, not mkstemp's private ones.
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd, 0666 & ~mask) != 0) {
      error = because("cannot write " + shown(path_), errno);
      ::close(fd);
      removeTemporary(slot_);
      return nullptr;
    }
  }
  std::FILE *file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (!file) {
    error = because("cannot write " + shown(path_), errno);
    if (fd >= 0)
      ::close(fd);
    if (replacing_)
      removeTemporary(slot_);
  }
  return file;
}

std::string Output::close(std::FILE *file, int why) {
  if (std::fclose(file) != 0 && why == 0)
    why = errno;
  if (why == 0 && replacing_) {
    Held held;
    if (std::rename(temporary[slot_], path_.c_str()) != 0)
      why = errno;
    else
      haveTemporary[slot_] = 0;
  }
  const bool written = why == 0;
  if (replacing_ && !written)
    removeTemporary(slot_);
  replacing_ = false;
  return written ? std::string() : because("cannot write " + shown(path_), why);
}

std::string Output::write(const std::function<int(std::FILE *)> &encode) {
  std::string error;
  std::FILE *file = open(error);
  if (!file)
    return error;
  return close(file, encode(file));
}
