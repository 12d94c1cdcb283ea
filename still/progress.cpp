#include "still/progress.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace {
constexpr int widestBar = 40;
constexpr int narrowestBar = 10; // below this the bar says too little

std::string timeText(double seconds) {
  const long s = long(std::ceil(seconds));
  if (s < 60)
    return std::to_string(s) + " s left";
  const long minutes = (s + 59) / 60;
  if (minutes < 60)
    return std::to_string(minutes) + " min left";
  if (minutes < 48 * 60)
    return std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) +
           " min left";
  return std::to_string((minutes + 24 * 60 - 1) / (24 * 60)) + " days left";
}

int terminalColumns(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
    return size.ws_col;
  return 80;
}
} // namespace

std::string progressLine(double fraction, std::optional<double> secondsLeft,
                         int columns) {
  fraction = std::clamp(fraction, 0.0, 1.0);
  const int percent = int(100 * fraction);
  std::string share = std::to_string(percent) + "%";
  share.insert(0, 4 - share.size(), ' ');
  const std::string left =
      secondsLeft ? std::string("  ").append(timeText(*secondsLeft)) : "";
  // The last column stays empty: a terminal that wraps on it would start a
  // line of its own.
  const int room = columns - 1;
  const int bar =
      std::min(widestBar, room - 3 - int(share.size() + left.size()));
  if (bar >= narrowestBar) {
    const int filled = int(bar * fraction);
    // Appended rather than added up: GCC 12's -Wrestrict misreads a sum
    // that starts with a literal, at -O2.
    std::string line = "[";
    line.append(filled, '#').append(bar - filled, ' ').append("] ");
    return line.append(share).append(left);
  }
  std::string brief = std::to_string(percent) + "%" + left;
  if (int(brief.size()) <= room)
    return brief;
  brief = std::to_string(percent) + "%";
  return int(brief.size()) <= room ? brief : std::string();
}

Progress::Progress(long total)
    : total_(total),
      terminal_(isatty(STDERR_FILENO) ? fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3)
                                      : -1) {}

Progress::~Progress() {
  if (!drawn_.empty())
    say("\n");
  if (terminal_ >= 0)
    close(terminal_);
}

void Progress::operator()(long done) {
  using namespace std::chrono;
  if (terminal_ < 0 || (done % 16 != 0 && done != total_))
    return;
  const double elapsed = duration<double>(steady_clock::now() - start_).count();
  if (drawn_.empty() && elapsed < 1)
    return;
  const double fraction = double(done) / double(total_);
  // The rate so far says little in the first seconds, or of a render whose
  // first ticks are slower than the rest (the first tile's set-up).
  std::optional<double> left;
  if (done > 0 && done < total_ && elapsed >= 2 &&
      (fraction >= 0.05 || elapsed >= 10))
    left = elapsed * (1 - fraction) / fraction;
  const std::string line =
      progressLine(fraction, left, terminalColumns(terminal_));
  if (line.empty() || line == drawn_)
    return;
  drawn_ = line;
  say("\r" + line + "\033[K");
}

void Progress::say(const std::string &text) const {
  const ssize_t written = write(terminal_, text.data(), text.size());
  (void)written;
}
