// US post-optimisation: every city in turn, along the best tour so far, is
// removed by unstringing and put back by GENI insertion. A step that lowers
// the running cost is kept: its ring becomes the best tour; any other step
// is taken back, so that every step starts from the best tour.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "environment/matrix.h"
#include "genius/rounding_cycles.h"
#include "genius/tourvex.h"

// The ring is tracked while the steps run (ring.h): a step that
// is not kept is undone from its log, which restores every link and rank it
// changed, so the ring is again the best tour exactly; its insertion is
// scanned but not relinked (undo_unrelinked_step, below). The entry is set back
// to city 1 after every step, as a ring rebuilt from the best tour has it.
void Tourvex::route_copy(int n, coord* g, const FloatMatrix& d, double tour) {
  int cpt = 0;
  const long bound = options.step_bound(n);
  long steps = 0;

  // The moves relink only rings that are one consistent cycle of the n
  // cities (the caller has numbered it): anything else is reported and left.
  if (!numerote_tourne()) return;
  t.ptr = g[1].ptrtourne;
  ring_.begin(g, d);
  float exc = static_cast<float>(tour);
  int x = 1;
  rounding_cycle_skip cycles(n, exc);
  do {
    if (us_step(x, exc, g, d)) cpt = 0;
    t.ptr = g[1].ptrtourne;
    x = next_on_ring(x, g, ring_.links_reversed());  // the next city along the best tour
    cpt++;
    steps++;
    cycles.after_step(g, ring_.links_reversed(), x, cpt, deltain + deltaout, exc);
    if (steps == bound) {
      route_copy_bound_hits++;
      if (!notices_->safety_bound_reported.exchange(true))  // once per run
        std::fprintf(stderr, "quorlan: the local search stopped at its safety bound of %ld steps, keeping "
                     "the best tour found\n", bound);
      break;
    }
  } while (cpt != n);

  ring_.end();
  numerote_tourne();  // ranks 1..n from city 1, as the best tour rebuilt
  route_copy_steps_last = steps;
  rounding_cycle_steps_skipped_last = cycles.steps_skipped();
  if (steps > route_copy_max_steps_seen) route_copy_max_steps_seen = steps;
}

// Where a move's value and type are written, for every move made: the
// scans carry them in the move's record (removal.cpp, insertion.cpp).
void Tourvex::note(const removal_move& m) {
  deltaout = m.delta;
  last_typeretrait = type_number(m.type);
}
void Tourvex::note(const insertion_move& m) {
  deltain = m.delta;
  last_typeajout = type_number(m.type);
}

// oterx(x, 3, g, d), then ajoutx(x, 4, g, d) in two halves: the insertion
// is chosen and valued now, exactly as ajoutx does, and relinked only once
// the step is known to be kept. The decision reads nothing but the two
// deltas, and a step that is not kept is taken back to the same state
// either way (undo_unrelinked_step, below), so the relinking it would undo
// at once is left out.
//
// Removal and insertion on one consistent ring leave one consistent ring:
// the position tests admit only candidates whose stretches lie in the order
// each relinking assumes, so no check of the ring is needed. Single-
// precision sums, strict comparisons: a NaN sum is never taken.
bool Tourvex::us_step(int x, float& exc, coord* g, const FloatMatrix& d) {
  oterx(x, removal_neighbourhood, g, d);
  const insertion_move insertion = best_insertion(x, removal_neighbourhood + 1, g, d);
  note(insertion);
  bool kept = false;
  if (0 > deltain + deltaout) {
    const float coutt = (deltain + deltaout) + exc;
    if (exc > coutt) {
      exc = coutt;
      kept = true;
    }
  }
  if (kept) {
    apply_insertion(insertion, g);
    ring_.keep();
  } else {
    undo_unrelinked_step(insertion, g);
  }
  return kept;
}

