// Live heap blocks and the bytes asked for them, counted at the allocation
// calls themselves. Unlike the allocator's own figures these do not depend on
// where blocks land: a block carved from a free chunk too small to split
// counts the bytes asked for, not the chunk's.
#pragma once

#include <cstddef>

struct allocation_count {
  std::size_t blocks = 0;
  std::size_t bytes = 0;
};

// The blocks made by operator new and by the program's own malloc, calloc
// and realloc calls (the binary is linked with those wrapped) that are not
// yet released.
allocation_count live_allocations();
