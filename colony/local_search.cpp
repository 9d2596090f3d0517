// The bridge from the colony to the local search: the ant's tour becomes the
// local search's ring (colony city c is its city c + 1), the ring is improved
// by the US post-optimisation, and the result is written back into the ant.
#include "colony/colony.h"
#include "environment/instance.h"
#include "genius/nodral.h"
#include "genius/tourvex.h"

tourneelem* pri = nullptr;  // cursor over the finished ring

void geni(ant* a) {
  const int n = problem_size;
  if (n < min_cities) return;  // the removal needs four cities
  if (genius.slots < table_slots(n)) genius.reserve(n);
  int* const tour = a->tour;

  genius.initialize();
  genius.initnneighbour(tsp_file.task);
  genius.petittourne(tour[0], tsp_file.g);
  genius.ajoutenoeudprox(tour[0], tsp_file.task, tsp_file.d);
  for (int i = 1; i <= n - 1; i++) {
    genius.ajoute_a_tourne(tour[i], tsp_file.g);
    genius.ajoutenoeudprox(tour[i], tsp_file.task, tsp_file.d);
  }
  if (!genius.numerote_tourne()) return;

  genius.route_copy(tsp_file.task, tsp_file.g, tsp_file.d, static_cast<double>(a->tour_length));

  // The entry is city 1, so the tour comes back starting at city 0.
  pri = genius.t.ptr;
  for (int i = 0; i <= n - 1; i++) {
    tour[i] = pri->noeud - 1;
    pri = pri->prochain;
  }
  tour[n] = tour[0];
}
