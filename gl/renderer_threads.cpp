/*
 * Overwrite is 0, so a value already set stays.
 */
#include "gl/renderer_threads.h"

#include <cstdlib>

void useOneRendererThread() { setenv("LP_NUM_THREADS", "1", 0); }
