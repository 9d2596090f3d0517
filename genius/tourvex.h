// The local search's linked tour: a circular doubly linked ring of elements,
// one per city, reached through the city table's `ptrtourne`, with the
// neighbourhood lists and the GENI insertion / unstringing moves built on it.
// Cities are 1-based; tables have table_slots(n) slots, slot 0 unused.
#pragma once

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

class Tourvex {
 public:
  tourne t;               // the working tour
  tourne t2;              // a second tour record, unused by the moves
  proxnoeud* p1 = nullptr;  // per city, nearest by cost from the city
  proxnoeud* p2 = nullptr;  // per city, nearest by cost to the city
  float deltain = 0.0f;   // cost change of the last insertion
  float deltaout = 0.0f;  // cost change of the last removal
  int slots = 0;          // size of every per-city table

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
};

extern Tourvex genius;

int suiv(int a, coord* g);
int prec(int a, coord* g);
int ordre(int a, coord* g);
void chemin(int n1, int n2, coord* g);
void inverse(int depart, int arrive, coord* g);
