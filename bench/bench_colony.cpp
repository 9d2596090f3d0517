// One construction of all ants, one pheromone update, and one environment
// change with the candidate-list rebuild it causes, on bundled instances of
// 100 and 442 cities with traffic.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "colony/colony.h"
#include "driver/quorlan.h"
#include "environment/instance.h"
#include "environment/traffic.h"
#include "genius/nodral.h"
#include "genius/tourvex.h"

namespace {

std::string loaded;

// Sets the colony up on `file` as a run would at the start of trial 1.
void set_up_colony(const std::string& file) {
  if (loaded == file) return;
  if (!loaded.empty()) free_memory();
  loaded = file;
  std::ifstream in(std::string(QUORLAN_BUNDLED_DATA) + "/" + file);
  std::stringstream text;
  text << in.rdbuf();
  const instance_reading reading = parse_instance(text.str());
  store_instance(reading);
  fill_city_table();
  change_degree = 0.25;
  rho = 0.02;
  set_algorithm_parameters();
  allocate_ants();
  allocate_structures();
  std::srand(1);
  seed = 1;
  initialize_environment();
  current_iteration = 1;
  init_try(1);
}

void construction(benchmark::State& state, const char* file) {
  set_up_colony(file);
  for (auto _ : state) construct_solutions();
}

void pheromone_trails(benchmark::State& state, const char* file) {
  set_up_colony(file);
  construct_solutions();
  for (auto _ : state) {
    pheromone_update();
    current_iteration++;
  }
}

// A change redraws the traffic, recomputes both matrices, and makes the
// next construction rebuild candidate lists and heuristic weights.
void environment_change(benchmark::State& state, const char* file) {
  set_up_colony(file);
  for (auto _ : state) {
    change_environment();
    construct_solutions();
  }
}

}  // namespace

BENCHMARK_CAPTURE(construction, kroA100, "kroA100.tsp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(pheromone_trails, kroA100, "kroA100.tsp")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(environment_change, kroA100, "kroA100.tsp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(construction, pcb442, "pcb442.tsp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(pheromone_trails, pcb442, "pcb442.tsp")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(environment_change, pcb442, "pcb442.tsp")->Unit(benchmark::kMillisecond);
