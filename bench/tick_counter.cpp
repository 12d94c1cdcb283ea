// Preloaded into orbelane by the soak run: counts the ticks (each asks for
// one redisplay) and writes the count to $ORBELANE_TICK_FILE at exit.
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {
std::atomic<long> ticks{0};

struct Report {
  ~Report() {
    if (const char *path = std::getenv("ORBELANE_TICK_FILE"))
      if (FILE *f = std::fopen(path, "w")) {
        std::fprintf(f, "%ld\n", ticks.load());
        std::fclose(f);
      }
  }
} report;
} // namespace

extern "C" void glutPostRedisplay() {
  using Next = void (*)();
  static const Next next =
      reinterpret_cast<Next>(dlsym(RTLD_NEXT, "glutPostRedisplay"));
  ++ticks;
  next();
}
