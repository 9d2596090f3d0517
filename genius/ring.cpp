#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "environment/matrix.h"
#include "genius/tourvex.h"

void inverse(int depart, int arrive, coord* g) {
  tourneelem* const stop = g[depart].ptrtourne;
  tourneelem* cur = g[arrive].ptrtourne;
  tourneelem* next = cur->prochain;
  while (cur != stop) {
    tourneelem* const after = next->prochain;
    next->prochain = cur;
    cur->precedent = next;
    cur = next;
    next = after;
  }
}

void Tourvex::reserve(int n) {
  const int wanted = table_slots(n);
  if (wanted <= slots) return;
  release();
  slots = wanted;
  const std::size_t s = static_cast<std::size_t>(slots);
  // The guard slot before city 0 stays 0, so an empty list slot (-1) reads
  // as a city off the ring.
  flags_block_ = static_cast<int*>(checked_calloc(s + 1, sizeof(int)));
  t.noeudinterne = flags_block_ + 1;
  seen_ = static_cast<int*>(checked_calloc(s, sizeof(int)));
  for (walk_sums& w : sums_) {
    w.position = static_cast<int*>(checked_calloc(s, sizeof(int)));
    w.city = static_cast<int*>(checked_calloc(s + 2, sizeof(int)));
    w.drift = w.drift_store = static_cast<double*>(checked_calloc(s + 1, sizeof(double)));
    w.spread = w.spread_store = static_cast<double*>(checked_calloc(s + 1, sizeof(double)));
    w.weight = static_cast<double*>(checked_calloc(s + 1, sizeof(double)));
    w.entering = static_cast<float*>(checked_calloc(s + 1, sizeof(float)));
    w.leaving = w.leaving_store = static_cast<float*>(checked_calloc(s + 1, sizeof(float)));
  }
  zeros_ = static_cast<double*>(checked_calloc(s + 1, sizeof(double)));
  restored_order_ = static_cast<tourneelem**>(checked_calloc(s + 1, sizeof(tourneelem*)));
  restored_rank_ = static_cast<int*>(checked_calloc(s, sizeof(int)));
  walk_order_ = static_cast<tourneelem**>(checked_calloc(s + 1, sizeof(tourneelem*)));
  edges_ = static_cast<entering_edge*>(checked_calloc(s, sizeof(entering_edge)));
  p1 = static_cast<proxnoeud*>(checked_calloc(s, sizeof(proxnoeud)));
  p2 = static_cast<proxnoeud*>(checked_calloc(s, sizeof(proxnoeud)));
  g2_ = static_cast<coord*>(checked_calloc(s, sizeof(coord)));
  snapshot_elements_ = static_cast<tourneelem*>(checked_calloc(s, sizeof(tourneelem)));
  snapshot_flags_ = static_cast<int*>(checked_calloc(s, sizeof(int)));
  snapshot_.noeudinterne = snapshot_flags_;
  block_size_ = slots;
  grow_pool();
}

void Tourvex::release() {
  for (int b = 0; b < block_count_; b++) std::free(blocks_[b]);
  std::free(blocks_);
  std::free(free_);
  std::free(flags_block_);
  std::free(seen_);
  for (walk_sums& w : sums_) {
    std::free(w.position);
    std::free(w.city);
    std::free(w.drift_store);
    std::free(w.spread_store);
    std::free(w.weight);
    std::free(w.entering);
    std::free(w.leaving_store);
    w = walk_sums{};
  }
  std::free(zeros_);
  zeros_ = nullptr;
  std::free(restored_order_);
  std::free(restored_rank_);
  std::free(walk_order_);
  walk_order_ = nullptr;
  std::free(edges_);
  edges_ = nullptr;
  std::free(p1);
  std::free(p2);
  std::free(g2_);
  std::free(snapshot_elements_);
  std::free(snapshot_flags_);
  blocks_ = nullptr;
  free_ = nullptr;
  flags_block_ = nullptr;
  seen_ = nullptr;
  walk_set_ = 0;
  walk_ready_ = false;
  fused_g_ = nullptr;
  restored_order_ = nullptr;
  restored_rank_ = nullptr;
  restored_cached_ = false;
  p1 = p2 = nullptr;
  g2_ = nullptr;
  snapshot_elements_ = nullptr;
  snapshot_flags_ = nullptr;
  block_count_ = block_size_ = current_block_ = block_used_ = free_count_ = 0;
  pool_live_ = snapshot_live_ = 0;
  t = tourne{};
  snapshot_ = tourne{};
  slots = 0;
}

// Adds one block, and room on the free stack for every element of all blocks,
// so that releasing never allocates.
void Tourvex::grow_pool() {
  blocks_ = static_cast<tourneelem**>(
      std::realloc(blocks_, static_cast<std::size_t>(block_count_ + 1) * sizeof(tourneelem*)));
  free_ = static_cast<tourneelem**>(std::realloc(
      free_, static_cast<std::size_t>(block_count_ + 1) * block_size_ * sizeof(tourneelem*)));
  if (blocks_ == nullptr || free_ == nullptr) {
    std::fprintf(stderr, "quorlan: out of memory (tour elements)\n");
    std::exit(2);
  }
  blocks_[block_count_] = static_cast<tourneelem*>(
      checked_calloc(static_cast<std::size_t>(block_size_), sizeof(tourneelem)));
  block_count_++;
}

