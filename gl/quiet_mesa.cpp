/*
 * Lends descriptor 2 to /dev/null for an object's lifetime, keeping the real one in a process-wide
 * variable.
 */
#include "gl/quiet_mesa.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace {
// The real standard error while it is lent to /dev/null, else -1.
volatile int saved = -1;
} // namespace

QuietMesa::QuietMesa() {
  // An object made while another is quiet does nothing, so only the outer one restores.
  if (std::getenv("LIBGL_DEBUG") || std::getenv("EGL_LOG_LEVEL") || saved >= 0)
    return;
  const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (nowhere < 0)
    return;
  // Numbered 3 or above, clear of the standard streams, and closed on exec.
  const int real = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (real >= 0 && dup2(nowhere, STDERR_FILENO) >= 0) {
    saved = real;
    quiet_ = true;
  } else if (real >= 0) {
    close(real);
  }
  close(nowhere);
}

QuietMesa::~QuietMesa() {
  if (!quiet_)
    return;
  dup2(saved, STDERR_FILENO);
  close(saved);
  saved = -1;
}

int QuietMesa::programErrors() { return saved >= 0 ? saved : STDERR_FILENO; }
