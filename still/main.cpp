// orbelane-still: the Orbelane drawing rendered off screen to a PNG file.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "still/offscreen.h"
#include "still/options.h"
#include "still/png_file.h"
#include "still/render.h"

namespace {
constexpr int badInput = 2;
constexpr int noContext = 1;

int fail(int status, const std::string &message) {
  std::fprintf(stderr, "orbelane-still: %s\n", message.c_str());
  return status;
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
} // namespace

int main(int argc, char **argv) {
  StillOptions options;
  if (const std::string error = parseOptions(
          std::vector<std::string>(argv + 1, argv + argc), options);
      !error.empty())
    return fail(badInput, error + " (see --help)");
  if (options.help) {
    std::fputs(stillUsage, stdout);
    return 0;
  }
  if (options.version) {
    std::printf("orbelane-still %s\n", ORBELANE_VERSION);
    return 0;
  }
  if (const std::string error = checkWritable(options.output); !error.empty())
    return fail(badInput, error);

  Offscreen offscreen;
  if (!offscreen.ok())
    return fail(noContext, offscreen.error());
  if (options.width > offscreen.maxSize() ||
      options.height > offscreen.maxSize())
    return fail(badInput, std::to_string(options.width) + "x" +
                              std::to_string(options.height) +
                              " is larger than this GL allows (" +
                              std::to_string(offscreen.maxSize()) +
                              " pixels a side at most)");
  if (!offscreen.makeCanvas(options.width, options.height))
    return fail(noContext, "cannot make a " + std::to_string(options.width) +
                               "x" + std::to_string(options.height) +
                               " canvas");
  {
    Progress progress(options.ticks);
    renderTicks(options.width, options.height, options.ticks, 0,
                [&](long done) { progress(done); });
  }
  if (const std::string error = writePng(options.output, options.width,
                                         options.height, offscreen.readRgb());
      !error.empty())
    return fail(badInput, error);
  return 0;
}
