// One local-search call (geni) on a nearest-neighbour tour of a bundled
// instance, without traffic (whole costs, many ties) and with traffic on a
// quarter of the pairs (fractional costs, as in the runs).
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "colony/colony.h"
#include "environment/instance.h"
#include "environment/matrix.h"
#include "environment/traffic.h"
#include "genius/nodral.h"
#include "genius/tourvex.h"

namespace {

Nodral tsp_file;
Tourvex genius;

// The nearest-neighbour tour from city `first` (0-based) under the float
// matrix, closed.
std::vector<int> nearest_neighbour_tour(int n, int first) {
  std::vector<int> tour(n + 1);
  std::vector<bool> used(n, false);
  tour[0] = first;
  used[first] = true;
  for (int s = 1; s < n; s++) {
    const int from = tour[s - 1] + 1;
    int best = -1;
    for (int c = 0; c < n; c++)
      if (!used[c] && (best < 0 || tsp_file.d[from][c + 1] < tsp_file.d[from][best + 1])) best = c;
    tour[s] = best;
    used[best] = true;
  }
  tour[n] = tour[0];
  return tour;
}

// Loads the instance into the city table and returns a nearest-neighbour
// tour from city 0 under the float matrix. With `traffic`, a quarter of the
// pairs get a factor between 1 and 3 in steps of 1/5000, from a fixed seed
// (the benchmark's own draws, not the program's stream); else every factor
// is 1.0.
std::vector<int> load_nearest_neighbour_tour(const std::string& file, bool traffic) {
  std::ifstream in(std::string(QUORLAN_BUNDLED_DATA) + "/" + file);
  std::stringstream text;
  text << in.rdbuf();
  const instance_reading reading = parse_instance(text.str());
  const int n = reading.dimension;
  for (int i = 0; i < n; i++) tsp_file.xyvalues(n, i, reading.cities[i].x, reading.cities[i].y);
  double** factors = generate_2D_matrix_double(n, n);
  std::mt19937 draws(2026);
  std::uniform_int_distribution<int> step(0, 9999);
  for (int i = 0; i < n; i++)
    for (int j = 0; j <= i; j++) {
      const bool busy = traffic && i != j && step(draws) < 2500;
      factors[i][j] = factors[j][i] = busy ? 1.0 + 2.0 * (step(draws) / 10000.0) : 1.0;
    }
  tsp_file.distances(factors);
  free_2D_matrix(factors);
  genius.reserve(n);
  return nearest_neighbour_tour(n, 0);
}


int float_length(const std::vector<int>& tour) {
  float c = 0.0f;
  for (std::size_t s = 0; s + 1 < tour.size(); s++)
    c = c + tsp_file.d[tour[s] + 1][tour[s + 1] + 1];
  return static_cast<int>(c);
}

void bm_geni_on(benchmark::State& state, const char* file, bool traffic) {
  const std::vector<int> start = load_nearest_neighbour_tour(file, traffic);
  std::vector<int> tour(start.size());
  std::unique_ptr<bool[]> visited(new bool[start.size()]());
  ant a{tour.data(), visited.get(), float_length(start)};
  for (auto _ : state) {
    tour = start;
    a.tour = tour.data();
    tourneelem* pri = nullptr;
    geni(&a, tsp_file.task, genius, tsp_file.g, tsp_file.d, pri);
    benchmark::DoNotOptimize(a.tour[0]);
  }
  state.counters["start"] = float_length(start);
  state.counters["after"] = float_length(tour);
  state.counters["steps"] = static_cast<double>(genius.route_copy_steps_last);
}

// The same call on 16 nearest-neighbour tours from cities spread over the
// instance, in turn: the processor cannot learn one call's branches by
// heart, as it may when one tour is searched again and again. The counter
// ns_per_step is the time per route_copy step over all calls.
void bm_geni_tours(benchmark::State& state, const char* file) {
  load_nearest_neighbour_tour(file, false);
  const int n = tsp_file.task;
  std::vector<std::vector<int>> starts;
  std::vector<int> lengths;
  for (int s = 0; s < 16; s++) {
    starts.push_back(nearest_neighbour_tour(n, s * n / 16));
    lengths.push_back(float_length(starts.back()));
  }
  std::vector<int> tour(n + 1);
  std::unique_ptr<bool[]> visited(new bool[n + 1]());
  ant a{tour.data(), visited.get(), 0};
  double steps = 0.0;
  std::size_t next = 0;
  for (auto _ : state) {
    tour = starts[next];
    a.tour = tour.data();
    a.tour_length = lengths[next];
    next = (next + 1) % starts.size();
    tourneelem* pri = nullptr;
    geni(&a, n, genius, tsp_file.g, tsp_file.d, pri);
    steps += static_cast<double>(genius.route_copy_steps_last);
    benchmark::DoNotOptimize(a.tour[0]);
  }
  state.counters["steps"] = benchmark::Counter(steps, benchmark::Counter::kAvgIterations);
  state.counters["ns_per_step"] = benchmark::Counter(steps, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void bm_geni(benchmark::State& state, const char* file) { bm_geni_on(state, file, false); }
void bm_geni_traffic(benchmark::State& state, const char* file) { bm_geni_on(state, file, true); }

}  // namespace

BENCHMARK_CAPTURE(bm_geni, kroA100, "kroA100.tsp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bm_geni, pcb442, "pcb442.tsp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bm_geni, rat783, "rat783.tsp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bm_geni, pr1002, "pr1002.tsp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bm_geni_tours, kroA100, "kroA100.tsp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bm_geni_tours, pcb442, "pcb442.tsp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bm_geni_tours, pr1002, "pr1002.tsp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bm_geni_traffic, kroA100, "kroA100.tsp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bm_geni_traffic, pcb442, "pcb442.tsp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bm_geni_traffic, pr1002, "pr1002.tsp")->Unit(benchmark::kMillisecond);
