#include "gl/memory_limit.h"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include "gl/quiet_mesa.h"

namespace {
constexpr long megabyte = 1024L * 1024;
// Measured with one arena at 1024x768: the libraries, the context and the
// canvas take about 400 MB of address space with no renderer thread, and
// each thread adds about 17 MB. Both are rounded up well, since a failed
// allocation inside Mesa ends the process instead of reporting.
constexpr long base = 512 * megabyte;
constexpr long perThread = 64 * megabyte;

const char *programName = "orbelane";

[[noreturn]] void onTerminate() {
  bool outOfMemory = false;
  try {
    if (const std::exception_ptr thrown = std::current_exception())
      std::rethrow_exception(thrown);
  } catch (const std::bad_alloc &) {
    outOfMemory = true;
  } catch (...) {
  }
  if (!outOfMemory)
    std::abort();
  char line[160];
  const int length = std::snprintf(line, sizeof line, "%s: out of memory%s\n",
                                   programName, memoryLimitNote().c_str());
  if (length > 0) {
    // Nothing is left to do if even this line cannot be written.
    [[maybe_unused]] const ssize_t written =
        write(QuietMesa::programErrors(), line,
              std::min<std::size_t>(std::size_t(length), sizeof line - 1));
  }
  _exit(1);
}
} // namespace

long memoryLimitBytes() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return -1;
  return long(std::min<rlim_t>(limit.rlim_cur, rlim_t(1) << 62));
}

void fitToMemoryLimit(long mostThreads) {
  const long limit = memoryLimitBytes();
  if (limit < 0)
    return;
  // Each thread's own arena would reserve 64 MB of address space.
  mallopt(M_ARENA_MAX, 1);
  if (std::getenv("LP_NUM_THREADS"))
    return;
  const long cores = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
  const long threads =
      std::clamp((limit - base) / perThread, 0L, std::min(cores, mostThreads));
  setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 1);
}

std::string memoryLimitNote() {
  const long limit = memoryLimitBytes();
  if (limit < 0)
    return {};
  return " under a memory limit of " + std::to_string(limit / megabyte) + " MB";
}

bool addressSpaceLeftFor(long bytes) {
  if (memoryLimitBytes() < 0 || bytes <= 0)
    return true;
  // Reserved without being touched, then given back: only the limit can
  // refuse it.
  void *room = mmap(nullptr, std::size_t(bytes), PROT_NONE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (room == MAP_FAILED)
    return false;
  munmap(room, std::size_t(bytes));
  return true;
}

void endOutOfMemoryInOneLine(const char *program) {
  programName = program;
  std::set_terminate(onTerminate);
}
