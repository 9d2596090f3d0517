// Filling the local search's float matrix from traffic factors, as every
// change of the environment does.
#include <benchmark/benchmark.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "environment/instance.h"
#include "environment/matrix.h"
#include "genius/nodral.h"

namespace {

void bm_float_matrix_fill(benchmark::State& state, const char* file) {
  std::ifstream in(std::string(QUORLAN_BUNDLED_DATA) + "/" + file);
  std::stringstream text;
  text << in.rdbuf();
  const instance_reading reading = parse_instance(text.str());
  const int n = reading.dimension;
  Nodral table;
  for (int i = 0; i < n; i++) table.xyvalues(n, i, reading.cities[i].x, reading.cities[i].y);
  double** factors = generate_2D_matrix_double(n, n);
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // Each factor is written to both directions of a pair, so the matrix is symmetric. About a
  // quarter of the pairs get a factor from 1 up to 2 and the rest exactly 1.0, the same ones each
  // time because the seed is fixed.
  for (int i = 0; i < n; i++)
    for (int j = 0; j <= i; j++) factors[i][j] = factors[j][i] = unit(rng) < 0.25 ? 1.0 + unit(rng) : 1.0;
  // This untimed call takes the one-off work out of the loop, so the timing covers refills alone.
  table.distances(factors);  // the rounded lengths, once
  for (auto _ : state) {
    table.distances(factors);
    // Reading a cell keeps the fill from being optimised away.
    benchmark::DoNotOptimize(table.d.cells[table.d.stride + 2]);
  }
  free_2D_matrix(factors);
  table.release();
}

}  // namespace

BENCHMARK_CAPTURE(bm_float_matrix_fill, pcb442, "pcb442.tsp")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bm_float_matrix_fill, pr1002, "pr1002.tsp")->Unit(benchmark::kMicrosecond);
