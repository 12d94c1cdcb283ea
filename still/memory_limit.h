// The still tool under a limit on its address space (ulimit -v): Mesa's
// software renderer starts a thread per core, and each costs address space,
// so the threads are fitted to what the limit leaves.
#pragma once

#include <string>

// Called first, before any thread exists. Under a limit: one malloc arena
// for all threads, and llvmpipe's threads fitted to the limit unless
// LP_NUM_THREADS is set already. Without a limit it changes nothing.
void fitToMemoryLimit();

// " under a memory limit of N MB" when there is one, else empty: said with
// a failure that the limit may have caused.
std::string memoryLimitNote();

// The film encoder's threads: `wanted`, or fewer under a limit too small
// for them (x264's frame threads each hold frames of their own).
int filmThreadsForMemoryLimit(int wanted);
