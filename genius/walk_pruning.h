// The pruning of the move scans: a scan skips the walks of every candidate
// whose bounds already decide its comparison with the best so far, so that
// every choice is still the one that walking every candidate would make.
// Two sections, each with its proof:
//   1. the reach of a ring: how far any two walks can move a value;
//   2. the running best of a scan, which decides on those bounds, and on
//      the walks that give their value back (ring.h), and walks only where
//      they do not decide.
#pragma once

#include <cmath>
#include <cstring>

#include "genius/nodral.h"
#include "genius/ring.h"

// ---- 1. The reach of a ring ----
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
// Where the ring's identity summary (ring.h) proves that every walk from a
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

// The reach of the tracked ring as its totals stand, with what its edges
// allow of identity walks; no bound where the totals are not those of one
// consistent cycle.
inline walk_reach reach_of(const walk_totals& ring) {
  if (!ring.valid) return walk_reach{};
  walk_reach r = reach_of_ring(ring.cities, ring.spread, ring.weight);
  r.whole_kept_below = ring.identity.whole_below();
  return r;
}

// ---- 2. The running best of a scan ----
//
// The running best of a move scan, with the pruning of section 1 and of
// the walks that give their value back (ring.h): a candidate's walks are
// not run while its bounds decide the comparison, and the best's value may
// stay pending (known to lie in [lo, hi]) until a comparison or the end of
// the scan needs it exactly. Every decision is that of `best > value` on
// the walked values; with no bound every candidate is walked. D: which way
// the ring runs along the links, as the walks read it.

template <direction D>
class candidate_search {
 public:
  candidate_search(const walk_reach& bound, const coord* g) : bound_(bound), g_(g) {}

  // Whether the bound already rejects a candidate of this start value
  // (never for a NaN or infinite start, nor without a bound).
  bool screened_out(float start) const {
    const double v0 = start;
    const double beat = pending_ ? hi_ : static_cast<double>(delta_);
    return bound_.bounded & (v0 - bound_.margin(v0) >= beat);
  }

  // Whether the candidate is taken (best > its walked value, strictly).
  [[gnu::always_inline]] bool improves(float start, const walk_pair& walks) {
    if (screened_out(start)) return false;
    return improves_screened(start, walks);
  }

  // improves for a candidate that screened_out has let through. A NaN
  // bound decides nothing and falls through to the walks. Called, not
  // inlined: few candidates get this far, and the scans' loops stay small
  // enough to keep their values in registers.
  [[gnu::noinline]] bool improves_screened(float start, walk_pair walks) {
    if (bound_.bounded) {
      // The same start value and the same two walks as the best: the same
      // walked value, as the walks read only the ring, which the scan does
      // not change. It is not below the best, so it is not taken, and
      // neither of them needs walking for that. Scans meet such twins
      // often: one move reached through two rounds of the neighbour lists.
      if (same_as_best(start, walks)) return false;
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
        take(start, walks);
        return true;
      }
      if (lo >= static_cast<double>(delta_)) return false;
    }
    const float value = walked<D>(start, walks, g_);
    if (delta_ > value) {
      delta_ = value;
      take(start, walks);
      return true;
    }
    return false;
  }

  // The exact value of the best, on the ring as searched. A margin of 0
  // says the walks give the start value back bit for bit (ring.h), so it
  // is not walked.
  float settle() {
    if (pending_) {
      delta_ = exact_ ? start_ : walked<D>(start_, walks_, g_);
      pending_ = false;
    }
    return delta_;
  }

 private:
  // The candidate becomes the best: its start value and walks are kept.
  void take(float start, const walk_pair& walks) {
    start_ = start;
    walks_ = walks;
    have_best_ = true;
  }
  // Whether a candidate has the best's start value, bit for bit, and walks.
  bool same_as_best(float start, const walk_pair& w) const {
    return have_best_ && std::memcmp(&start, &start_, sizeof start) == 0 && w.first.from == walks_.first.from &&
           w.first.back_to == walks_.first.back_to && w.second.from == walks_.second.from &&
           w.second.back_to == walks_.second.back_to;
  }

  walk_reach bound_;
  const coord* g_;
  float delta_ = search_sentinel;  // the exact value, unless pending
  bool pending_ = false;
  bool exact_ = false;             // the pending value is its start value
  double lo_ = 0.0, hi_ = 0.0;     // bounds of the pending value
  bool have_best_ = false;         // whether a candidate has been taken
  float start_ = 0.0f;             // the best (pending or not): its value before the walks
  walk_pair walks_;                // and its two walks
};
