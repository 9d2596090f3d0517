// The tracked ring's life (ring.h): tables sized once, tracking begun on a
// numbered ring, each step kept or taken back from its log, and the links
// made to run with the ring again at the end; with the totals that bound
// the walks of the rings searched.
#include <cmath>
#include <cstdlib>
#include <utility>

#include "environment/matrix.h"
#include "genius/ring.h"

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
