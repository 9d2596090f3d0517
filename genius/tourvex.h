// The local search's linked tour: a circular doubly linked ring of elements,
// one per city, reached through the city table's `ptrtourne`, with the
// neighbourhood lists and the GENI insertion / unstringing moves built on it.
// Cities are 1-based; tables have table_slots(n) slots, slot 0 unused.
#pragma once

#include <cmath>

#include "genius/nodral.h"

// One city on a ring.
struct tourneelem {
  int noeud;               // the city, 1-based
  int rang;                // rank from the entry (1), valid after numerote_tourne
  tourneelem* precedent;   // the element before
  tourneelem* prochain;    // the element after
};

// A ring with its membership flags.
struct tourne {
  int* noeudinterne = nullptr;  // per city, 1 when on the ring; slot 0 stays 0
  tourneelem* ptr = nullptr;    // the entry element, null before the first tour
  int nbredenoeuds = 0;         // cities on the ring
};

// Per city, its nearest cities on the tour: three in slots 1..3 (no order),
// the fourth nearest in slot 4; -1 marks an empty slot.
struct proxnoeud {
  int nn[15];
  int leplusloin;   // the slot the next closer city replaces
  float maxdist;    // cost of that slot's city, or the sentinel while a slot is empty
};

// The search sentinel, the float nearest to 1.7e38 (bit pattern 0x7EFFC99E).
constexpr float search_sentinel = 1.7e38f;

// Cities read from the neighbourhood lists by the removal (slots 1..3).
constexpr int removal_neighbourhood = 3;

// Safety stop of one route_copy call. Float rounding can make a removal and
// a reinsertion that leave the tour as it was sum to a tiny negative value
// that still lowers the running cost, so the same pair of steps could be
// accepted forever; a call stops after this many steps and keeps the best
// tour found. Far above any step count seen in real runs.
constexpr long route_copy_step_bound(int n) { return 1000L * n + 100000L; }

class Tourvex {
 public:
  tourne t;               // the working tour
  tourne t2;              // a second tour record, unused by the moves
  proxnoeud* p1 = nullptr;  // per city, nearest by cost from the city
  proxnoeud* p2 = nullptr;  // per city, nearest by cost to the city
  float deltain = 0.0f;   // cost change of the last insertion
  float deltaout = 0.0f;  // cost change of the last removal
  int slots = 0;          // size of every per-city table
  int last_typeajout = 0;     // insertion type (1..4) of the last ajoutx, 0 for the fallback
  long route_copy_steps_last = 0;       // steps of the last route_copy call
  long route_copy_max_steps_seen = 0;   // largest step count of any route_copy call so far
  long route_copy_bound_hits = 0;       // route_copy calls stopped by the step bound
  long rounding_cycle_steps_skipped_last = 0;  // steps the last route_copy call passed over
  int last_typeretrait = 0;   // removal type (1..4) of the last oterx, 0 for the fallback
  bool bound_walks = true;    // skip cost walks of candidates that provably cannot win
                              // (the result is the same; off only to check that)

  // Sizes every table for n cities (at least 501 slots); call before use.
  void reserve(int n);
  // Releases every table and element (end of the run).
  void release();

  void initialize();
  void initnneighbour(int n);
  void petittourne(int city, coord* g);
  void ajoutenoeudprox(int aj, int n, FloatMatrix d);
  void ajoute_a_tourne(int ind, coord* g);
  bool numerote_tourne();
  void ajoutx(int x, int k1, coord* g, FloatMatrix d);
  float calculcoutt(FloatMatrix d);
  void showroute(int n);
  void route_copy(int n, coord* g, FloatMatrix d, double tour);
  void oterx(int x, int k1, coord* g, FloatMatrix d);

  // Elements alive now: the working ring's plus the snapshot's.
  int live_elements() const { return pool_live_ + snapshot_live_; }

