// Giving freed memory back on Windows: every thread already allocates from
// the C runtime's one heap, which gives large blocks allocations of their
// own, released when freed, and decommits free ranges past its own
// thresholds; _heapmin has it coalesce its free blocks and decommit what it
// can of them (HeapCompact on that heap).
#include <malloc.h>

#include "memory.hpp"

namespace salvane::platform {

void allocate_from_one_heap() noexcept {}

void release_free_memory() noexcept { ::_heapmin(); }

}  // namespace salvane::platform
