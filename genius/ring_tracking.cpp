// The ring while route_copy runs. Ranks are kept by each move over the
// part of the ring it changed, and every change of a step is logged, so a
// step that is not kept is taken back in the time it took, instead of the
// ring being copied, restored and numbered whole at every step.
//
// Why the scans decide as on a ring numbered 1..count from the entry: every
// rank the scans read goes into a position test (in_open_stretch and its
// kin), which asks where three cities lie in the cyclic order along the
// ring. Tracked ranks increase along the ring and wrap once, so they give
// each such test the answer of the numbered ranks, wherever the entry is.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "environment/matrix.h"
#include "genius/tourvex.h"

namespace {

// Tracked ranks lie in [0, rank_span); a ring numbered afresh has gaps of
// rank_span / (count + 1), so a move almost always finds room between the
// two cities that bound what it changed.
constexpr long long rank_span = 1LL << 62;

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

void Tourvex::log_link(tourneelem* e) {
  grow_log(link_log_, link_capacity_, link_logged_ + 1);
  const city_place& at = place_[e->noeud];
  link_log_[link_logged_++] =
      link_change{e, e->prochain, e->precedent, e->entering, e->leaving, at.next, at.prev};
}

void Tourvex::log_rank(int c) {
  grow_log(rank_log_, rank_capacity_, rank_logged_ + 1);
  rank_log_[rank_logged_++] = rank_change{c, place_[c].rank};
}

void Tourvex::link_on_links(int a, int b, coord* g) {
  tourneelem* const ea = g[a].ptrtourne;
  tourneelem* const eb = g[b].ptrtourne;
  log_link(ea);
  log_link(eb);
  // The new edge enters the walk-bound totals of the rings searched next.
  const float fa = tracked_d_[a][b];
  const float fb = tracked_d_[b][a];
  eb->entering = fa;
  eb->leaving = fb;
  const double da = fa;
  const double db = fb;
  added_spread_ += std::fabs(db - da);
  added_weight_ += std::fabs(da) + std::fabs(db);
  added_identity_.add(fa, fb);
  ea->prochain = eb;
  eb->precedent = ea;
  place_[a].next = b;
  place_[b].prev = a;
}

void Tourvex::reverse_on_links(int depart, int arrive, coord* g, bool ranks_follow) {
  // inverse, logging each element before its first change. Each element
  // but `depart` now enters from its old successor: the same edge the other
  // way, so its costs are those of the successor's entering edge swapped
  // (read before the successor's own are changed, one round later), except
  // next to `depart`, whose entering edge a link may already have changed.
  tourneelem* const stop = g[depart].ptrtourne;
  tourneelem* cur = g[arrive].ptrtourne;
  tourneelem* next = cur->prochain;
  // The stretch holds at most every element of the ring: room for all in
  // the log at once.
  grow_log(link_log_, link_capacity_, link_logged_ + t.nbredenoeuds + 2);
  auto log_here = [this](tourneelem* e) {
    const city_place& at = place_[e->noeud];
    link_log_[link_logged_++] =
        link_change{e, e->prochain, e->precedent, e->entering, e->leaving, at.next, at.prev};
  };
  int count = 0;
  log_here(cur);
  stretch_[count++] = cur->noeud;
  while (cur != stop) {
    tourneelem* const after = next->prochain;
    log_here(next);
    stretch_[count++] = next->noeud;
    next->prochain = cur;
    cur->precedent = next;
    place_[next->noeud].next = cur->noeud;
    place_[cur->noeud].prev = next->noeud;
    if (next != stop) {
      cur->entering = next->leaving;
      cur->leaving = next->entering;
    } else {
      // `depart` may have been linked anew already: its costs are not read.
      cur->entering = tracked_d_[next->noeud][cur->noeud];
      cur->leaving = tracked_d_[cur->noeud][next->noeud];
    }
    cur = next;
    next = after;
  }
  if (ranks_follow) ranks_back_to_front(count);
}

// The ranks rose from the first city of stretch_ to the last; now they rise
// from the last to the first over the same places, wrapping where they
// wrapped.
void Tourvex::ranks_back_to_front(int count) {
  grow_log(rank_log_, rank_capacity_, rank_logged_ + count);
  rank_change* const logged = rank_log_ + rank_logged_;
  rank_logged_ += count;
  for (int a = 0, b = count - 1; a <= b; a++, b--) {
    city_place& pa = place_[stretch_[a]];
    city_place& pb = place_[stretch_[b]];
    const long long ra = pa.rank;
    const long long rb = pb.rank;
    logged[a] = rank_change{stretch_[a], ra};
    logged[b] = rank_change{stretch_[b], rb};
    pa.rank = rb;
    pb.rank = ra;
  }
}

void Tourvex::rank_between_on_links(int before, int after, coord* g) {
  tourneelem* const first = g[before].ptrtourne->prochain;
  tourneelem* const last = g[after].ptrtourne;
  // The cities between, gathered in one pass along the links.
  int count = 0;
  for (const tourneelem* e = first; e != last; e = e->prochain) stretch_[count++] = e->noeud;
  const long long from = place_[before].rank;
  // The free ranks after `before` up to `after`, cyclically.
  long long gap = (place_[after].rank - from) & (rank_span - 1);
  if (before == after) gap = rank_span;
  const long long step = gap / (count + 1);
  if (step < 1) {
    rank_whole_ring();
    return;
  }
  grow_log(rank_log_, rank_capacity_, rank_logged_ + count);
  rank_change* const logged = rank_log_ + rank_logged_;
  rank_logged_ += count;
  long long r = from;
  for (int a = 0; a < count; a++) {
    r += step;
    city_place& at = place_[stretch_[a]];
    logged[a] = rank_change{stretch_[a], at.rank};
    at.rank = r & (rank_span - 1);
  }
}

long long Tourvex::rank_extent_on_links(int first, int last) const {
  return (place_[last].rank - place_[first].rank) & (rank_span - 1);
}

void Tourvex::keep_longer_stretch(int first1, int last1, int first2, int last2, coord* g) {
  if (rank_extent(first1, last1) > rank_extent(first2, last2))
    rank_between(last1, first1, g);
  else
    rank_between(last2, first2, g);
}

void Tourvex::rank_whole_ring() {
  if (t.ptr == nullptr) return;
  const long long step = rank_span / (t.nbredenoeuds + 1);
  long long r = 0;
  tourneelem* e = t.ptr;
  for (int i = 0; i < t.nbredenoeuds; i++) {
    r += step;
    log_rank(e->noeud);
    place_[e->noeud].rank = r;
    e = e->prochain;
  }
}

bool Tourvex::ring_totals(const coord* g, double& spread, double& weight,
                          identity_summary* identity) const {
  spread = weight = 0.0;
  if (identity != nullptr) *identity = identity_summary::none();  // until the whole ring is seen
  identity_summary seen;
  if (t.ptr == nullptr || t.nbredenoeuds < 1 || t.nbredenoeuds >= slots) return false;
  const tourneelem* e = t.ptr;
  int r = 0;
  do {
    if (++r > t.nbredenoeuds) return false;
    const int c = e->noeud;
    if (c < 1 || c >= slots || g[c].ptrtourne != e || e->prochain->precedent != e) return false;
    // Each element keeps the costs of its entering edge, as the walks read them.
    const float fa = e->entering;
    const float fb = e->leaving;
    const double a = fa;
    const double b = fb;
    spread += std::fabs(b - a);
    weight += std::fabs(a) + std::fabs(b);
    if (identity != nullptr) seen.add(fa, fb);
    e = e->prochain;
  } while (e != t.ptr);
  if (r != t.nbredenoeuds) return false;
  if (identity != nullptr) *identity = seen;
  return true;
}

// Every edge of the ring searched is one of the best ring's or one the step
// has linked since: the sums of both bound the ring's. Likewise every edge
// is one of the first ring's or one linked since the tracking began, which
// the identity summaries cover.
walk_reach Tourvex::search_reach() const {
  if (!base_valid_) return walk_reach{};
  walk_reach r = reach_of_ring(t.nbredenoeuds, base_spread_ + added_spread_, base_weight_ + added_weight_);
  identity_summary identity = base_identity_;
  identity.add(added_identity_);
  r.whole_kept_below = identity.whole_below();
  return r;
}

void Tourvex::begin_tracking(coord* g, const FloatMatrix& d) {
  tracked_d_ = d;
  state_ = ring_state::tracked;
  reversed_ = step_reversed_ = false;
  link_logged_ = rank_logged_ = 0;
  rank_whole_ring();
  tourneelem* e = t.ptr;
  for (int i = 0; i < t.nbredenoeuds; i++) {
    e->entering = d[e->precedent->noeud][e->noeud];
    e->leaving = d[e->noeud][e->precedent->noeud];
    place_[e->noeud].next = e->prochain->noeud;
    place_[e->noeud].prev = e->precedent->noeud;
    e = e->prochain;
  }
  base_valid_ = ring_totals(g, base_spread_, base_weight_, &base_identity_);
  weight_summed_ = base_weight_;
  weight_since_summed_ = 0.0;
  added_identity_ = identity_summary{};
  keep_step(g);
}

void Tourvex::end_tracking() {
  links_with_the_ring();
  state_ = ring_state::numbered;
  link_logged_ = rank_logged_ = 0;
}

void Tourvex::keep_step(coord* g) {
  link_logged_ = rank_logged_ = 0;
  step_reversed_ = reversed_;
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
    base_valid_ = ring_totals(g, base_spread_, base_weight_, nullptr);
    weight_summed_ = base_weight_;
    weight_since_summed_ = 0.0;
  }
}

void Tourvex::undo_step() {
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
  reversed_ = step_reversed_;
  added_spread_ = added_weight_ = 0.0;
  // The step's edges stay in the identity summary: a superset will do, and
  // it saves a pass when the next step is kept.
  base_identity_.add(added_identity_);
  added_identity_ = identity_summary{};
}