 private:
  // Working-ring elements come from blocks that are never freed before
  // release(); a stack of released elements is reused first, so no step
  // allocates once the blocks cover the largest ring seen.
  tourneelem* create_element();
  void release_element(tourneelem* e);
  void discard_ring();     // releases every working element at once
  void grow_pool();

  // The running best of a candidate search. A candidate's cost walks are
  // bounded from prefix sums over the current ring, with a margin that
  // covers every float rounding of the walks; while the bounds decide a
  // comparison, the walks are not run, and the best's value may stay
  // pending (known to lie in [lo, hi]) until a comparison or the end of
  // the search needs it exactly. The choices are those of walking every
  // candidate.
  struct search_best {
    float delta = search_sentinel;  // the exact value, unless pending
    bool pending = false;
    double lo = 0.0, hi = 0.0;      // bounds of the pending value
    float start = 0.0f;             // the pending candidate: its value before the walks
    int s1 = 0, e1 = 0, s2 = 0, e2 = 0;  // and its two walks
    // The search's walk sums closed (their reach copied here for the scan).
    bool bounded = false;
    double reach = 0.0, reach_per_unit = 0.0;
  };
  // Prefix sums over one ring for the walk bounds, by position from the
  // entry (1..size); size 0 turns the bounds off.
  struct walk_sums {
    int* position = nullptr;   // per city, its position forward from the entry
    int* city = nullptr;       // per position, its city; 0 and size + 1 repeat size and 1
    double* drift = nullptr;   // per position, prefix sum of b - a over entering edges
    double* spread = nullptr;  // prefix sum of |b - a|
    double* weight = nullptr;  // prefix sum of |a| + |b|
    float* entering = nullptr; // per position, a: the cost of the edge entering it forward
    float* leaving = nullptr;  // b: the same edge's cost backward
    // What drift, spread and leaving point to on a ring with an edge whose
    // two costs differ. On a ring where every edge costs the same both ways
    // (bit for bit), they point to zeros and to `entering` instead: the same
    // values, without writing them.
    double* drift_store = nullptr;
    double* spread_store = nullptr;
    float* leaving_store = nullptr;
    int size = 0;
    double slack = 0.0;        // absolute margin for the double sums
    double gain = 0.0;         // 1.01 k / (1 - k size), k the rounding factor per edge
    // For any two walks on this ring, start - lo <= reach + reach_per_unit * |start|
    // (see walk_bounds and improves).
    double reach = 0.0, reach_per_unit = 0.0;
    // Closes the sums of `size` positions (weight: the last prefix of |a| + |b|).
    void close(int m, double total_weight) {
      constexpr double u = 1.0 / 16777216.0;
      constexpr double k = (2.0 + u) * u;
      const double q = 1.0 - k * m;
      if (!(q > 0.5) || !std::isfinite(total_weight)) return;
      drift[0] = spread[0] = weight[0] = 0.0;
      city[0] = city[m];
      city[m + 1] = city[1];
      slack = 1e-9 * (total_weight + 1.0);
      gain = 1.01 * k / q;
      // walk_bounds with every span at its largest: fewer than m steps, a
      // spread and a weight no more than the ring's (widened by 1 % for the
      // rounding of the prefix sums), |drift| no more than the spread; plus
      // a term for the rounding of walk_bounds' own doubles, and 1 % more
      // for the rounding of these.
      const double s = 1.01 * spread[m];
      const double w = 1.01 * total_weight;
      const double gm = gain * m;
      const double e1 = gain * (m * s + w) + slack;  // err1 without its gm * |start|
      const double e2 = gm * (2.0 * s + e1) + gain * w + slack;
      reach = 1.01 * (2.0 * s + e1 + e2 + slack + 1e-12 * (s + 1.0));
      reach_per_unit = 1.01 * (gm + gm * (1.0 + gm) + 1e-9 + 1e-12);
      size = m;
    }
  };
  // Makes the search's sums describe the current ring: the sums a renumbering of this
  // ring already made (route_copy), else a pass of its own.
  void prepare_walk_bounds(coord* g, const FloatMatrix& d);
  // numerote_tourne, with the sums of the ring it walks made in the same
  // pass; `order`, when given, receives the elements by rank.
  bool renumber_with_sums(coord* g, const FloatMatrix& d, walk_sums& s, tourneelem** order);
  void fill_drift_and_spread(walk_sums& w, int count) const;
  // The renumbering after a move: inside route_copy it also makes the sums
  // the next move reads.
  void renumber_after_move(coord* g, const FloatMatrix& d);
  bool fused(coord* g, const FloatMatrix& d) const {
    return fused_g_ != nullptr && fused_g_ == g && fused_d_.cells == d.cells &&
           fused_d_.stride == d.stride;
  }
  bool walk_bounds(float start, int s1, int e1, int s2, int e2, double& lo, double& hi) const;
  // The value after walking from s1 back to e1, then from s2 back to e2.
  float walked(float start, int s1, int e1, int s2, int e2, coord* g, const FloatMatrix& d) const;
  // Whether the candidate is taken (delta > its value, strictly).
  bool improves(search_best& best, float start, int s1, int e1, int s2, int e2, coord* g,
                const FloatMatrix& d) const;
  // improves for a candidate that screened_out has let through.
  bool improves_screened(search_best& best, float start, int s1, int e1, int s2, int e2, coord* g,
                         const FloatMatrix& d) const;
  // Whether the bound on any two walks already rejects a candidate of this
  // start value (never for a NaN or infinite start, nor without walk sums).
  static bool screened_out(const search_best& best, float start) {
    const double v0 = start;
    // What a candidate must beat at most: the pending value's upper bound,
    // else the value itself.
    const double beat = best.pending ? best.hi : static_cast<double>(best.delta);
    return best.bounded & (v0 - (best.reach + best.reach_per_unit * std::fabs(v0)) >= beat);
  }
  // The exact value of the best.
  float settled(search_best& best, coord* g, const FloatMatrix& d) const;
  // Copies the reach of the search's walk sums into `best` (after prepare_walk_bounds).
  void arm(search_best& best) const {
    const walk_sums& w = sums_[walk_set_];
    best.bounded = w.size != 0;
    best.reach = w.reach;
    best.reach_per_unit = w.reach_per_unit;
  }

