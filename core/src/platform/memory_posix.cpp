// Giving freed memory back on Linux, with glibc's allocator. It gives each
// thread an arena of its own, up to eight per core, and a new thread takes
// whichever arena is free: as every scan of a folder runs on a new thread, a
// scan's memory, and the result the window later frees, lie in one arena or
// another. An arena keeps what is freed in it: only the free top of its heap
// goes back, past a threshold glibc raises as large blocks are freed (to
// tens of megabytes after a large folder), and malloc_trim gives back the
// free pages inside the heaps but not the tops of arenas other than the
// main one. Each arena that a scan passed through so held a scan's worth
// of freed memory, resident: the window grew with each scan, by steps, and
// came down only when a scan happened to free the top of an arena.
// With one arena (M_ARENA_MAX = 1) every thread allocates from the main
// heap, and malloc_trim(0) gives back all of its free memory, inside and at
// its top. The threads then share that arena's lock: the scan thread and the
// window's take turns for the blocks that their own caches do not serve,
// which costs the scan nothing measurable (bench/README.md).
#include <malloc.h>

#include "memory.hpp"

namespace salvane::platform {

void allocate_from_one_heap() noexcept { ::mallopt(M_ARENA_MAX, 1); }

void release_free_memory() noexcept { ::malloc_trim(0); }

}  // namespace salvane::platform
