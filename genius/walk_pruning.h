// A candidate's exact value, and the pruning of the move scans, in one
// place: a candidate's value is its start value re-costed along the two
// stretches its move reverses (the walks), and a scan skips the walks of
// every candidate whose bounds already decide its comparison with the best
// so far. Four sections, each with its proof:
//   0. the walks themselves;
//   1. walks that cannot change their value at all (a margin of 0);
//   2. the reach of a ring: how far any two walks can move a value;
//   3. the running best of a scan, which decides on those bounds and walks
//      only where they do not decide, so that every choice is the one that
//      walking every candidate would make.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "genius/nodral.h"
#include "genius/ring_records.h"

// ---- 0. The walks ----
//
// Whether two floats are the same, bit for bit (-0 is not +0).
inline bool same_float(float x, float y) {
  std::uint32_t bx, by;
  std::memcpy(&bx, &x, sizeof bx);
  std::memcpy(&by, &y, sizeof by);
  return bx == by;
}

// The value after walking from s1 back to e1, then from s2 back to e2 along
// the tracked ring: each edge of a reversed stretch, with cost a from the
// city before to the city after and b back, turns the value v into
// (v - a) + b, two rounded float steps, also when d is symmetric, as results
// must be reproducible bit for bit. Each element keeps a and b for the edge
// entering it (entering, leaving), so the walk reads no matrix.
//
// Each walk starts by taking the steps that give the value back bit for
// bit, as on a symmetric edge whose costs and value are whole numbers.
// While they do, every next step starts from that same value, so each is
// computed from the value and its edge alone, not from the step before: the
// edges go by at the pace of the links, not of two float operations each.
// At the first step that changes the value, the walk goes on from there as
// the plain recurrence (which redoes that step, with the same result).
// Either way the value is that of the plain recurrence.
//
// links_reversed: the links run against the ring (ring_orientation.cpp), so
// the city before on the ring is the next on the links, and the costs of
// the edge between them are kept by that next element, the other way
// round: its leaving cost is the edge's cost into cur, its entering cost
// the cost back.
[[gnu::always_inline]] inline float walked(float nouvdelta, int s1, int e1, int s2, int e2, coord* g,
                                           bool links_reversed) {
  if (links_reversed) {
    auto walk = [&](int s, int e) {
      const tourneelem* cur = g[s].ptrtourne;
      while (cur->noeud != e &&
             same_float((nouvdelta - cur->prochain->leaving) + cur->prochain->entering, nouvdelta))
        cur = cur->prochain;
      while (cur->noeud != e) {
        const tourneelem* const before = cur->prochain;
        nouvdelta = (nouvdelta - before->leaving) + before->entering;
        cur = before;
      }
    };
    walk(s1, e1);
    walk(s2, e2);
    return nouvdelta;
  }
  auto walk = [&](int s, int e) {
    const tourneelem* cur = g[s].ptrtourne;
    while (cur->noeud != e && same_float((nouvdelta - cur->entering) + cur->leaving, nouvdelta))
      cur = cur->precedent;
    while (cur->noeud != e) {
      nouvdelta = (nouvdelta - cur->entering) + cur->leaving;
      cur = cur->precedent;
    }
  };
  walk(s1, e1);
  walk(s2, e2);
  return nouvdelta;
}

// ---- 1. Walks that give their value back ----
//
// Cost walks that cannot change the value they carry. A walk re-costs each
// edge of a reversed stretch by v = (v - a) + b in floats (section 0);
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
// still take such identity steps quickly (section 0).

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

// ---- 2. The reach of a ring ----
//
// Contract, for a ring of m cities whose edges, each with cost a one way
// and b the other, have sum |b - a| <= spread and sum |a| + |b| <= weight:
// any two walks of fewer than m steps each, started from a float `start`,
// end within start +- (reach + per_unit * |start|). Only these three
// figures of the ring are read, so any upper bounds of spread and weight
// will do, and the scans' choices are those of walking every candidate.
//
// Proof: a walk re-costs each edge by v = (v - a) + b in floats. Per edge
// the rounding error is at most (2 + u) u (|v| + |a| + |b|), u = 2^-24, and
// |v| stays within |start| plus the sum of |b - a| plus the error itself;
// solving for the total error over fewer than m steps gives, with the gain
// g = 1.01 k / (1 - k m), k = (2 + u) u: err1 <= g (m (|start| + spread) +
// weight) for the first walk, then the same from |start| + spread + err1 for
// the second. reach and per_unit below take every span at its largest, add
// a slack for the double arithmetic that forms them, and widen all by 1 %.
//
// Where the ring's summary (section 1) proves that every walk from a
// start value gives it back unchanged, the margin of that start is 0: the
// comparisons are then decided on the start value itself, and only the
// best left pending at the end of a scan is walked.

struct walk_reach {
  bool bounded = false;  // false: no bound (a ring not one consistent cycle, too large, or not finite)
  double reach = 0.0;
  double per_unit = 0.0;
  // Nonzero whole-number starts of magnitude below this are given back
  // unchanged by every walk (identity_summary::whole_below); 0: none.
  double whole_kept_below = 0.0;
  // start - lowest and highest - start, for a candidate of this start value.
  // The scans ask it of every candidate, so the cheapest test comes first:
  // on a ring with a fractional cost whole_kept_below is 0 and nothing
  // more is done. Then |start| < 2^24, so the sum 2^52 + |start| rounds to
  // a whole number and taking 2^52 off again gives |start| back only when
  // it is whole.
  double margin(double start) const {
    const double m = std::fabs(start);
    const double wide = reach + per_unit * m;
    if (m < whole_kept_below)
      return ((m >= 1.0) & ((m + 0x1p52) - 0x1p52 == m)) ? 0.0 : wide;
    return wide;
  }
};