  void take_snapshot(int n, coord* g, int moved);
  void restore_snapshot(int n, coord* g, int moved);
  void release_snapshot(int n);

  int* flags_block_ = nullptr;  // t.noeudinterne with one guard slot before it
  double* zeros_ = nullptr;     // slots + 1 zeros: drift and spread of a symmetric ring
  int* seen_ = nullptr;         // numerote_tourne's local flags

  walk_sums sums_[2];                    // [0] the ring of the current move, [1] the restored snapshot
  int walk_set_ = 0;                     // the sums the current search reads
  bool walk_ready_ = false;              // those sums describe the ring as it stands (route_copy only)
  coord* fused_g_ = nullptr;             // route_copy's table and matrix while it runs
  FloatMatrix fused_d_;
  // Per city, the costs of the edge entering it from `from` in route_copy's
  // matrix, which does not change while it runs (from -1: none yet): the
  // renumbering reads them here instead of from the matrix.
  struct entering_edge {
    int from;
    float forward;   // d[from][city]
    float backward;  // d[city][from]
  };
  entering_edge* edges_ = nullptr;
  tourneelem** walk_order_ = nullptr;    // the elements by rank of the last renumbering with sums
  bool removal_checked_ = false;   // the renumbering after the last removal found the ring whole
  bool insertion_checked_ = false; // the last insertion was made on such a ring (see ajoutx)

  tourneelem** blocks_ = nullptr;  // element blocks, block_size_ elements each
  int block_count_ = 0;
  int block_size_ = 0;
  int current_block_ = 0;  // block the next fresh element comes from
  int block_used_ = 0;     // fresh elements handed out of current_block_
  tourneelem** free_ = nullptr;  // released elements, reused first
  int free_count_ = 0;
  int pool_live_ = 0;

