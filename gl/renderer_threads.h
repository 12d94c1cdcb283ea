// How many threads Mesa's software renderer draws with.
#pragma once

// One rasteriser thread for llvmpipe, unless the user has set
// LP_NUM_THREADS: its threads cost more in waking than they save on a few
// hundred lines a tick (for the saver, 15 % of a core at 1920x1080 against
// 8 % on one thread, measured). Called before the GL context is made.
void useOneRendererThread();
