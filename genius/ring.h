// The ring the moves are written in: where its elements come from, which
// way it runs along their links, and the tracked ring of route_copy with
// its primitives, each written once: next, prev and rank (read through
// the scans' view), the position tests between ranks, and link, reverse
// and rank_between, which change the ring and log what they change.
//
// While tracked, the elements' links may run against the ring (a stretch
// is reversed over its shorter side, see reverse below). Every primitive
// is written once for a direction D known at compile time (along<D>); the
// tracked ring keeps which direction holds and runs each primitive for it.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "genius/nodral.h"
#include "genius/ring_records.h"

// ---- The elements ----

// Working-ring elements come from blocks that are never freed before
// release(); a stack of released elements is reused first, so no step
// allocates once the blocks cover the largest ring seen.
class element_pool {
 public:
  element_pool() = default;
  element_pool(const element_pool&) = delete;
  element_pool& operator=(const element_pool&) = delete;

  void reserve(int block_size);  // the first block, of this many elements
  void release();                // every block (end of the run)
  tourneelem* take() {
    tourneelem* e;
    if (free_count_ > 0) {
      e = free_[--free_count_];
    } else {
      if (block_used_ == block_size_) {
        current_block_++;
        block_used_ = 0;
        if (current_block_ == block_count_) grow();
      }
      e = &blocks_[current_block_][block_used_++];
    }
    live_++;
    e->rang = 0;
    return e;
  }
  void give_back(tourneelem* e) {
    free_[free_count_++] = e;
    live_--;
  }
  // Every element back at once (a new ring is started).
  void give_back_all() {
    current_block_ = 0;
    block_used_ = 0;
    free_count_ = 0;
    live_ = 0;
  }
  int live() const { return live_; }

 private:
  void grow();  // one more block, and room on the free stack for it
  tourneelem** blocks_ = nullptr;  // block_size_ elements each
  int block_count_ = 0;
  int block_size_ = 0;
  int current_block_ = 0;  // block the next fresh element comes from
  int block_used_ = 0;     // fresh elements handed out of current_block_
  tourneelem** free_ = nullptr;  // given back, taken first
  int free_count_ = 0;
  int live_ = 0;
};

// ---- Which way the ring runs along the links ----

enum class direction { with_links, against_links };

// Per city, while tracked: its rank, and the cities after and before it
// along the links (which run against the ring in direction against_links).
struct city_place {
  long long rank;
  int next;
  int prev;
};

// The ring read in direction D. Against the links, the city after on the
// ring is the one before on the links, and negated ranks rise along the
// ring (the position tests read only their cyclic order). The costs of the
// ring's edge into e (from the city before it on the ring) are kept by the
// element at that edge's far end on the links: e itself, or, against the
// links, the element before e on the ring, where they are the other way
// round.
template <direction D>
struct along {
  static constexpr bool with_links = D == direction::with_links;

  static tourneelem* next(const tourneelem* e) { return with_links ? e->prochain : e->precedent; }
  static tourneelem* prev(const tourneelem* e) { return with_links ? e->precedent : e->prochain; }
  static int next(const city_place& p) { return with_links ? p.next : p.prev; }
  static int prev(const city_place& p) { return with_links ? p.prev : p.next; }
  static long long rank(const city_place& p) { return with_links ? p.rank : -p.rank; }

  // The edge into e along the ring: its cost from the city before, and back.
  static float cost_into(const tourneelem* e) { return with_links ? e->entering : e->prochain->leaving; }
  static float cost_back(const tourneelem* e) { return with_links ? e->leaving : e->prochain->entering; }

  // Of two cities named in ring order, the one first along the links.
  static int first_on_links(int a, int b) { return with_links ? a : b; }
  static int second_on_links(int a, int b) { return with_links ? b : a; }
};

// The city after c along the ring, in whichever direction it runs.
inline int next_on_ring(int c, const coord* g, bool against_links) {
  const tourneelem* const e = g[c].ptrtourne;
  return (against_links ? along<direction::against_links>::next(e) : along<direction::with_links>::next(e))->noeud;
}

// ---- Between: the position tests on ranks ----
//
// Whether rank r lies in the forward stretch from a to b along the ring,
// which wraps past the largest rank when b is below a (and is empty when
// a == b). Taken in unsigned arithmetic, in fewer operations than the plain
// tests of the wrapped and unwrapped cases, and without branches: the
// scans combine them with other tests into one branch, as the answers are
// hard to predict.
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

