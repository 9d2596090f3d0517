// The running best of a move scan, with the pruning of walk_bound.h: a
// candidate's walks are not run while its bounds decide the comparison, and
// the best's value may stay pending (known to lie in [lo, hi]) until a
// comparison or the end of the scan needs it exactly. Every decision is
// that of `best > value` on the walked values; with no bound every
// candidate is walked.
#pragma once

#include <cstring>

#include "genius/cost_walks.h"
#include "genius/tourvex.h"
#include "genius/walk_bound.h"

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
  // says the walks give the start value back bit for bit (walk_bound.h),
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
