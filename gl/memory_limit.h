// A program under a limit on its address space (ulimit -v): Mesa's
// software renderer starts a thread per core, and each costs address space,
// so the threads are fitted to what the limit leaves.
#pragma once

#include <string>

// Called first, before any thread exists. Under a limit: one malloc arena
// for all threads, and llvmpipe's threads fitted to the limit (at most
// `mostThreads`) unless LP_NUM_THREADS is set already. Without a limit it
// changes nothing.
void fitToMemoryLimit(long mostThreads = 16);

// The limit in bytes, or -1 without one.
long memoryLimitBytes();

// Whether `bytes` more of address space can be had now: always without a
// limit. Mesa's software renderer does not check all its allocations, so
// what would fail inside it is asked for here first.
bool addressSpaceLeftFor(long bytes);

// std::bad_alloc thrown where nothing can catch it (inside Mesa's C) ends
// the process with status 1 and the line "PROGRAM: out of memory", the
// limit named if there is one, rather than the runtime's two lines and an
// abort.
void endOutOfMemoryInOneLine(const char *program);

// " under a memory limit of N MB" when there is one, else empty: said with
// a failure that the limit may have caused.
std::string memoryLimitNote();