tourneelem* Tourvex::create_element() {
  tourneelem* e;
  if (free_count_ > 0) {
    e = free_[--free_count_];
  } else {
    if (block_used_ == block_size_) {
      current_block_++;
      block_used_ = 0;
      if (current_block_ == block_count_) grow_pool();
    }
    e = &blocks_[current_block_][block_used_++];
  }
  pool_live_++;
  e->rang = 0;
  return e;
}

void Tourvex::release_element(tourneelem* e) {
  free_[free_count_++] = e;
  pool_live_--;
}

void Tourvex::discard_ring() {
  current_block_ = 0;
  block_used_ = 0;
  free_count_ = 0;
  pool_live_ = 0;
  t.ptr = nullptr;
  t.nbredenoeuds = 0;
}

void Tourvex::initialize() {
  std::memset(t.noeudinterne, 0, static_cast<std::size_t>(slots) * sizeof(int));
}

void Tourvex::petittourne(int city, coord* g) {
  const int c = city + 1;
  discard_ring();
  t.noeudinterne[c] = 1;
  t.nbredenoeuds = 1;
  tourneelem* const e = create_element();
  t.ptr = e;
  e->noeud = c;
  e->prochain = e;
  e->precedent = e;
  g[c].ptrtourne = e;
}

void Tourvex::ajoute_a_tourne(int ind, coord* g) {
  const int c = ind + 1;
  tourneelem* const p = t.ptr->precedent;
  t.noeudinterne[c] = 1;
  t.nbredenoeuds++;
  tourneelem* const e = create_element();
  e->noeud = c;
  e->precedent = p;
  e->prochain = t.ptr;
  t.ptr->precedent = e;
  p->prochain = e;
  g[c].ptrtourne = e;
}

bool Tourvex::numerote_tourne() {
  walk_ready_ = false;  // the entry may have moved since the sums were made
  const int limit = slots - 1;  // 500 for instances of up to 500 cities
  std::memset(seen_, 0, static_cast<std::size_t>(slots) * sizeof(int));
  int i = 0;
  if (t.ptr != nullptr) {
    tourneelem* e = t.ptr;
    for (i = 1; i <= limit; i++) {
      e->rang = i;
      seen_[e->noeud] = 1;
      e = e->prochain;
      if (e == t.ptr) break;
    }
  }
  const bool same_flags =
      std::memcmp(seen_, t.noeudinterne, static_cast<std::size_t>(slots) * sizeof(int)) == 0;
  if (t.nbredenoeuds == i && same_flags) return true;
  std::cout << "\nWRONG ROUTE ASSIGNMENT ### END OF THE PROGRAM  " << std::endl;
  return false;
}

// Summed in single precision, edge by edge forward from the entry.
float Tourvex::calculcoutt(FloatMatrix d) {
  float c = 0.0f;
  tourneelem* j = t.ptr;
  tourneelem* i = j->prochain;
  do {
    c = d[j->noeud][i->noeud] + c;
    j = i;
    i = i->prochain;
  } while (j != t.ptr);
  return c;
}

void Tourvex::showroute(int n) {
  std::cout << "\n  ************ ROUTE **************\n\n";
  tourneelem* e = t.ptr;
  for (int k = 0; k <= n; k++) {
    std::cout << "-" << e->noeud;
    e = e->prochain;
  }
  std::cout << "\n\n" << std::flush;
}

// One pass over the ring from the entry. Any inconsistency (a ring that does
// not close on its count, links that disagree, a city whose element is not
// the one on the ring) turns the bounds off: the walks then run as usual.
void Tourvex::prepare_walk_bounds(coord* g, const FloatMatrix& d) {
  removal_checked_ = false;  // read by the insertion before this call only
  if (walk_ready_ && fused(g, d)) {
    walk_ready_ = false;  // read by this move only: it relinks the ring next
    return;
  }
  walk_ready_ = false;
  walk_set_ = 0;
  walk_sums& w = sums_[0];
  w.size = 0;
  if (!bound_walks || t.ptr == nullptr || t.nbredenoeuds < 1 || t.nbredenoeuds >= slots) return;
  w.drift = w.drift_store;
  w.spread = w.spread_store;
  w.leaving = w.leaving_store;
  const tourneelem* e = t.ptr;
  int r = 0;
  double drift = 0.0, spread = 0.0, weight = 0.0;
  do {
    if (++r > t.nbredenoeuds) return;
    const int c = e->noeud;
    if (c < 1 || c >= slots || g[c].ptrtourne != e || e->prochain->precedent != e) return;
    const int p = e->precedent->noeud;
    const float fa = d[p][c];
    const float fb = d[c][p];
    const double a = fa;
    const double b = fb;
    drift += b - a;
    spread += std::fabs(b - a);
    weight += std::fabs(a) + std::fabs(b);
    w.position[c] = r;
    w.city[r] = c;
    w.drift[r] = drift;
    w.spread[r] = spread;
    w.weight[r] = weight;
    w.entering[r] = fa;
    w.leaving[r] = fb;
    e = e->prochain;
  } while (e != t.ptr);
  if (r == t.nbredenoeuds) w.close(r, weight);
}

