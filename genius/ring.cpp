// The working ring: the blocks its elements come from, the design's
// operations that start, grow, number, cost and list it, and inverse.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "environment/matrix.h"
#include "genius/tourvex.h"

void inverse(int depart, int arrive, coord* g) {
  inverse_walk(g[depart].ptrtourne, g[arrive].ptrtourne, [](tourneelem*) {}, [](tourneelem*, tourneelem*) {});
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
  p1 = static_cast<proxnoeud*>(checked_calloc(s, sizeof(proxnoeud)));
  p2_own_ = static_cast<proxnoeud*>(checked_calloc(s, sizeof(proxnoeud)));
  p2 = p2_own_;
  reserve_gates();
  ring_.reserve(slots);
  pool_.reserve(slots);
}

void Tourvex::release() {
  pool_.release();
  ring_.release();
  std::free(flags_block_);
  std::free(seen_);
  std::free(p1);
  std::free(p2_own_);
  release_gates();
  flags_block_ = nullptr;
  seen_ = nullptr;
  p1 = p2 = p2_own_ = nullptr;
  t = tourne{};
  slots = 0;
}

void element_pool::reserve(int block_size) {
  release();
  block_size_ = block_size;
  grow();
}

void element_pool::release() {
  for (int b = 0; b < block_count_; b++) std::free(blocks_[b]);
  std::free(blocks_);
  std::free(free_);
  blocks_ = nullptr;
  free_ = nullptr;
  block_count_ = block_size_ = current_block_ = block_used_ = free_count_ = live_ = 0;
}

// Adds one block, and room on the free stack for every element of all blocks,
// so that giving back never allocates.
void element_pool::grow() {
  blocks_ = static_cast<tourneelem**>(
      std::realloc(blocks_, static_cast<std::size_t>(block_count_ + 1) * sizeof(tourneelem*)));
  free_ = static_cast<tourneelem**>(std::realloc(
      free_, static_cast<std::size_t>(block_count_ + 1) * block_size_ * sizeof(tourneelem*)));
  if (blocks_ == nullptr || free_ == nullptr) out_of_memory("tour elements");
  blocks_[block_count_] = static_cast<tourneelem*>(
      checked_calloc(static_cast<std::size_t>(block_size_), sizeof(tourneelem)));
  block_count_++;
}

void Tourvex::discard_ring() {
  pool_.give_back_all();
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
  tourneelem* const e = pool_.take();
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
  tourneelem* const e = pool_.take();
  e->noeud = c;
  e->precedent = p;
  e->prochain = t.ptr;
  t.ptr->precedent = e;
  p->prochain = e;
  g[c].ptrtourne = e;
}

bool Tourvex::numerote_tourne() {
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
  failed_ring_checks++;
  return false;
}

// Summed in single precision, edge by edge forward from the entry.
float Tourvex::calculcoutt(const FloatMatrix& d) {
  float c = 0.0f;
  tourneelem* j = t.ptr;
  tourneelem* i = j->prochain;
  // Testing after the step includes the closing edge back to the entry.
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
  // Prints n + 1 cities, so n equal to the ring's size repeats the entry at the end.
  for (int k = 0; k <= n; k++) {
    std::cout << "-" << e->noeud;
    e = e->prochain;
  }
  std::cout << "\n\n" << std::flush;
}

