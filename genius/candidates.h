// A scan's candidates: the record a scan fills for the move it takes
// (cities, type, value and the two walks that valued it), a candidate's
// exact value (its start value re-costed along the two stretches its move
// reverses: the walks), and the running best of a scan, which skips the
// walks of every candidate whose bounds already decide its comparison with
// the best so far, so that every choice is still the one that walking
// every candidate would make. Sections:
//   1. the walks;
//   2. the records;
//   3. the reach of a ring: how far any two walks can move a value;
//   4. the running best, which decides on those bounds, and on the walks
//      that give their value back (ring.h), and walks only where they do
//      not decide.
#pragma once

#include <cmath>
#include <cstring>

#include "genius/nodral.h"
#include "genius/ring.h"

// ---- 1. The walks ----
//
// A stretch a move reverses, re-costed edge by edge: from `from` back along
// the ring to `back_to` (no edge when they are the same city).
struct walk {
  int from = 0;
  int back_to = 0;
};
// A candidate's two walks, taken in this order.
struct walk_pair {
  walk first;
  walk second;
};

// Whether two floats are the same, bit for bit (-0 is not +0).
inline bool same_float(float x, float y) {
  std::uint32_t bx, by;
  std::memcpy(&bx, &x, sizeof bx);
  std::memcpy(&by, &y, sizeof by);
  return bx == by;
}

// The value after both walks along the tracked ring: each edge of a
// reversed stretch, with cost a from the city before to the city after and
// b back, turns the value v into (v - a) + b, two rounded float steps, also
// when d is symmetric, as results must be reproducible bit for bit. The
// tracked ring keeps a and b for every edge beside its elements, so the
// walk reads no matrix. D: which way the ring runs along the links.
//
// Each walk starts by taking the steps that give the value back bit for
// bit, as on a symmetric edge whose costs and value are whole numbers.
// While they do, every next step starts from that same value, so each is
// computed from the value and its edge alone, not from the step before: the
// edges go by at the pace of the links, not of two float operations each.
// At the first step that changes the value, the walk goes on from there as
// the plain recurrence (which redoes that step, with the same result).
// Either way the value is that of the plain recurrence.
template <direction D>
[[gnu::always_inline]] inline float walked(float v, const walk_pair& walks, const coord* g) {
  using ring = along<D>;
  auto walk_back = [&](const walk& w) {
    const tourneelem* cur = g[w.from].ptrtourne;
    while (cur->noeud != w.back_to && same_float((v - ring::cost_into(cur)) + ring::cost_back(cur), v))
      cur = ring::prev(cur);
    while (cur->noeud != w.back_to) {
      v = (v - ring::cost_into(cur)) + ring::cost_back(cur);
      cur = ring::prev(cur);
    }
  };
  walk_back(walks.first);
  walk_back(walks.second);
  return v;
}

// ---- 2. The records ----
//
// The winning moves of the scans, one record each: the scan fills a whole
// record for each candidate it takes, and the relinking reads nothing else.
// Each record carries its value (the cost change, noted as deltaout or
// deltain when the move is made) and the two walks that valued it. The
// cities are named as in the scans: i, j, k, l the chosen cities, s and p
// the successor and the predecessor of the city after them.

// The removal types, numbered as in typeretrait. The first scan joins ni,
// the city before x, to nj; the second joins nj to ni2, the city after x.
enum class removal_type : int {
  plain = 0,               // no candidate (three cities or fewer): ni joined to ni2
  joins_before = 1,        // ni to nj, with nl
  joins_before_via_k = 2,  // ni to nj, with nl and nk
  joins_after = 3,         // nj to ni2, with nl
  joins_after_via_k = 4,   // nj to ni2, with nl and nk
};

// The insertion types, numbered as in typeajout. x goes between ni and nj;
// types 1 and 2 reconnect through the successors of ni and nj, 3 and 4
// through their predecessors.
enum class insertion_type : int {
  plain = 0,               // no candidate: x after a listed city (rings of fewer than three)
  successors = 1,          // ni, nj, nl
  successors_via_k = 2,    // ni, nj, nl, nk
  predecessors = 3,        // ni, nj, nl
  predecessors_via_k = 4,  // ni, nj, nl, nk
};

// The type's number in the design (typeretrait, typeajout).
inline int type_number(removal_type t) { return static_cast<int>(t); }
inline int type_number(insertion_type t) { return static_cast<int>(t); }

// Unstringing of x: i the city before x, i2 the city after it.
struct removal_move {
  removal_type type = removal_type::plain;
  float delta = 0.0f;  // cost change
  int x = 0, i = 0, i2 = 0, j = 0, k = 0, l = 0;
  int sj = 0, sk = 0, sl = 0;
  int pj = 0, pk = 0, pl = 0;
  walk_pair walks;  // the two walks of the value
};

// GENI insertion of x between i and j.
struct insertion_move {
  insertion_type type = insertion_type::plain;
  float delta = 0.0f;  // cost change
  int x = 0, i = 0, j = 0, k = 0, l = 0;
  int si = 0, sj = 0, sk = 0, sl = 0;
  int pi = 0, pj = 0, pk = 0, pl = 0;
  walk_pair walks;  // the two walks of the value
};

// ---- 3. The reach of a ring ----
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

// ---- 4. The running best of a scan ----
//
// The running best of a move scan, with the pruning of section 3 and of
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
  // bound decides nothing and falls through to the walks.
  [[gnu::always_inline]] bool improves_screened(float start, const walk_pair& walks) {
    return decide(start, walks.first.from, walks.first.back_to, walks.second.from, walks.second.back_to);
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
  // improves_screened, called, not inlined: few candidates get this far,
  // and the scans' loops stay small enough to keep their values in
  // registers. The walks come as their four cities: a pair passed whole
  // would be packed into two registers at every call and unpacked here,
  // which costs the scans a twentieth of their time.
  [[gnu::noinline]] bool decide(float start, int from1, int back_to1, int from2, int back_to2) {
    const walk_pair walks{{from1, back_to1}, {from2, back_to2}};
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
