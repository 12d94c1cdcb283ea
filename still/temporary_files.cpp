#include "still/temporary_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "system/stop_signals.h"

namespace {
// The temporary files that exist right now, for the signal handler: a film
// and a picture can be on their way at once.
// Each is named relative to its folder's open descriptor, so it follows the
// folder if that is renamed meanwhile.
constexpr int slots = 2;
constexpr char temporaryPattern[] = ".orbelane-still-XXXXXX";
char temporary[slots][sizeof temporaryPattern];
int temporaryFolder[slots] = {-1, -1};
volatile sig_atomic_t haveTemporary[slots] = {};

} // namespace

// SIGXFSZ and SIGPIPE are ignored, not held: a file-size limit fails the
// write (EFBIG), and a pipe, FIFO or socket whose reader has gone fails it
// too (EPIPE), and each is reported like any other failed write, with the
// other output still written. A SIGPIPE sent by kill is ignored as well: in
// practice only a broken pipe sends it, and an ignored signal leaves no
// temporary file behind.
sigset_t heldSignals() { return endingSignals(); }

namespace {
void onFatalSignal(int signal) {
  for (int slot = 0; slot < slots; ++slot)
    if (haveTemporary[slot])
      unlinkat(temporaryFolder[slot], temporary[slot], 0);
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
} // namespace

int openTemporary(int folder, int &slot) {
  Held held;
  for (slot = 0; slot < slots && haveTemporary[slot]; ++slot) {
  }
  if (slot == slots) {
    errno = EMFILE;
    return -1;
  }
  static const char letters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static unsigned long long state = (unsigned long long)(getpid()) << 32 ^
                                    (unsigned long long)(time(nullptr));
  char *name = temporary[slot];
  std::memcpy(name, temporaryPattern, sizeof temporaryPattern);
  for (int attempt = 0; attempt < 100; ++attempt) {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    state = state * 6364136223846793005ULL + 1442695040888963407ULL +
            (unsigned long long)(now.tv_nsec);
    unsigned long long bits = state;
    for (std::size_t i = sizeof temporaryPattern - 7;
         i < sizeof temporaryPattern - 1; ++i, bits >>= 6)
      name[i] = letters[bits % (sizeof letters - 1)];
    const int fd =
        openat(folder, name,
               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      temporaryFolder[slot] = folder;
      haveTemporary[slot] = 1;
      return fd;
    }
    if (errno != EEXIST)
      return -1;
  }
  return -1;
}

void removeTemporary(int slot) {
  Held held;
  if (haveTemporary[slot])
    unlinkat(temporaryFolder[slot], temporary[slot], 0);
  haveTemporary[slot] = 0;
}

int placeTemporary(int slot, const char *name) {
  Held held;
  if (renameat(temporaryFolder[slot], temporary[slot], temporaryFolder[slot],
               name) != 0)
    return errno;
  haveTemporary[slot] = 0;
  return 0;
}

Stoppable::Stoppable() {
  const sigset_t set = heldSignals();
  pthread_sigmask(SIG_UNBLOCK, &set, &previous_);
}

Stoppable::~Stoppable() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

void guardTemporaryFiles() {
  struct sigaction action {};
  action.sa_handler = onFatalSignal;
  action.sa_flags = SA_RESETHAND;
  sigfillset(&action.sa_mask);
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  const sigset_t set = heldSignals();
  for (int s = 1; s < NSIG; ++s)
    if (sigismember(&set, s) == 1)
      sigaction(s, &action, nullptr);
  for (int s : faultSignals)
    sigaction(s, &action, nullptr);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void takeSignals() {
  const sigset_t set = heldSignals();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}
