// Counts live blocks in a side table keyed by address, so that a pointer
// this file did not see (one made inside a library and released by the
// program's free) is simply passed on.
#include "allocation_count.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

extern "C" {
// The linker's wrap option sends calls to malloc into __wrap_malloc and resolves __real_malloc to
// the library's function; the other three pairs work alike.
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* block, std::size_t size);
void __real_free(void* block);
}

namespace {

// Open addressing with deletion marks; far more slots than the test's live
// blocks, so it never fills.
constexpr std::size_t slot_count = std::size_t{1} << 18;
// Address 1 cannot be a heap block, so it marks a released slot that forget must probe past, where
// a null slot ends its search.
void* const erased = reinterpret_cast<void*>(std::uintptr_t{1});
struct slot {
  void* block;
  std::size_t bytes;
};
slot table[slot_count];
allocation_count live;
std::atomic_flag busy = ATOMIC_FLAG_INIT;

// A spin lock that is not recursive: taking a second guard while holding one would spin forever.
struct guard {
  guard() { while (busy.test_and_set(std::memory_order_acquire)) {} }
  ~guard() { busy.clear(std::memory_order_release); }
};

// Drops the low four bits, multiplies, and keeps the top 18 bits as the index; 18 must match the
// shift in slot_count.
std::size_t home(void* block) {
  return (reinterpret_cast<std::uintptr_t>(block) >> 4) * 0x9E3779B97F4A7C15ull >> (64 - 18);
}

void note(void* block, std::size_t bytes) {
  if (block == nullptr) return;
  guard g;
  std::size_t i = home(block);
  while (table[i].block != nullptr && table[i].block != erased) i = (i + 1) % slot_count;
  table[i] = {block, bytes};
  live.blocks++;
  live.bytes += bytes;
}

void forget(void* block) {
  if (block == nullptr) return;
  guard g;
  std::size_t i = home(block);
  // The probe count bounds the search because released slots never turn null again; an unknown
  // address leaves the counts alone.
  for (std::size_t probes = 0; probes < slot_count && table[i].block != nullptr;
       probes++, i = (i + 1) % slot_count) {
    if (table[i].block == block) {
      live.blocks--;
      live.bytes -= table[i].bytes;
      table[i].block = erased;
      return;
    }
  }
}

void* counted_new(std::size_t size) {
  // A request for 0 bytes allocates 1 to get a distinct pointer but is recorded as 0.
  void* block = __real_malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  note(block, size);
  return block;
}

void counted_delete(void* block) {
  // Forgotten before it is freed, since another thread could be given the same address at once and
  // note it.
  forget(block);
  __real_free(block);
}

}  // namespace

allocation_count live_allocations() {
  guard g;
  return live;
}

extern "C" {
void* __wrap_malloc(std::size_t size) {
  void* block = __real_malloc(size);
  note(block, size);
  return block;
}
void* __wrap_calloc(std::size_t count, std::size_t size) {
  void* block = __real_calloc(count, size);
  // If the product overflows, calloc returns null and note ignores the wrapped figure.
  note(block, count * size);
  return block;
}
void* __wrap_realloc(void* block, std::size_t size) {
  void* moved = __real_realloc(block, size);
  // A null result for a non-zero size means the old block is still allocated, so its entry stays.
  if (moved != nullptr || size == 0) forget(block);
  note(moved, size);
  return moved;
}
void __wrap_free(void* block) { counted_delete(block); }
}

void* operator new(std::size_t size) { return counted_new(size); }
void* operator new[](std::size_t size) { return counted_new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  void* block = __real_malloc(size == 0 ? 1 : size);
  note(block, size);
  return block;
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* block) noexcept { counted_delete(block); }
void operator delete[](void* block) noexcept { counted_delete(block); }
void operator delete(void* block, std::size_t) noexcept { counted_delete(block); }
void operator delete[](void* block, std::size_t) noexcept { counted_delete(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { counted_delete(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { counted_delete(block); }
