/*
 * Blocks the stop signals and then looks at them while they are pending: through a signalfd, with
 * sigpending(), or with sigtimedwait(), which takes the one it returns. Blocking has to come
 * first, and before other threads start, since threads inherit the mask and an unblocked signal
 * would end the process.
 */
#include "system/stop_signals.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

namespace {
constexpr int stopSignalNumbers[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int otherEndingSignals[] = {SIGQUIT, SIGUSR1, SIGUSR2,
                                      SIGALRM, SIGXCPU, SIGVTALRM,
                                      SIGPROF, SIGPOLL, SIGPWR};
} // namespace

sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : stopSignalNumbers)
    sigaddset(&set, signal);
  return set;
}

sigset_t endingSignals() {
  sigset_t set = stopSignals();
  for (int signal : otherEndingSignals)
    sigaddset(&set, signal);
  // In glibc SIGRTMIN and SIGRTMAX are not compile-time constants, so these cannot join the tables
  // above.
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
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
  if (signals < 0) {
    // The sigprocmask() below may change errno, and the caller is to see signalfd()'s.
    const int why = errno;
    sigprocmask(SIG_UNBLOCK, &stops, nullptr);
    errno = why;
  }
  return signals;
}

void endOnStopWithin(int graceMs) {
  const sigset_t stops = stopSignals();
  // A descriptor of its own: it only looks, and leaves the signal pending
  // for the main loop to see.
  const int signals = signalfd(-1, &stops, SFD_CLOEXEC);
  if (signals < 0)
    return;
  try {
    std::thread([signals, graceMs] {
      pollfd watched{signals, POLLIN, 0};
      int ready;
      do
        ready = poll(&watched, 1, -1);
      while (ready < 0 && errno == EINTR);
      if (ready < 0)
        return;
      std::this_thread::sleep_for(std::chrono::milliseconds(graceMs));
      _exit(0);
    }).detach();
  } catch (const std::system_error &) {
    close(signals);
  }
}

bool stopComesWithin(int milliseconds) {
  // A signal already pending stays pending here, while sigtimedwait() below takes the one it
  // returns.
  if (stopPending())
    return true;
  const sigset_t stops = stopSignals();
  // 1500 ms becomes 1 s and 500000000 ns; tv_nsec has to stay below a whole second.
  const timespec wait{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  for (;;) {
    if (sigtimedwait(&stops, nullptr, &wait) > 0)
      return true;
    if (errno != EINTR)
      return false;
  }
}

bool stopPending() {
  sigset_t pending;
  if (sigpending(&pending) != 0)
    return false;
  for (int signal : stopSignalNumbers)
    if (sigismember(&pending, signal) == 1)
      return true;
  return false;
}
