/*
 * Blocks the stop signals so that they stay pending instead of ending the process, then lets a
 * caller read them from a descriptor, wait for one or just look.
 */
#include "cli/stop_signals.h"

#include <sys/signalfd.h>

#include <cerrno>

namespace {
constexpr int stopSignalNumbers[] = {SIGTERM, SIGINT, SIGHUP};
} // namespace

sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : stopSignalNumbers)
    sigaddset(&set, signal);
  return set;
}

void holdStopSignals() {
  const sigset_t stops = stopSignals();
  sigprocmask(SIG_BLOCK, &stops, nullptr);
}

int watchStopSignals() {
  holdStopSignals();
  const sigset_t stops = stopSignals();
  const int signals = signalfd(-1, &stops, SFD_CLOEXEC);
  // Without a descriptor the signals are unblocked again, and errno is kept from signalfd for the
  // caller.
  if (signals < 0) {
    const int why = errno;
    sigprocmask(SIG_UNBLOCK, &stops, nullptr);
    errno = why;
  }
  return signals;
}

bool stopComesWithin(int milliseconds) {
  if (stopPending())
    return true;
  const sigset_t stops = stopSignals();
  // 1500 ms becomes 1 s and 500000000 ns.
  const timespec wait{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  for (;;) {
    if (sigtimedwait(&stops, nullptr, &wait) > 0)
      return true;
    if (errno != EINTR)
      return false;
  }
}

// Looks without consuming; only blocked signals stay pending, so holdStopSignals must come first.
bool stopPending() {
  sigset_t pending;
  if (sigpending(&pending) != 0)
    return false;
  for (int signal : stopSignalNumbers)
    if (sigismember(&pending, signal) == 1)
      return true;
  return false;
}
