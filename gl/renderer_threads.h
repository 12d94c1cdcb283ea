// How many threads Mesa's software renderer draws with.
#pragma once

// One rasteriser thread for llvmpipe, unless the user has set
// LP_NUM_THREADS: its threads cost more in waking than they save on a few
// hundred lines a tick (docs/performance.md measures the saver both ways).
// Called before the GL context is made.
void useOneRendererThread();
