// Cost walks that cannot change the value they carry. A walk re-costs each
// edge of a reversed stretch by v = (v - a) + b in floats (cost_walks.h);
// on a symmetric edge (a and b the same float) whose cost and v are coarse
// enough, the two steps are exact and give v back, bit for bit.
//
// Let gran(x) be the largest power of two dividing the float x (+inf for
// 0). Claim: if a == b bitwise, v is finite and nonzero, |v| + |a| < 2^127
// and |v| + |a| < 2^24 min(gran(v), gran(a)), then (v - a) + a == v in
// floats. Proof: g = min(gran(v), gran(a)) is a finite power of two (v is
// nonzero), no finer than the finest float, and both v and a are multiples
// of it, so v - a = j g with j a whole number, |j| <= (|v| + |a|) / g < 2^24:
// a float holds it exactly (24 bits of significand, and |j g| < 2^127 is
// below the overflow), so v - a is exact. Then (v - a) + a is exactly v, a
// float, so that sum is exact too; v is nonzero, so no sign of zero is lost
// (-0 would come back as +0). The step leaves v as it was, so the same test
// holds at the next edge with the same v: a whole walk of such edges gives
// v back.
//
// What the program uses is the case of whole numbers, the cheapest to test
// (the scans ask it of every candidate) and enough for every ring without
// traffic (rounded lengths): a whole nonzero v and whole costs have
// gran >= 1, so it is enough that every edge is symmetric with a whole cost
// and |v| + A < 2^24, A the largest |a| over the edges. A ring with a
// fractional cost is not summarised at all: that edge's headroom
// 2^24 gran(a) - |a| is at most 2^23 and, for the fine fractions traffic
// gives, mostly below the values the scans compare; the walks themselves
// still take such identity steps quickly (cost_walks.h).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// What a ring's edges allow, over a superset of the ring's edges: whether
// every one is symmetric with a whole cost below 2^24, and the largest cost.
struct identity_summary {
  bool whole_symmetric = true;
  double largest = 0.0;  // A

  // A summary that keeps no start value, whatever joins it.
  static identity_summary none() {
    identity_summary s;
    s.whole_symmetric = false;
    return s;
  }

  // The edge with cost a one way and b the other joins the summary. Taken
  // without branches: every edge of a kept ring passes through here. For
  // m < 2^24, the sum 2^52 + m rounds to a whole number, so taking 2^52 off
  // again gives m back only when m is whole.
  void add(float a, float b) {
    std::uint32_t ba, bb;
    std::memcpy(&ba, &a, sizeof ba);
    std::memcpy(&bb, &b, sizeof bb);
    const double m = std::fabs(static_cast<double>(a));
    whole_symmetric &= (ba == bb) & (m < 0x1p24) & ((m + 0x1p52) - 0x1p52 == m);
    largest = m > largest ? m : largest;
  }
  void add(const identity_summary& other) {
    whole_symmetric &= other.whole_symmetric;
    largest = other.largest > largest ? other.largest : largest;
  }

  // Every nonzero whole start of magnitude below this is given back by every
  // walk over the edges: |v| + A < 2^24 exactly for whole |v| < 2^24 - A
  // (2^24 - A is exact: A is a whole number below 2^24). 0: none.
  double whole_below() const { return whole_symmetric ? 0x1p24 - largest : 0.0; }
};