  // The snapshot of route_copy: its own city table whose ptrtourne name
  // snapshot elements (one fixed element per city), its flags and count.
  coord* g2_ = nullptr;
  tourneelem* snapshot_elements_ = nullptr;
  int* snapshot_flags_ = nullptr;
  tourne snapshot_;
  int snapshot_live_ = 0;
  // The working ring as the first restore after a snapshot left it, by
  // rank (slots 0 and m + 1 repeat the ends), and each city's rank in it:
  // later restores until the next snapshot rebuild the same ring from it.
  tourneelem** restored_order_ = nullptr;
  int* restored_rank_ = nullptr;
  bool restored_cached_ = false;
};

// Constant-time ring primitives, inline: the scans and cost walks of the
// moves call them at every step.
// Position tests on ranks along the ring: whether rank r lies in the
// forward stretch from a to b, which wraps past the last rank when b is
// below a (never, when a == b). Taken without branches: the moves' scans combine them with other
// tests into one branch, as the answers are hard to predict.
// r in (a, b).
inline bool in_open_stretch(int a, int b, int r) {
  return ((a > b) & ((r < b) | (r > a))) | ((a < b) & (r > a) & (r < b));
}
// r in (a, b].
inline bool in_stretch_after(int a, int b, int r) {
  return ((b > a) & (r > a) & (r <= b)) | ((b < a) & ((r > a) | (r <= b)));
}
// r in [a, b).
inline bool in_stretch_before(int a, int b, int r) {
  return ((b > a) & (r >= a) & (r < b)) | ((b < a) & ((r >= a) | (r < b)));
}

inline int suiv(int a, coord* g) { return g[a].ptrtourne->prochain->noeud; }
inline int prec(int a, coord* g) { return g[a].ptrtourne->precedent->noeud; }
inline int ordre(int a, coord* g) { return g[a].ptrtourne->rang; }
inline void chemin(int n1, int n2, coord* g) {
  g[n1].ptrtourne->prochain = g[n2].ptrtourne;
  g[n2].ptrtourne->precedent = g[n1].ptrtourne;
}
// Reverses the forward stretch from `arrive` to `depart` so that it runs
// forward from `depart` to `arrive`; the prochain of `arrive` and the
// precedent of `depart` are left for the caller to set with chemin.
void inverse(int depart, int arrive, coord* g);

// A walk from s back to e re-costs the edges entering the positions
// (pos e, pos s], each edge (a = d[prev][city], b = d[city][prev]) by
// v = (v - a) + b in floats. Per edge the rounding error is at most
// (2 + u) u (|v| + |a| + |b|), u = 2^-24, and |v| stays within the start
// bound plus the sum of |b - a| plus the error itself; solving for the total
// error gives the bound below, widened further for the double sums.
[[gnu::always_inline]] inline bool Tourvex::walk_bounds(float start, int s1, int e1, int s2, int e2, double& lo,
                                 double& hi) const {
  const walk_sums& w = sums_[walk_set_];
  if (w.size == 0) return false;
  const int m = w.size;
  auto span = [&](int s, int e, double& drift, double& spread, double& weight) {
    const int ps = w.position[s];
    const int pe = w.position[e];
    drift = w.drift[ps] - w.drift[pe];
    spread = w.spread[ps] - w.spread[pe];
    weight = w.weight[ps] - w.weight[pe];
    int steps = ps - pe;
    if (ps < pe) {
      drift += w.drift[m];
      spread += w.spread[m];
      weight += w.weight[m];
      steps += m;
    }
    return steps;
  };
  const double v0 = start;
  double drift1, spread1, weight1, drift2, spread2, weight2;
  const int m1 = span(s1, e1, drift1, spread1, weight1);
  const int m2 = span(s2, e2, drift2, spread2, weight2);
  // Walks take fewer than m steps, so w.gain >= 1.01 k / (1 - k steps).
  const double err1 = w.gain * (m1 * (std::fabs(v0) + spread1) + weight1) + w.slack;
  const double v1 = std::fabs(v0) + std::fabs(drift1) + err1;
  const double err2 = w.gain * (m2 * (v1 + spread2) + weight2) + w.slack;
  const double margin = err1 + err2 + w.slack + 1e-9 * std::fabs(v0);
  const double centre = v0 + drift1 + drift2;
  lo = centre - margin;
  hi = centre + margin;
  return true;
}

