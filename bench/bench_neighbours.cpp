// Building the neighbour lists alone, as geni does before its search: every
// city offered in turn, in the instance's order or along a nearest-neighbour
// tour (as geni offers an ant's tour), with the lists shared (the float
// matrix is marked symmetric) or kept apart (the mark cleared), through the
// gates that refuse most offers, or by the plain form of the tests
// (tests/reference/genius: two lists, every offer made in full).
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "environment/instance.h"
#include "environment/matrix.h"
#include "genius/nodral.h"
#include "genius/tourvex.h"
#include "tests/reference/genius/plain_tourvex.h"

namespace {

void load(Nodral& table, const std::string& file) {
  std::ifstream in(std::string(QUORLAN_BUNDLED_DATA) + "/" + file);
  std::stringstream text;
  text << in.rdbuf();
  const instance_reading reading = parse_instance(text.str());
  const int n = reading.dimension;
  for (int i = 0; i < n; i++) table.xyvalues(n, i, reading.cities[i].x, reading.cities[i].y);
  double** factors = generate_2D_matrix_double(n, n);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) factors[i][j] = 1.0;
  table.distances(factors);
  free_2D_matrix(factors);
}

// The cities along a nearest-neighbour tour from city 0 under the float matrix.
std::vector<int> nearest_neighbour_order(const Nodral& table) {
  const int n = table.task;
  std::vector<int> order{0};
  std::vector<bool> used(n, false);
  used[0] = true;
  for (int s = 1; s < n; s++) {
    const int from = order.back() + 1;
    int best = -1;
    for (int c = 0; c < n; c++)
      if (!used[c] && (best < 0 || table.d[from][c + 1] < table.d[from][best + 1])) best = c;
    order.push_back(best);
    used[best] = true;
  }
  return order;
}

enum offers { instance_order, tour_order };

void bm_neighbour_lists(benchmark::State& state, const char* file, bool shared, offers along,
                        bool plain) {
  Nodral table;
  load(table, file);
  const int n = table.task;
  std::vector<int> order(n);
  for (int c = 0; c < n; c++) order[c] = c;
  if (along == tour_order) order = nearest_neighbour_order(table);
  FloatMatrix d = table.d;
  d.symmetric = shared;
  auto build = [&](auto& tv) {
    tv.reserve(n);
    for (auto _ : state) {
      tv.initnneighbour(n, d);
      for (int c : order) tv.ajoutenoeudprox(c, n, d);
      benchmark::DoNotOptimize(tv.p2[n].nn[1]);
    }
    tv.release();
  };
  if (plain) {
    plain_tourvex tv;
    build(tv);
  } else {
    Tourvex tv;
    build(tv);
  }
  table.release();
}

}  // namespace

#define QUORLAN_LISTS(name, file)                                                                   \
  BENCHMARK_CAPTURE(bm_neighbour_lists, name##_shared, file, true, instance_order, false)             \
      ->Unit(benchmark::kMicrosecond);                                                                \
  BENCHMARK_CAPTURE(bm_neighbour_lists, name##_apart, file, false, instance_order, false)             \
      ->Unit(benchmark::kMicrosecond);                                                                \
  BENCHMARK_CAPTURE(bm_neighbour_lists, name##_shared_tour, file, true, tour_order, false)            \
      ->Unit(benchmark::kMicrosecond);                                                                \
  BENCHMARK_CAPTURE(bm_neighbour_lists, name##_apart_tour, file, false, tour_order, false)            \
      ->Unit(benchmark::kMicrosecond);                                                                \
  BENCHMARK_CAPTURE(bm_neighbour_lists, name##_plain_tour, file, false, tour_order, true)             \
      ->Unit(benchmark::kMicrosecond)
QUORLAN_LISTS(kroA100, "kroA100.tsp");
QUORLAN_LISTS(pcb442, "pcb442.tsp");
QUORLAN_LISTS(pr1002, "pr1002.tsp");