// The reach of a ring of m cities; unbounded when m is so large that the
// rounding factor no longer shrinks, or the weight is not finite.
inline walk_reach reach_of_ring(int m, double spread, double weight) {
  walk_reach r;
  constexpr double u = 1.0 / 16777216.0;
  constexpr double k = (2.0 + u) * u;
  const double q = 1.0 - k * m;
  if (!(q > 0.5) || !std::isfinite(weight) || !std::isfinite(spread)) return r;
  const double slack = 1e-9 * (weight + 1.0);
  const double gain = 1.01 * k / q;
  const double s = 1.01 * spread;
  const double w = 1.01 * weight;
  const double gm = gain * m;
  const double e1 = gain * (m * s + w) + slack;  // err1 without its gm * |start|
  const double e2 = gm * (2.0 * s + e1) + gain * w + slack;
  r.reach = 1.01 * (2.0 * s + e1 + e2 + slack + 1e-12 * (s + 1.0));
  r.per_unit = 1.01 * (gm + gm * (1.0 + gm) + 1e-9 + 1e-12);
  r.bounded = true;
  return r;
}

// ---- 3. The running best of a scan ----
//
// The running best of a move scan, with the pruning of sections 1 and 2: a
// candidate's walks are not run while its bounds decide the comparison, and
// the best's value may stay pending (known to lie in [lo, hi]) until a
// comparison or the end of the scan needs it exactly. Every decision is
// that of `best > value` on the walked values; with no bound every
// candidate is walked.

class candidate_search {
 public:
  // links_reversed: the links run against the ring (ring_orientation.cpp).
  candidate_search(const walk_reach& bound, coord* g, bool links_reversed)
      : bound_(bound), g_(g), links_reversed_(links_reversed) {}

  // Whether the bound already rejects a candidate of this start value
  // (never for a NaN or infinite start, nor without a bound).
  bool screened_out(float start) const {
    const double v0 = start;
    const double beat = pending_ ? hi_ : static_cast<double>(delta_);
    return bound_.bounded & (v0 - bound_.margin(v0) >= beat);
  }

  // Whether the candidate is taken (best > its value, strictly).
  [[gnu::always_inline]] bool improves(float start, int s1, int e1, int s2, int e2) {
    if (screened_out(start)) return false;
    return improves_screened(start, s1, e1, s2, e2);
  }

  // improves for a candidate that screened_out has let through. A NaN
  // bound decides nothing and falls through to the walks. Called, not
  // inlined: few candidates get this far, and the scans' loops stay small
  // enough to keep their values in registers.
  [[gnu::noinline]] bool improves_screened(float start, int s1, int e1, int s2, int e2) {
    if (bound_.bounded) {
      // The same start value and the same two walks as the best: the same
      // walked value, as the walks read only the ring, which the scan does
      // not change. It is not below the best, so it is not taken, and
      // neither of them needs walking for that. Scans meet such twins
      // often: one move reached through two rounds of the neighbour lists.
      if (same_as_best(start, s1, e1, s2, e2)) return false;
      const double v0 = start;
      const double margin = bound_.margin(v0);
      const double lo = v0 - margin;
      const double hi = v0 + margin;
      if (pending_) {
        if (lo >= hi_) return false;
        if (!(hi < lo_)) settle();
      }
      if (pending_ || hi < static_cast<double>(delta_)) {
        delta_ = 0.0f;
        pending_ = true;
        exact_ = margin == 0.0;
        lo_ = lo;
        hi_ = hi;
        take(start, s1, e1, s2, e2);
        return true;
      }
      if (lo >= static_cast<double>(delta_)) return false;
    }
    const float value = walked(start, s1, e1, s2, e2, g_, links_reversed_);
    if (delta_ > value) {
      delta_ = value;
      take(start, s1, e1, s2, e2);
      return true;
    }
    return false;
  }

  // The exact value of the best, on the ring as searched. A margin of 0
  // says the walks give the start value back bit for bit (section 1),
  // so it is not walked.
  float settle() {
    if (pending_) {
      delta_ = exact_ ? start_
                      : walked(start_, s1_, e1_, s2_, e2_, g_, links_reversed_);
      pending_ = false;
    }
    return delta_;
  }

 private:
  // The candidate becomes the best: its start value and walks are kept.
  void take(float start, int s1, int e1, int s2, int e2) {
    start_ = start;
    s1_ = s1;
    e1_ = e1;
    s2_ = s2;
    e2_ = e2;
    have_best_ = true;
  }
  // Whether a candidate has the best's start value, bit for bit, and walks.
  bool same_as_best(float start, int s1, int e1, int s2, int e2) const {
    return have_best_ && std::memcmp(&start, &start_, sizeof start) == 0 && s1 == s1_ && e1 == e1_ &&
           s2 == s2_ && e2 == e2_;
  }

  walk_reach bound_;
  coord* g_;
  bool links_reversed_;
  float delta_ = search_sentinel;  // the exact value, unless pending
  bool pending_ = false;
  bool exact_ = false;             // the pending value is its start value
  double lo_ = 0.0, hi_ = 0.0;     // bounds of the pending value
  bool have_best_ = false;         // whether a candidate has been taken
  float start_ = 0.0f;             // the best (pending or not): its value before the walks
  int s1_ = 0, e1_ = 0, s2_ = 0, e2_ = 0;  // and its two walks
};