// A walk from the city at position ps back to the one at pe over the
// recorded edge costs: the same edges in the same order as following prec.
inline float walk_positions(float nouvdelta, const float* entering, const float* leaving, int m,
                            int ps, int pe) {
  if (ps < pe) {
    for (int r = ps; r >= 1; r--) nouvdelta = (nouvdelta - entering[r]) + leaving[r];
    ps = m;
  }
  for (int r = ps; r > pe; r--) nouvdelta = (nouvdelta - entering[r]) + leaving[r];
  return nouvdelta;
}

// Each edge of a reversed stretch is re-costed in two rounded float steps,
// also when d is symmetric: results must be reproducible bit for bit. With
// the sums made, the ring is consistent and position r's predecessor is at
// r - 1 (m before 1), so the costs recorded by position are those the walk
// along prec would read.
inline float Tourvex::walked(float nouvdelta, int s1, int e1, int s2, int e2, coord* g,
                             const FloatMatrix& d) const {
  const walk_sums& w = sums_[walk_set_];
  if (w.size != 0) {
    nouvdelta = walk_positions(nouvdelta, w.entering, w.leaving, w.size, w.position[s1],
                               w.position[e1]);
    return walk_positions(nouvdelta, w.entering, w.leaving, w.size, w.position[s2],
                          w.position[e2]);
  }
  for (int som1 = s1; som1 != e1;) {
    const int som2 = prec(som1, g);
    nouvdelta = (nouvdelta - d[som2][som1]) + d[som1][som2];
    som1 = som2;
  }
  for (int som1 = s2; som1 != e2;) {
    const int som2 = prec(som1, g);
    nouvdelta = (nouvdelta - d[som2][som1]) + d[som1][som2];
    som1 = som2;
  }
  return nouvdelta;
}

inline float Tourvex::settled(search_best& best, coord* g, const FloatMatrix& d) const {
  if (best.pending) {
    best.delta = walked(best.start, best.s1, best.e1, best.s2, best.e2, g, d);
    best.pending = false;
  }
  return best.delta;
}

// Every branch decides exactly as `best.delta > value` would; a NaN bound
// decides nothing and falls through to the walks.
[[gnu::always_inline]] inline bool Tourvex::improves(search_best& best, float start, int s1, int e1, int s2, int e2,
                              coord* g, const FloatMatrix& d) const {
  // A candidate whose start is far enough above what it has to beat is
  // rejected by the bounds below whatever its walks: it is rejected here,
  // without computing them.
  if (screened_out(best, start)) return false;
  return improves_screened(best, start, s1, e1, s2, e2, g, d);
}

[[gnu::always_inline]] inline bool Tourvex::improves_screened(search_best& best, float start, int s1,
                                                              int e1, int s2, int e2, coord* g,
                                                              const FloatMatrix& d) const {
  double lo, hi;
  if (walk_bounds(start, s1, e1, s2, e2, lo, hi)) {
    if (best.pending) {
      if (lo >= best.hi) return false;
      if (!(hi < best.lo)) settled(best, g, d);
    }
    if (best.pending || hi < static_cast<double>(best.delta)) {
      best.delta = 0.0f;
      best.pending = true;
      best.lo = lo;
      best.hi = hi;
      best.start = start;
      best.s1 = s1;
      best.e1 = e1;
      best.s2 = s2;
      best.e2 = e2;
      return true;
    }
    if (lo >= static_cast<double>(best.delta)) return false;
  } else {
    settled(best, g, d);
  }
  const float value = walked(start, s1, e1, s2, e2, g, d);
  if (best.delta > value) {
    best.delta = value;
    return true;
  }
  return false;
}