// How the scans read the tracked ring: next, prev and rank of a city, from
// the per-city table the tracked ring keeps beside the elements (the same
// cities without the chase through the links).
template <direction D>
struct ring_view {
  const city_place* place;
  int next(int c) const { return along<D>::next(place[c]); }
  int prev(int c) const { return along<D>::prev(place[c]); }
  long long rank(int c) const { return along<D>::rank(place[c]); }
};

// ---- What the tracked ring's edges allow of walks ----
//
// A walk (candidates.h) re-costs each edge of a reversed stretch by
// v = (v - a) + b in floats; on a symmetric edge (a and b the same float)
// whose cost and v are coarse enough, the two steps are exact and give v
// back, bit for bit.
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
// still take such identity steps quickly (candidates.h).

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

// What bounds the walks on the tracked ring as it stands: sum |b - a| and
// sum |a| + |b| over its edges (upper bounds), and the identity summary of
// a superset of its edges (candidates.h makes the bound from them).
struct walk_totals {
  bool valid = false;  // false: the ring is not one consistent cycle, nothing is bounded
  int cities = 0;
  double spread = 0.0;
  double weight = 0.0;
  identity_summary identity;
};

// ---- The tracked ring ----
//
// The ring while route_copy runs. Ranks are kept by each move over the
// part of the ring it changed, and every change of a step is logged, so a
// step that is not kept is taken back in the time it took, instead of the
// ring being copied, restored and numbered whole at every step.
//
// Why the scans decide as on a ring numbered 1..count from the entry: every
// rank the scans read goes into a position test (open_between and its
// kin), which asks where three cities lie in the cyclic order along the
// ring. Tracked ranks increase along the ring and wrap once, so they give
// each such test the answer of the numbered ranks, wherever the entry is.
class tracked_ring {
 public:
  explicit tracked_ring(const tourne& t) : t_(t) {}
  tracked_ring(const tracked_ring&) = delete;
  tracked_ring& operator=(const tracked_ring&) = delete;

  void reserve(int slots);  // tables for cities 0..slots - 1
  void release();

  // A step at a time: begin on a consistent ring, then keep each step or
  // take it back, and end with the links running with the ring again
  // (post_optimisation.cpp, with the tracked ring's other cold parts).
  void begin(coord* g, const FloatMatrix& d);
  void keep();
  void undo();
  void end();
  bool tracking() const { return tracking_; }

  // Reads.
  bool links_reversed() const { return against_; }
  long long rank(int c) const {
    return against_ ? along<direction::against_links>::rank(place_[c]) : along<direction::with_links>::rank(place_[c]);
  }
  const city_place& place(int c) const { return place_[c]; }
  template <direction D>
  ring_view<D> view() const { return ring_view<D>{place_}; }
  walk_totals totals() const;  // of the ring as it stands

  // The ring changed, every change logged, ranks kept rising along it.
  void link(int a, int b) {  // b comes right after a
    if (against_) link_along<direction::against_links>(a, b);
    else link_along<direction::with_links>(a, b);
  }
  void reverse(int first, int last) {  // the stretch first .. last runs the other way
    if (against_) reverse_along<direction::against_links>(first, last);
    else reverse_along<direction::with_links>(first, last);
  }
  // The cities now strictly between `before` and `after` take rising ranks
  // from those free between the two.
  void rank_between(int before, int after) {
    if (against_) rank_between_along<direction::against_links>(before, after);
    else rank_between_along<direction::with_links>(before, after);
  }
  // The ring of one city, x, from its element alone (joining an empty ring).
  void start_with(int x);

 private:
  template <direction D>
  void link_along(int a, int b);
  template <direction D>
  void reverse_along(int first, int last);
  template <direction D>
  void rank_between_along(int before, int after);
  // inverse on the links over the stretch from `first` forward to `last`,
  // its ranks turned back to front with it, so that they still rise along
  // the ring; the links at its two ends are left to the caller.
  void reverse_links(int first, int last);
  void rank_whole_ring();  // ranks spread evenly from the entry
  void links_with_the_ring();
  bool sum_totals(double& spread, double& weight, identity_summary* identity) const;

