#include "still/destination.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "cli/arguments.h"
#include "gl/memory_limit.h"
#include "still/temporary_files.h"

namespace {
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

// Out of memory under a memory limit, the limit is named too.
std::string because(const std::string &what, int error) {
  return what + ": " + std::strerror(error) +
         (error == ENOMEM ? memoryLimitNote() : std::string());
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
  Stoppable stoppable;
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

// Why a file named `path` cannot be made or replaced in the folder open as
// `folder`, or empty. Tries: a probe file is made there and removed again.
std::string probeReplaceable(const std::string &path, int folder, bool exists,
                             const struct stat &target) {
  const std::string dir = directoryOf(path);
  const long nameMax = fpathconf(folder, _PC_NAME_MAX);
  if (nameMax > 0 && long(nameOf(path).size()) > nameMax)
    return because("cannot write " + printable(path), ENAMETOOLONG);
  int slot = 0;
  const int fd = openTemporary(folder, slot);
  // The folder is there (it is open), so "no such file" says it takes no new
  // file at all, as /proc's folders do.
  if (fd < 0 && errno == ENOENT)
    return "cannot write " + printable(path) + ": " + printable(dir) +
           " takes no new files";
  if (fd < 0)
    return because("cannot write in " + printable(dir), errno);
  close(fd);
  removeTemporary(slot);
  if (!exists)
    return {};
  if (!S_ISLNK(target.st_mode) && access(path.c_str(), W_OK) != 0)
    return because("cannot replace " + printable(path), EACCES);
  // In a sticky folder only the owner of the file or of the folder (or
  // root) may replace the file.
  struct stat here {};
  const uid_t me = geteuid();
  if (fstat(folder, &here) == 0 && (here.st_mode & S_ISVTX) && me != 0 &&
      target.st_uid != me && here.st_uid != me)
    return because("cannot replace " + printable(path), EPERM);
  return {};
}

// Whether a descriptor was opened for writing.
bool writable(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}
// What a named output would be once written: the file or stream it is (when
// there), and the folder and name it is put at (when replaced).
struct Identity {
  bool isThere = false;
  dev_t device = 0;
  ino_t inode = 0;
  bool inFolder = false;
  dev_t folderDevice = 0;
  ino_t folderInode = 0;
  std::string name;
};

Identity identityOf(const std::string &path) {
  Identity id;
  struct stat here {};
  if (const int fd = namedDescriptor(path); fd >= 0) {
    if (fstat(fd, &here) == 0) {
      id.isThere = true;
      id.device = here.st_dev;
      id.inode = here.st_ino;
    }
    return id;
  }
  if (lstat(path.c_str(), &here) == 0) {
    struct stat target {};
    // A link to something written into is that thing; any other is replaced.
    if (S_ISLNK(here.st_mode) && stat(path.c_str(), &target) == 0 &&
        (S_ISCHR(target.st_mode) || S_ISFIFO(target.st_mode) ||
         S_ISSOCK(target.st_mode)))
      here = target;
    id.isThere = true;
    id.device = here.st_dev;
    id.inode = here.st_ino;
  }
  struct stat folder {};
  if (stat(directoryOf(path).c_str(), &folder) == 0) {
    id.inFolder = true;
    id.folderDevice = folder.st_dev;
    id.folderInode = folder.st_ino;
    id.name = nameOf(path);
  }
  return id;
}
} // namespace

bool sameDestination(const std::string &a, const std::string &b) {
  const Identity x = identityOf(a), y = identityOf(b);
  if (x.isThere && y.isThere && x.device == y.device && x.inode == y.inode)
    return true;
  return x.inFolder && y.inFolder && x.folderDevice == y.folderDevice &&
         x.folderInode == y.folderInode && x.name == y.name;
}

std::string Destination::prepare(const std::string &path,
                                 const std::string &kind) {
  path_ = path;
  if (const int fd = namedDescriptor(path); fd >= 0) {
    if (fcntl(fd, F_GETFD) < 0)
      return because("cannot write to " + printable(path), EBADF);
    if (!writable(fd))
      return "cannot write to " + printable(path) + ": not open for writing";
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
    return printable(path) + " is a directory";
  if (exists && S_ISBLK(target.st_mode))
    return printable(path) + " is a block device; not written to";
  if (exists && (S_ISCHR(target.st_mode) || S_ISFIFO(target.st_mode) ||
                 S_ISSOCK(target.st_mode))) {
    owned_ = true;
    if (S_ISSOCK(target.st_mode)) {
      stream_ = connectSocket(path);
    } else {
      Stoppable stoppable;
      stream_ = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    }
    if (stream_ < 0)
      return because("cannot write to " + printable(path), errno);
    if (isatty(stream_))
      return "will not write " + kind + " to the terminal " + printable(path);
    return {};
  }
  folder_ = ::open(directoryOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder_ < 0)
    return because("cannot write in " + printable(directoryOf(path)), errno);
  name_ = nameOf(path);
  return probeReplaceable(path, folder_, exists, here);
}

std::optional<std::uint64_t> Destination::freeBytes() const {
  struct statvfs space {};
  if (folder_ < 0 || fstatvfs(folder_, &space) != 0)
    return std::nullopt;
  return std::uint64_t(space.f_bavail) * space.f_frsize;
}

Destination::~Destination() {
  // Let go with its file still open (an output whose start threw): the
  // temporary file goes, and what was there stays.
  if (replacing_)
    removeTemporary(slot_);
  if (folder_ >= 0)
    ::close(folder_);
  if (owned_ && stream_ >= 0)
    ::close(stream_);
}

std::FILE *Destination::open(std::string &error) {
  int fd = -1;
  if (stream_ >= 0) {
    // A descriptor of its own, so closing the stream leaves the one named
    // be; one the tool opened itself is closed with it.
    fd = owned_ ? stream_ : fcntl(stream_, F_DUPFD_CLOEXEC, 3);
    stream_ = -1;
  } else {
    fd = openTemporary(folder_, slot_);
    if (fd < 0) {
      error =
          because("cannot write in " + printable(directoryOf(path_)), errno);
      return nullptr;
    }
    replacing_ = true;
    // The new file takes the usual permissions, not mkstemp's private ones.
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd, 0666 & ~mask) != 0) {
      error = because("cannot write " + printable(path_), errno);
      ::close(fd);
      removeTemporary(slot_);
      return nullptr;
    }
  }
  std::FILE *file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (!file) {
    error = because("cannot write " + printable(path_), errno);
    if (fd >= 0)
      ::close(fd);
    if (replacing_)
      removeTemporary(slot_);
  }
  return file;
}

std::string Destination::close(std::FILE *file, int why) {
  if (std::fclose(file) != 0 && why == 0)
    why = errno;
  if (why == 0 && replacing_)
    why = placeTemporary(slot_, name_.c_str());
  const bool written = why == 0;
  if (replacing_ && !written)
    removeTemporary(slot_);
  replacing_ = false;
  return written ? std::string()
                 : because("cannot write " + printable(path_), why);
}

std::string Destination::write(const std::function<int(std::FILE *)> &encode) {
  std::string error;
  std::FILE *file = open(error);
  if (!file)
    return error;
  return close(file, encode(file));
}
