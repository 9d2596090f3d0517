// The bridge from the colony to the local search: the ant's tour becomes the
// local search's ring (colony city c is its city c + 1), the ring is improved
// by the US post-optimisation, and the result is written back into the ant.
#include "colony/colony.h"
#include "environment/instance.h"

void geni(ant* a, int n, Tourvex& genius, coord* g, const FloatMatrix& d, tourneelem*& pri) {
  if (n < min_cities) return;  // the removal needs four cities
  if (genius.slots < table_slots(n)) genius.reserve(n);
  int* const tour = a->tour;

  genius.initialize();
  genius.initnneighbour(n, d);
  genius.petittourne(tour[0], g);
  genius.ajoutenoeudprox(tour[0], n, d);
  for (int i = 1; i <= n - 1; i++) {
    genius.ajoute_a_tourne(tour[i], g);
    genius.ajoutenoeudprox(tour[i], n, d);
  }
  if (!genius.numerote_tourne()) return;

  genius.route_copy(n, g, d, static_cast<double>(a->tour_length));

  // The entry is city 1, so the tour comes back starting at city 0.
  pri = genius.t.ptr;
  for (int i = 0; i <= n - 1; i++) {
    tour[i] = pri->noeud - 1;
    pri = pri->prochain;
  }
  tour[n] = tour[0];
}

void colony::geni(ant* a) {
  // A call that leaves the ring as it is runs no step.
  genius.route_copy_steps_last = genius.rounding_cycle_steps_skipped_last = 0;
  ::geni(a, problem_size, genius, g, env->d, pri);
  // The steps passed over by the rounding-cycle skip are steps of the loop
  // as the design runs it.
  local_search_steps += genius.route_copy_steps_last + genius.rounding_cycle_steps_skipped_last;
  // The ring check's lines go through the trial's console, in order with its other lines.
  for (; genius.failed_ring_checks > 0; genius.failed_ring_checks--) print_line("%s\n", ring_check_line);
}