  // The step's log: each element's links and costs and each city's rank
  // before their first change (later entries are undone first).
  struct link_change {
    tourneelem* e;
    tourneelem* prochain;
    tourneelem* precedent;
    float entering, leaving;
    int next, prev;  // the city's place beside it
  };
  struct rank_change {
    int city;
    long long label;
  };
  void log_link(tourneelem* e) {
    if (link_logged_ == link_capacity_) grow_link_log(link_logged_ + 1);
    const city_place& at = place_[e->noeud];
    link_log_[link_logged_++] = link_change{e, e->prochain, e->precedent, e->entering, e->leaving, at.next, at.prev};
  }
  rank_change* log_ranks(long count) {  // room for `count` entries, filled by the caller
    if (rank_logged_ + count > rank_capacity_) grow_rank_log(rank_logged_ + count);
    rank_change* const at = rank_log_ + rank_logged_;
    rank_logged_ += count;
    return at;
  }
  void grow_link_log(long wanted);
  void grow_rank_log(long wanted);

  const tourne& t_;         // the owner's ring: its entry and count
  int slots_ = 0;           // size of the per-city tables
  coord* g_ = nullptr;      // the elements, by city
  FloatMatrix d_;           // the costs the elements keep
  bool tracking_ = false;
  bool against_ = false;       // the links run against the ring
  bool step_against_ = false;  // against_ when the step began (undo sets it back)
  city_place* place_ = nullptr;  // per city
  int* stretch_ = nullptr;       // the cities a reversal or a re-ranking goes over, in ring order
  link_change* link_log_ = nullptr;
  rank_change* rank_log_ = nullptr;
  long link_logged_ = 0, link_capacity_ = 0;
  long rank_logged_ = 0, rank_capacity_ = 0;
  // Upper bounds of the ring's sum |b - a| and sum |a| + |b|: those of the
  // best ring, plus every edge the step has linked since.
  double base_spread_ = 0.0, base_weight_ = 0.0;
  double added_spread_ = 0.0, added_weight_ = 0.0;
  double weight_summed_ = 0.0;        // base_weight_ when last summed along the ring
  double weight_since_summed_ = 0.0;  // the kept steps' added weight since then
  // Identity summaries of the first ring and of every step since tracking
  // began, plus the step's own.
  identity_summary base_identity_, added_identity_;
  bool base_valid_ = false;
};

// Tracked ranks lie in [0, rank_span); a ring numbered afresh has gaps of
// rank_span / (count + 1), so a move almost always finds room between the
// two cities that bound what it changed.
constexpr long long rank_span = 1LL << 62;

// The design's inverse (the stretch from `arrive` forward to `depart` made
// to run forward from `depart` to `arrive`), walked once for every ring:
// `changing(e)` is told of each element before its links change, and
// `turned(e, before)` after e's precedent has become `before`.
template <class Changing, class Turned>
inline void inverse_walk(tourneelem* depart, tourneelem* arrive, Changing changing, Turned turned) {
  tourneelem* cur = arrive;
  tourneelem* next = cur->prochain;
  changing(cur);
  while (cur != depart) {
    tourneelem* const after = next->prochain;
    changing(next);
    next->prochain = cur;
    cur->precedent = next;
    turned(cur, next);
    cur = next;
    next = after;
  }
}

// b right after a on the ring is, against the links, a right after b on
// them. The new edge's costs are kept by the element it enters on the
// links, and join the totals that bound the walks of the rings searched
// next.
template <direction D>
void tracked_ring::link_along(int a, int b) {
  const int from = along<D>::first_on_links(a, b);
  const int to = along<D>::second_on_links(a, b);
  tourneelem* const ef = g_[from].ptrtourne;
  tourneelem* const et = g_[to].ptrtourne;
  log_link(ef);
  log_link(et);
  const float fa = d_[from][to];
  const float fb = d_[to][from];
  et->entering = fa;
  et->leaving = fb;
  const double da = fa;
  const double db = fb;
  added_spread_ += std::fabs(db - da);
  added_weight_ += std::fabs(da) + std::fabs(db);
  added_identity_.add(fa, fb);
  ef->prochain = et;
  et->precedent = ef;
  place_[from].next = to;
  place_[to].prev = from;
}

