/*
 * Writes a line straight to a descriptor with write(), past stdio's buffers, and then either goes
 * on or ends the process at once.
 */
#include "system/say.h"

#include <unistd.h>

#include <cstring>

void say(const char *program, const std::string &line) {
  const std::string text = std::string(program) + ": " + line + "\n";
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote =
        write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (wrote <= 0)
      return; // nowhere left to tell it
    done += std::size_t(wrote);
  }
}

void sayAndEnd(int fd, const char *line) {
  const ssize_t written = write(fd, line, std::strlen(line));
  (void)written;
  _exit(1);
}
