// The pruning of the move scans: a candidate's value is its start value
// re-costed along two walks (walked, cost_walks.h), and the walks are skipped
// while a bound on their result already decides the comparison.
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
// Where the ring's summary (identity_walks.h) proves that every walk from a
// start value gives it back unchanged, the margin of that start is 0: the
// comparisons are then decided on the start value itself, and only the
// best left pending at the end of a scan is walked.
#pragma once

#include <cmath>

#include "genius/identity_walks.h"

struct walk_reach {
  bool bounded = false;  // false: no bound (bounds off, a ring not checked, or too large a ring)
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