// Steps of route_copy that are not kept, taken back without relinking their
// insertion. Whether a step is kept depends only on its two deltas, and the
// insertion's is known once its scan has returned; most steps are not
// kept, and relinking x into the ring (two reversals, re-ranking, logging)
// only to undo it at once costs as much as the scan. So route_copy applies
// the insertion of a kept step only, and takes back any other step here;
// the plain form applies every insertion and undoes it with its step.
//
// Why both forms leave the same state, on a tracked ring whose removal has
// left at least one city on it (a removal that empties a one-city ring
// leaves the entry to the insertion, which also sets x's rank unlogged:
// that step is relinked and undone as in the plain form):
// - Links, edge costs, places and ranks. undo_step sets every element and
//   rank the step changed back to the value logged at its first change, the
//   log being rewound from its end. The removal's entries come first and
//   are the same in both forms. An element or rank that only the insertion
//   changes, x's element and x's rank among them, was left alone by the
//   removal (which logs every change it makes; releasing x's element only
//   puts its address on the free stack) and by the scan (which changes
//   nothing), so its logged value is the one from before the step. Either
//   way, every link and rank is back to what it was before the step.
// - The element pool. The removal put x's element on top of the free stack;
//   the insertion takes that same element back from the pool (nothing was
//   given back in between), which clears its rank field `rang`. Here it is
//   taken as well: the same element, the same `rang`, the same free and
//   live counts. Its `noeud` is still x.
// - The count and x's flag go back up as the insertion sets them; deltain
//   and last_typeajout are noted by us_step from the scanned record, as
//   apply_insertion notes them.
// - The walk-bound totals: undo_step clears what the step added in both
//   forms. The entry is where oterx left it in both forms (the insertion
//   on a non-empty ring does not move it); route_copy then sets it to
//   city 1.
void Tourvex::undo_unrelinked_step(const insertion_move& m, coord* g) {
  if (t.ptr == nullptr) {
    apply_insertion(m, g);
    ring_.undo();
    return;
  }
  const int x = m.x;
  ring_.undo();  // the log holds the removal's changes only
  tourneelem* const px = pool_.take();  // x's own element, from the top of the free stack
  g[x].ptrtourne = px;
  px->noeud = x;
  t.nbredenoeuds++;
  t.noeudinterne[x] = 1;
}

// ---- The tracked ring's life (ring.h) ----
//
// Tables sized once, tracking begun on a numbered ring, each step kept or
// taken back from its log, and the links made to run with the ring again
// at the end; with the totals that bound the walks of the rings searched.

namespace {

template <typename T>
void grow_log(T*& log, long& capacity, long wanted) {
  if (wanted <= capacity) return;
  long c = capacity < 64 ? 64 : capacity;
  while (c < wanted) c *= 2;
  T* const grown = static_cast<T*>(std::realloc(log, static_cast<std::size_t>(c) * sizeof(T)));
  if (grown == nullptr) out_of_memory("local search log");
  log = grown;
  capacity = c;
}

}  // namespace

void tracked_ring::reserve(int slots) {
  release();
  slots_ = slots;
  const std::size_t s = static_cast<std::size_t>(slots);
  place_ = static_cast<city_place*>(checked_calloc(s, sizeof(city_place)));
  stretch_ = static_cast<int*>(checked_calloc(s, sizeof(int)));
  // A step logs each element at most once per reversal plus a few links,
  // and each rank at most once per reversal or re-ranking, twice with a
  // whole-ring renumbering: both logs mostly fit in 4 slots per city, so
  // they seldom grow while the trials run.
  link_capacity_ = rank_capacity_ = 4L * slots + 64;
  link_log_ = static_cast<link_change*>(checked_calloc(link_capacity_, sizeof(link_change)));
  rank_log_ = static_cast<rank_change*>(checked_calloc(rank_capacity_, sizeof(rank_change)));
}

void tracked_ring::release() {
  std::free(place_);
  std::free(stretch_);
  std::free(link_log_);
  std::free(rank_log_);
  place_ = nullptr;
  stretch_ = nullptr;
  link_log_ = nullptr;
  rank_log_ = nullptr;
  link_logged_ = link_capacity_ = rank_logged_ = rank_capacity_ = 0;
  slots_ = 0;
  tracking_ = against_ = step_against_ = false;
}

void tracked_ring::grow_link_log(long wanted) { grow_log(link_log_, link_capacity_, wanted); }
void tracked_ring::grow_rank_log(long wanted) { grow_log(rank_log_, rank_capacity_, wanted); }

void tracked_ring::begin(coord* g, const FloatMatrix& d) {
  g_ = g;
  d_ = d;
  tracking_ = true;
  against_ = step_against_ = false;
  link_logged_ = rank_logged_ = 0;
  rank_whole_ring();
  tourneelem* e = t_.ptr;
  for (int i = 0; i < t_.nbredenoeuds; i++) {
    e->entering = d[e->precedent->noeud][e->noeud];
    e->leaving = d[e->noeud][e->precedent->noeud];
    place_[e->noeud].next = e->prochain->noeud;
    place_[e->noeud].prev = e->precedent->noeud;
    e = e->prochain;
  }
  base_valid_ = sum_totals(base_spread_, base_weight_, &base_identity_);
  weight_summed_ = base_weight_;
  weight_since_summed_ = 0.0;
  added_identity_ = identity_summary{};
  keep();
}

void tracked_ring::end() {
  links_with_the_ring();
  tracking_ = false;
  link_logged_ = rank_logged_ = 0;
}

