// The local search in its plain form, for the twin tests: the same public
// operations as Tourvex, on a ring numbered after every change and read
// only through suiv, prec and ordre, relinked with chemin and inverse; two
// neighbour lists per city, every offer made in full; the position tests
// in their plain form; every candidate's cost walks taken edge by edge;
// and the US loop restoring its best tour from a snapshot at every step,
// with no cycle skipped. Whatever Tourvex does faster must give what this
// gives, bit for bit.
#pragma once

#include <vector>

#include "driver/quorlan.h"
#include "genius/nodral.h"
#include "genius/tourvex.h"

// A candidate's value as the plain recurrence gives it: from s1 back to e1,
// then from s2 back to e2 along the ring (prec), each edge re-costed from
// the matrix in two rounded steps.
float plain_walked(float v, int s1, int e1, int s2, int e2, coord* g, const FloatMatrix& d);

class plain_tourvex {
 public:
  const tourvex_options options;
  tourne t;
  proxnoeud* p1 = nullptr;  // per city, nearest by cost from the city
  proxnoeud* p2 = nullptr;  // per city, nearest by cost to the city
  float deltain = 0.0f;
  float deltaout = 0.0f;
  int slots = 0;
  int last_typeajout = 0;
  int last_typeretrait = 0;
  int failed_ring_checks = 0;
  long route_copy_steps_last = 0;
  long route_copy_bound_hits = 0;

  explicit plain_tourvex(const tourvex_options& chosen = {}) : options(chosen) {}
  plain_tourvex(const plain_tourvex&) = delete;
  plain_tourvex& operator=(const plain_tourvex&) = delete;

  void reserve(int n);
  void release() {}

  void initialize();
  void initnneighbour(int n);
  void initnneighbour(int n, const FloatMatrix&) { initnneighbour(n); }
  void petittourne(int city, coord* g);
  void ajoutenoeudprox(int aj, int n, const FloatMatrix& d);
  void ajoute_a_tourne(int ind, coord* g);
  bool numerote_tourne();
  void ajoutx(int x, int k1, coord* g, const FloatMatrix& d);
  float calculcoutt(const FloatMatrix& d);
  void route_copy(int n, coord* g, const FloatMatrix& d, double tour);
  void oterx(int x, int k1, coord* g, const FloatMatrix& d);

  int next_city(int c, const coord* g) const { return g[c].ptrtourne->prochain->noeud; }
  long long rank(int c, const coord* g) const { return g[c].ptrtourne->rang; }
  int live_elements() const { return t.nbredenoeuds; }

 private:
  // One element per city, city c's in slot c: a city that leaves the ring
  // gets the same element back when it joins again.
  tourneelem* element_of(int c);
  bool on_ring(int c) const { return c >= 1 && t.noeudinterne[c] != 0; }

  removal_move scan_removal(int x, coord* g, const FloatMatrix& d) const;
  insertion_move scan_insertion(int x, int k1, coord* g, const FloatMatrix& d) const;
  void apply_removal(const removal_move& m, coord* g, const FloatMatrix& d);
  void apply_insertion(const insertion_move& m, coord* g, const FloatMatrix& d);

  std::vector<tourneelem> elements_;
  std::vector<int> flags_, seen_;
  std::vector<proxnoeud> lists_from_, lists_to_;
};

// The colony bridge over the plain form: the ant's closed 0-based tour of
// n >= 4 cities improved in place, as geni does with a Tourvex.
void plain_geni(ant* a, int n, plain_tourvex& tv, coord* g, const FloatMatrix& d);
