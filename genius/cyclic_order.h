// The scans' position tests on ranks, in unsigned arithmetic: the same
// answers as in_open_stretch, in_stretch_after and in_stretch_before
// (tourvex.h) for all ranks, in fewer operations and without telling the
// wrapped case apart. The scans ask them of their view of the ring:
// unsigned_order gives these, plain_order the plain tests (the switch-off
// that the tests compare with).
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
#pragma once

#include <cstdint>

#include "genius/tourvex.h"

inline std::uint64_t rank_distance(long long from, long long to) {
  return static_cast<std::uint64_t>(to) - static_cast<std::uint64_t>(from);
}
// r in (a, b), as in_open_stretch.
inline bool open_between(long long a, long long b, long long r) {
  return (rank_distance(a, r) - 1 < rank_distance(a, b) - 1) & (a != b);
}
// r in (a, b], as in_stretch_after.
inline bool after_up_to(long long a, long long b, long long r) {
  return rank_distance(a, r) - 1 < rank_distance(a, b);
}
// r in [a, b), as in_stretch_before.
inline bool from_before(long long a, long long b, long long r) {
  return rank_distance(a, r) < rank_distance(a, b);
}

// A view of the ring (ring_view.h) with its position tests.
template <class View>
struct unsigned_order : View {
  static bool open(long long a, long long b, long long r) { return open_between(a, b, r); }
  static bool after(long long a, long long b, long long r) { return after_up_to(a, b, r); }
  static bool before_end(long long a, long long b, long long r) { return from_before(a, b, r); }
};
template <class View>
struct plain_order : View {
  static bool open(long long a, long long b, long long r) { return in_open_stretch(a, b, r); }
  static bool after(long long a, long long b, long long r) { return in_stretch_after(a, b, r); }
  static bool before_end(long long a, long long b, long long r) {
    return in_stretch_before(a, b, r);
  }
};
