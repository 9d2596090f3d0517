// How the scans read the tracked ring: next, prev and rank of a city, and
// the position tests on ranks, the only things they ask of it.
// They read the per-city table the moves keep beside the elements
// (Tourvex::city_place): the same cities without the chase through the links.
#pragma once

#include <cstdint>

#include "genius/tourvex.h"

// The scans' position tests on ranks: whether rank r lies in the forward
// stretch from a to b along the ring, which wraps past the largest rank
// when b is below a (and is empty when a == b). Taken in unsigned
// arithmetic, in fewer operations than the plain tests of the wrapped and
// unwrapped cases, and without branches: the scans combine them with other
// tests into one branch, as the answers are hard to predict.
//
// Why they agree: let D(p, q) be q - p taken modulo 2^64 (unsigned
// subtraction of the ranks' bit patterns), which is the distance from p
// forward to q on a cycle of 2^64 values. Ranks are long long, so every
// rank is a distinct point of that cycle, and moving forward from a to b
// passes exactly the values of the stretch the plain tests name (wrapping
// past the largest rank when b < a). So
//   r in [a, b)  iff  D(a, r) <  D(a, b),
//   r in (a, b]  iff  D(a, r) - 1 < D(a, b)  (r = a gives 2^64 - 1, out),
//   r in (a, b)  iff  D(a, r) - 1 < D(a, b) - 1, and a != b,
// where a == b gives D(a, b) = 0: [a, a) and (a, a] are empty as the plain
// tests say, and (a, a) is kept empty by the a != b term.
inline std::uint64_t rank_distance(long long from, long long to) {
  return static_cast<std::uint64_t>(to) - static_cast<std::uint64_t>(from);
}
// r in (a, b).
inline bool open_between(long long a, long long b, long long r) {
  return (rank_distance(a, r) - 1 < rank_distance(a, b) - 1) & (a != b);
}
// r in (a, b].
inline bool after_up_to(long long a, long long b, long long r) {
  return rank_distance(a, r) - 1 < rank_distance(a, b);
}
// r in [a, b).
inline bool from_before(long long a, long long b, long long r) {
  return rank_distance(a, r) < rank_distance(a, b);
}

// The position tests above, as every view asks them.
struct rank_tests {
  static bool open(long long a, long long b, long long r) { return open_between(a, b, r); }
  static bool after(long long a, long long b, long long r) { return after_up_to(a, b, r); }
  static bool before_end(long long a, long long b, long long r) { return from_before(a, b, r); }
};

struct tracked_view : rank_tests {
  const Tourvex::city_place* place;
  int next(int c) const { return place[c].next; }
  int prev(int c) const { return place[c].prev; }
  long long rank(int c) const { return place[c].rank; }
};

// A tracked ring whose links run against it (ring_orientation.cpp): the
// next city is the one before on the links, and the negated ranks rise
// along the ring.
struct reversed_tracked_view : rank_tests {
  const Tourvex::city_place* place;
  int next(int c) const { return place[c].prev; }
  int prev(int c) const { return place[c].next; }
  long long rank(int c) const { return -place[c].rank; }
};
