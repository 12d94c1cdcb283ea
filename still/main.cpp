// orbelane-still: the Orbelane drawing rendered off screen to a PNG file.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "field/circle.h"
#include "still/offscreen.h"
#include "still/options.h"
#include "still/output.h"
#include "still/render.h"

namespace {
constexpr int environmentFailure = 1; // no EGL, out of memory, a failed write
constexpr int badUsage = 2;

int fail(int status, const std::string &message) {
  std::fprintf(stderr, "orbelane-still: %s\n", message.c_str());
  return status;
}

int printed(const char *text) {
  std::fputs(text, stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    return fail(environmentFailure, std::string("cannot write to standard "
                                                "output: ") +
                                        std::strerror(errno));
  return 0;
}

// A bar on a terminal, for renders that take longer than a second.
class Progress {
public:
  explicit Progress(long total) : total_(total), shown_(isatty(2)) {}
  ~Progress() {
    if (drawn_)
      std::fputs("\n", stderr);
  }
  void operator()(long done) {
    using namespace std::chrono;
    if (!shown_ || (done % 16 != 0 && done != total_))
      return;
    if (!drawn_ && steady_clock::now() - start_ < seconds(1))
      return;
    const int percent = int(100 * done / total_);
    if (drawn_ && percent == percent_)
      return;
    drawn_ = true;
    percent_ = percent;
    const int width = 40;
    const int filled = int(width * done / total_);
    std::fprintf(stderr, "\r[%s%s] %3d%%", std::string(filled, '#').c_str(),
                 std::string(width - filled, ' ').c_str(), percent);
  }

private:
  long total_;
  bool shown_;
  bool drawn_ = false;
  int percent_ = -1;
  std::chrono::steady_clock::time_point start_ =
      std::chrono::steady_clock::now();
};

int run(const StillOptions &options) {
  Output output;
  if (const std::string error = output.prepare(options.output); !error.empty())
    return fail(badUsage, error);

  const std::string size =
      std::to_string(options.width) + "x" + std::to_string(options.height);
  Offscreen offscreen;
  // Mesa's threads exist now, with the signals held back; from here on only
  // this thread takes them.
  takeSignals();
  if (!offscreen.ok())
    return fail(environmentFailure, offscreen.error());
  if (options.width > offscreen.maxSize() ||
      options.height > offscreen.maxSize())
    return fail(badUsage, size + " is larger than this GL allows (" +
                              std::to_string(offscreen.maxSize()) +
                              " pixels a side at most)");
  if (!offscreen.makeCanvas(options.width, options.height))
    return fail(environmentFailure, "cannot make a " + size + " canvas");
  startRandom(options.seed);
  {
    Progress progress(options.ticks);
    renderTicks(options.width, options.height, options.ticks, 0,
                [&](long done) { progress(done); });
  }
  std::vector<std::uint8_t> rgb;
  try {
    rgb = offscreen.readRgb();
  } catch (const std::bad_alloc &) {
    return fail(environmentFailure,
                "out of memory reading back the " + size + " picture");
  }
  if (const std::string error =
          output.write(options.width, options.height, rgb);
      !error.empty())
    return fail(environmentFailure, error);
  return 0;
}
} // namespace

int main(int argc, char **argv) {
  guardTemporaryFiles();
  StillOptions options;
  if (const std::string error = parseOptions(
          std::vector<std::string>(argv + 1, argv + argc), options);
      !error.empty())
    return fail(badUsage, error + " (see --help)");
  if (options.help)
    return printed(stillUsage);
  if (options.version)
    return printed("orbelane-still " ORBELANE_VERSION "\n");
  try {
    return run(options);
  } catch (const std::bad_alloc &) {
    return fail(environmentFailure, "out of memory");
  }
}