// A stretch reversed in place on a closed ring gives the same ring as the
// rest of the ring reversed in place and the whole read the other way: with
// the ring as S R (S the stretch, R the rest), S^r R read backwards is
// R^r S, which is S R^r's mirror, read from another city. So a reversal
// goes over the shorter of the two, and the ring's direction along the
// links turns when it goes over the rest. Along a tour that the local
// search has made, the two cities a stretch joins are near each other, and
// so, mostly, on the ring: the stretches the moves reverse grow with the
// tour, their shorter sides stay short. Both sides are walked at once
// until one ends, so choosing costs twice the shorter side.
template <direction D>
void tracked_ring::reverse_along(int first, int last) {
  if (first == last) return;
  const int a = along<D>::first_on_links(first, last);  // on the links, a forward to b
  const int b = along<D>::second_on_links(first, last);
  const int before = place_[a].prev;
  const int after = place_[b].next;
  if (after == a) {  // the whole ring: read the other way
    against_ = !against_;
    return;
  }
  bool stretch_shorter = false;
  for (int p = a, q = after;; p = place_[p].next, q = place_[q].next) {
    if (p == b) {
      stretch_shorter = true;
      break;
    }
    if (q == before) break;
  }
  // from .. to on the links, between out and in, reversed.
  auto turn = [&](int from, int to, int out, int in) {
    if (from == to) return;
    reverse_links(from, to);
    link_along<direction::with_links>(out, to);
    link_along<direction::with_links>(from, in);
  };
  if (stretch_shorter) {
    turn(a, b, before, after);
  } else {
    turn(after, before, b, a);
    against_ = !against_;
  }
}

// Each element of the stretch but the first now enters from its old
// successor on the links: the same edge the other way, so its costs are
// those its successor kept for that edge, swapped (read before the
// successor's own change, one round later). The first and last elements'
// outer links are set by the caller with link, which costs them.
inline void tracked_ring::reverse_links(int first, int last) {
  // The stretch holds at most every element of the ring: room for all in
  // the log at once.
  const long most = link_logged_ + t_.nbredenoeuds + 2;
  if (most > link_capacity_) grow_link_log(most);
  int count = 0;
  inverse_walk(
      g_[last].ptrtourne, g_[first].ptrtourne,
      [&](tourneelem* e) {
        const city_place& at = place_[e->noeud];
        link_log_[link_logged_++] =
            link_change{e, e->prochain, e->precedent, e->entering, e->leaving, at.next, at.prev};
        stretch_[count++] = e->noeud;
      },
      [&](tourneelem* cur, tourneelem* before) {
        place_[before->noeud].next = cur->noeud;
        place_[cur->noeud].prev = before->noeud;
        cur->entering = before->leaving;
        cur->leaving = before->entering;
      });
  // The ranks rose from the first city of the stretch to the last; now they
  // rise from the last to the first over the same places, wrapping where
  // they wrapped.
  rank_change* const logged = log_ranks(count);
  for (int i = 0, j = count - 1; i <= j; i++, j--) {
    city_place& pi = place_[stretch_[i]];
    city_place& pj = place_[stretch_[j]];
    const long long ri = pi.rank;
    const long long rj = pj.rank;
    logged[i] = rank_change{stretch_[i], ri};
    logged[j] = rank_change{stretch_[j], rj};
    pi.rank = rj;
    pj.rank = ri;
  }
}

// The cities between two on the ring are those between them the other way
// on the links, where ranks rising along the ring fall along the links.
template <direction D>
void tracked_ring::rank_between_along(int before, int after) {
  const int low = along<D>::first_on_links(before, after);
  const int high = along<D>::second_on_links(before, after);
  // The cities between, gathered in one pass along the links.
  int count = 0;
  const tourneelem* const last = g_[high].ptrtourne;
  for (const tourneelem* e = g_[low].ptrtourne->prochain; e != last; e = e->prochain) stretch_[count++] = e->noeud;
  const long long from = place_[low].rank;
  // The free ranks after `low` up to `high`, cyclically.
  long long gap = (place_[high].rank - from) & (rank_span - 1);
  if (low == high) gap = rank_span;
  const long long step = gap / (count + 1);
  if (step < 1) {
    rank_whole_ring();
    return;
  }
  rank_change* const logged = log_ranks(count);
  long long r = from;
  for (int i = 0; i < count; i++) {
    r += step;
    city_place& at = place_[stretch_[i]];
    logged[i] = rank_change{stretch_[i], at.rank};
    at.rank = r & (rank_span - 1);
  }
}
