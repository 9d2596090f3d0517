// The position tests on ranks along a ring in their plain form: whether
// rank r lies in the forward stretch from a to b, which wraps past the last
// rank when b is below a (never, when a == b). The local search asks the
// same questions in unsigned arithmetic (genius/ring.h); these are
// what those must answer.
#pragma once

// r in (a, b).
inline bool in_open_stretch(long long a, long long b, long long r) {
  if (a < b) return r > a && r < b;
  if (a > b) return r < b || r > a;
  return false;
}
// r in (a, b].
inline bool in_stretch_after(long long a, long long b, long long r) {
  if (b > a) return r > a && r <= b;
  if (b < a) return r > a || r <= b;
  return false;
}
// r in [a, b).
inline bool in_stretch_before(long long a, long long b, long long r) {
  if (b > a) return r >= a && r < b;
  if (b < a) return r >= a || r < b;
  return false;
}
