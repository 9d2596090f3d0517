// Cheap refusals of neighbour-list offers. Most offers of a city to a list
// change nothing; each list keeps a gate, one float in a compact array, so
// that an offer is refused from the gate and the cost alone, and only the
// offers that may change a list are made in full, in the same order. With
// the lists shared, a city's offers are its row of costs, screened in one
// pass over the gates and the row (a loop the compiler turns into SSE2
// compares); kept apart, p1's offers are a column, screened as it is read.
//
// Why the lists come out the same, bit for bit: an offer of cost w to list
// L changes nothing exactly when
//   !(L.maxdist > w) && !(L.fourthdist > w || (!(w < sentinel) && L.nn[4] == -1)).
// For w < sentinel (so not a number either) the second part's inner test is
// false, and the condition is !(m > w) && !(f > w) with m = L.maxdist and
// f = L.fourthdist. The gate is the larger of m and f, a NaN counting as
// neither (both NaN: NaN); then (gate > w) == (m > w || f > w) for every
// such w, as a comparison with a NaN is false. Costs at or above the
// sentinel, or not a number, are always made in full. So an offer is
// skipped only when the full offer would change nothing, every other offer
// is made in full, in ascending list order, and the gate is taken again
// from the list after it. A row pass offers one city to each list at most
// once, so the gates screened at its start are those each full offer would
// have read.
#pragma once

#include <cstdint>
#include <cstring>

#include "genius/tourvex.h"

// The gate of a list, as above.
inline float list_gate(const proxnoeud& L) {
  const float m = L.maxdist;
  const float f = L.fourthdist;
  return (f > m || m != m) ? f : m;
}

// Whether an offer of cost w may change the list gated by `gate`; when
// false, the full offer would change nothing.
inline bool may_change(float gate, float w) { return gate > w || !(w < search_sentinel); }

// flags[i] = 1 where the offer of cost w[i] to the list gated by gate[i]
// may change it, 0 where it cannot, for i = 1..n; flags[n + 1 .. n + 8]
// are cleared so that the flags can be read eight at a time.
inline void mark_offers(const float* gate, const float* w, unsigned char* flags, int n) {
  for (int i = 1; i <= n; i++)
    // may_change without its branch, so that the loop is vectorised.
    flags[i] = static_cast<unsigned char>((gate[i] > w[i]) | !(w[i] < search_sentinel));
  std::memset(flags + n + 1, 0, 8);
}

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "for_marked reads the flags little-endian");

// Calls make(i) for every i = 1..n whose flag is set, in ascending order.
template <typename Make>
inline void for_marked(const unsigned char* flags, int n, Make make) {
  for (int base = 1; base <= n; base += 8) {
    std::uint64_t word;
    std::memcpy(&word, flags + base, sizeof word);
    while (word != 0) {
      // Flags are 0 or 1, one bit per byte; little-endian, byte k is bits
      // 8k..8k+7, so the lowest set bit is the lowest marked i.
      const int i = base + (__builtin_ctzll(word) >> 3);
      word &= word - 1;
      make(i);
    }
  }
}