void tracked_ring::keep() {
  link_logged_ = rank_logged_ = 0;
  step_against_ = against_;
  // The kept ring's edges are the best ring's and those the step linked,
  // so the sums of both bound its spread and weight. They are summed afresh
  // along the ring once the steps' have added up to a sixteenth of the
  // weight summed last, so that the bound stays close to the ring's own.
  const bool sum_afresh = !base_valid_ || weight_since_summed_ + added_weight_ > weight_summed_ / 16.0;
  if (!sum_afresh) {
    base_spread_ += added_spread_;
    base_weight_ += added_weight_;
    weight_since_summed_ += added_weight_;
  }
  added_spread_ = added_weight_ = 0.0;
  // The identity summary only takes in the step's edges, so it covers every
  // edge linked since tracking began. A pass for it would cost more than it
  // gives: it holds until the first fractional cost either way, and the
  // largest cost only decides starts near 2^24.
  base_identity_.add(added_identity_);
  added_identity_ = identity_summary{};
  if (sum_afresh) {
    base_valid_ = sum_totals(base_spread_, base_weight_, nullptr);
    weight_summed_ = base_weight_;
    weight_since_summed_ = 0.0;
  }
}

void tracked_ring::undo() {
  for (long i = rank_logged_ - 1; i >= 0; i--) place_[rank_log_[i].city].rank = rank_log_[i].label;
  for (long i = link_logged_ - 1; i >= 0; i--) {
    const link_change& c = link_log_[i];
    c.e->prochain = c.prochain;
    c.e->precedent = c.precedent;
    c.e->entering = c.entering;
    c.e->leaving = c.leaving;
    city_place& at = place_[c.e->noeud];
    at.next = c.next;
    at.prev = c.prev;
  }
  link_logged_ = rank_logged_ = 0;
  against_ = step_against_;
  added_spread_ = added_weight_ = 0.0;
  // The step's edges stay in the identity summary: a superset will do, and
  // it saves a pass when the next step is kept.
  base_identity_.add(added_identity_);
  added_identity_ = identity_summary{};
}

void tracked_ring::start_with(int x) {
  tourneelem* const e = g_[x].ptrtourne;
  e->prochain = e;
  e->precedent = e;
  place_[x].rank = 0;
}

void tracked_ring::rank_whole_ring() {
  if (t_.ptr == nullptr) return;
  const long long step = rank_span / (t_.nbredenoeuds + 1);
  rank_change* const logged = log_ranks(t_.nbredenoeuds);
  long long r = 0;
  tourneelem* e = t_.ptr;
  for (int i = 0; i < t_.nbredenoeuds; i++) {
    r += step;
    logged[i] = rank_change{e->noeud, place_[e->noeud].rank};
    place_[e->noeud].rank = r;
    e = e->prochain;
  }
}

// Every edge of the ring searched is one of the best ring's or one the step
// has linked since: the sums of both bound the ring's. Likewise every edge
// is one of the first ring's or one linked since the tracking began, which
// the identity summaries cover.
walk_totals tracked_ring::totals() const {
  walk_totals w;
  w.valid = base_valid_;
  w.cities = t_.nbredenoeuds;
  w.spread = base_spread_ + added_spread_;
  w.weight = base_weight_ + added_weight_;
  w.identity = base_identity_;
  w.identity.add(added_identity_);
  return w;
}

// The totals summed along the ring (false: the ring is not one consistent
// cycle, and nothing is bounded).
bool tracked_ring::sum_totals(double& spread, double& weight, identity_summary* identity) const {
  spread = weight = 0.0;
  if (identity != nullptr) *identity = identity_summary::none();  // until the whole ring is seen
  identity_summary seen;
  if (t_.ptr == nullptr || t_.nbredenoeuds < 1 || t_.nbredenoeuds >= slots_) return false;
  const tourneelem* e = t_.ptr;
  int r = 0;
  do {
    if (++r > t_.nbredenoeuds) return false;
    const int c = e->noeud;
    if (c < 1 || c >= slots_ || g_[c].ptrtourne != e || e->prochain->precedent != e) return false;
    // Each element keeps the costs of its entering edge, as the walks read them.
    const float fa = e->entering;
    const float fb = e->leaving;
    const double a = fa;
    const double b = fb;
    spread += std::fabs(b - a);
    weight += std::fabs(a) + std::fabs(b);
    if (identity != nullptr) seen.add(fa, fb);
    e = e->prochain;
  } while (e != t_.ptr);
  if (r != t_.nbredenoeuds) return false;
  if (identity != nullptr) *identity = seen;
  return true;
}

// Every element's links, and each city's next and previous, swapped: the
// links run with the ring. Outside tracking nothing reads the elements'
// costs or the ranks before the ring is numbered again.
void tracked_ring::links_with_the_ring() {
  if (!against_ || t_.ptr == nullptr) {
    against_ = step_against_ = false;
    return;
  }
  tourneelem* e = t_.ptr;
  for (int k = 0; k < t_.nbredenoeuds; k++) {
    tourneelem* const next = e->prochain;
    std::swap(e->prochain, e->precedent);
    std::swap(place_[e->noeud].next, place_[e->noeud].prev);
    e = next;
  }
  against_ = step_against_ = false;
}
