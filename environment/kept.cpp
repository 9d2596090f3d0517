/*
 * Grows a table of block pointers on demand and allocates each block the first time its index is
 * asked for.
 */
#include "environment/kept.h"

#include <cstdlib>

const void* kept_block(const kept_blocks& kept, int index) {
  return index >= 0 && index < kept.capacity ? kept.blocks[index] : nullptr;
}

void* keep_block(kept_blocks& kept, int index) {
  // A zero size would divide by zero below.
  if (index < 0 || kept.block_bytes == 0) return nullptr;
  if (index >= kept.capacity) {
    const std::size_t most = kept_budget / kept.block_bytes;
    if (static_cast<std::size_t>(index) >= most) return nullptr;
    int capacity = kept.capacity == 0 ? 128 : 2 * kept.capacity;
    while (capacity <= index) capacity *= 2;
    // With 1 MiB blocks, most is 32, so index 5 gets 32 slots rather than 128.
    if (static_cast<std::size_t>(capacity) > most) capacity = static_cast<int>(most);
    void* grown = std::realloc(kept.blocks, static_cast<std::size_t>(capacity) * sizeof(void*));
    if (grown == nullptr) return nullptr;
    kept.blocks = static_cast<void**>(grown);
    // realloc leaves the added slots unset, and null is what marks a block as not yet allocated.
    for (int k = kept.capacity; k < capacity; k++) kept.blocks[k] = nullptr;
    kept.capacity = capacity;
  }
  if (kept.blocks[index] == nullptr) kept.blocks[index] = std::malloc(kept.block_bytes);
  return kept.blocks[index];
}

void drop_blocks(kept_blocks& kept, std::size_t block_bytes) {
  for (int k = 0; k < kept.capacity; k++) std::free(kept.blocks[k]);
  std::free(kept.blocks);
  kept = kept_blocks{block_bytes, nullptr, 0};
}
