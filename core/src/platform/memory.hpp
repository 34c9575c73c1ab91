// Giving the memory the program freed back to the system. One implementation
// per system, chosen by the build (memory_posix.cpp, memory_win.cpp).
#pragma once

namespace salvane::platform {

// Has every thread allocate from one heap, so that release_free_memory
// reaches all the memory the program freed, whichever thread allocated it.
// Once, at the start of the program, before any other thread.
void allocate_from_one_heap() noexcept;

// Returns to the system the pages of freed memory that the allocator still
// holds, wherever they lie in its heap, so that the resident memory comes
// down to what is in use. Costs a walk over the free memory, tens of
// milliseconds after a large folder's scan: for after a large piece of work
// let go of what it held, not for every frame.
void release_free_memory() noexcept;

}  // namespace salvane::platform
