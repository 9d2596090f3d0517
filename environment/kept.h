// Blocks of data kept per environment of a trial: every trial sees the
// same environments in the same order, so what the first trial works out
// for its k-th environment can be set again in the later ones. The blocks
// of one store all have one size; a store keeps at most kept_budget bytes
// of them, and one that cannot be kept is simply worked out again.
#pragma once

#include <cstddef>
#include <cstring>

constexpr std::size_t kept_budget = std::size_t{32} << 20;  // bytes per store
// The heuristic powers a build took from pow (a double per pair with
// traffic) have a budget of their own: on 1002 cities at degree 0.1 the
// 101 environments of a trial take 40 MB of them, and each one not kept
// costs about 50,000 pow calls in every later trial.
constexpr std::size_t kept_power_budget = std::size_t{48} << 20;

struct kept_blocks {
  std::size_t block_bytes = 0;
  void** blocks = nullptr;  // per environment index, its block or null
  int capacity = 0;
};

// The block kept for environment `index`, or null.
const void* kept_block(const kept_blocks& kept, int index);
// Room for the block of environment `index`, kept from now on; null beyond
// the budget or when memory is short.
void* keep_block(kept_blocks& kept, int index);
// Releases every block; later blocks have `block_bytes` bytes.
void drop_blocks(kept_blocks& kept, std::size_t block_bytes);

// Fills `matrix` (one contiguous block of kept.block_bytes) for environment
// `index`: from its kept block, else by `compute`, keeping the result.
template <typename Compute>
void kept_or_computed(kept_blocks& kept, int index, void* matrix, Compute compute) {
  if (const void* block = kept_block(kept, index)) {
    std::memcpy(matrix, block, kept.block_bytes);
    return;
  }
  compute();
  if (void* block = keep_block(kept, index)) std::memcpy(block, matrix, kept.block_bytes);
}