namespace {

bool same_bits(float a, float b) {
  std::uint32_t x, y;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}

}  // namespace

// The drift and spread sums and the backward costs of a ring just numbered,
// from the entering edges the renumbering recorded.
void Tourvex::fill_drift_and_spread(walk_sums& w, int count) const {
  double drift = 0.0, spread = 0.0;
  for (int r = 1; r <= count; r++) {
    const float fa = w.entering[r];
    const float fb = edges_[w.city[r]].backward;
    const double a = fa;
    const double b = fb;
    drift += b - a;
    spread += std::fabs(b - a);
    w.drift_store[r] = drift;
    w.spread_store[r] = spread;
    w.leaving_store[r] = fb;
  }
  w.drift = w.drift_store;
  w.spread = w.spread_store;
  w.leaving = w.leaving_store;
}

// The walk, ranks, flags, check and message of numerote_tourne, with the
// pass of prepare_walk_bounds over the elements it walks: the same checks
// and the same double sums in the same order, so the same sums. prepare's
// walk never goes past the count, which is below numerote's limit, so it
// is a prefix of this one.
bool Tourvex::renumber_with_sums(coord* g, const FloatMatrix& d, walk_sums& w,
                                 tourneelem** order) {
  walk_ready_ = false;
  const int limit = slots - 1;
  std::memset(seen_, 0, static_cast<std::size_t>(slots) * sizeof(int));
  w.size = 0;
  const int count = t.nbredenoeuds;
  tourneelem* const entry = t.ptr;
  tourneelem** const by_rank = order != nullptr ? order : walk_order_;
  int* const seen = seen_;
  // prepare's pass over the elements walked is made alongside the walk:
  // it reads nothing the walk writes. It holds only if every element up to
  // the count passes its checks and the walk closes on the count (i equals
  // the count only then, as count < slots); otherwise it stops at its first
  // failing check, and its partial sums are never read (size stays 0).
  bool summing = bound_walks && entry != nullptr && count >= 1 && count < slots;
  // Local copies: the stores below could otherwise alias them.
  const int table = slots;
  int* const position = w.position;
  int* const city = w.city;
  double* const weights = w.weight;
  float* const entering = w.entering;
  entering_edge* const edges = edges_;
  double weight = 0.0;
  bool symmetric = true;
  int i = 0;
  if (entry != nullptr) {
    tourneelem* e = entry;
    // From rank 2 on, the predecessor is the city of the rank before: the
    // walk made by_rank[r - 1]->prochain == by_rank[r], and the check at
    // r - 1 found that element's precedent to be by_rank[r - 1].
    int previous = 0;
    for (i = 1; i <= limit; i++) {
      e->rang = i;
      seen[e->noeud] = 1;
      by_rank[i] = e;
      tourneelem* const next = e->prochain;
      if (summing) {
        const int c = e->noeud;
        if (i > count || c < 1 || c >= table || g[c].ptrtourne != e || next->precedent != e) {
          summing = false;
        } else {
          const int p = i == 1 ? e->precedent->noeud : previous;
          previous = c;
          entering_edge& known = edges[c];
          if (known.from != p) {
            known.from = p;
            known.forward = d[p][c];
            known.backward = d[c][p];
          }
          const float fa = known.forward;
          const float fb = known.backward;
          symmetric &= same_bits(fa, fb);
          const double a = fa;
          const double b = fb;
          weight += std::fabs(a) + std::fabs(b);
          position[c] = i;
          city[i] = c;
          weights[i] = weight;
          entering[i] = fa;
        }
      }
      e = next;
      if (e == entry) break;
    }
  }
  if (summing && i == count) {
    if (symmetric) {
      // b - a is +0.0 on every edge: the drift and spread sums stay 0.
      w.drift = w.spread = zeros_;
      w.leaving = entering;
    } else {
      fill_drift_and_spread(w, count);
    }
    w.close(count, weight);
  }
  const bool same_flags =
      std::memcmp(seen_, t.noeudinterne, static_cast<std::size_t>(slots) * sizeof(int)) == 0;
  if (t.nbredenoeuds == i && same_flags) return true;
  std::cout << "\nWRONG ROUTE ASSIGNMENT ### END OF THE PROGRAM  " << std::endl;
  return false;
}

void Tourvex::renumber_after_move(coord* g, const FloatMatrix& d) {
  if (!fused(g, d)) {
    removal_checked_ = false;
    numerote_tourne();
    return;
  }
  removal_checked_ = renumber_with_sums(g, d, sums_[0], nullptr) && sums_[0].size != 0;
  walk_set_ = 0;
  walk_ready_ = true;
}
