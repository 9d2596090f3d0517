// Building the neighbour lists alone, as geni does before its search: every
// city offered in turn, here in the instance's order, with the lists shared
// (the float matrix is filled symmetric) or kept apart.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "environment/instance.h"
#include "environment/matrix.h"
#include "genius/nodral.h"
#include "genius/tourvex.h"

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

void bm_neighbour_lists(benchmark::State& state, const char* file, bool shared) {
  Nodral table;
  load(table, file);
  const int n = table.task;
  Tourvex tv;
  tv.reserve(n);
  tv.share_symmetric_lists = shared;
  for (auto _ : state) {
    tv.initnneighbour(n, table.d);
    for (int c = 0; c < n; c++) tv.ajoutenoeudprox(c, n, table.d);
    benchmark::DoNotOptimize(tv.p2[n].nn[1]);
  }
  tv.release();
  table.release();
}

}  // namespace

BENCHMARK_CAPTURE(bm_neighbour_lists, pcb442_shared, "pcb442.tsp", true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bm_neighbour_lists, pcb442_apart, "pcb442.tsp", false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bm_neighbour_lists, pr1002_shared, "pr1002.tsp", true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bm_neighbour_lists, pr1002_apart, "pr1002.tsp", false)->Unit(benchmark::kMicrosecond);
