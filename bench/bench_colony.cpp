// One construction of all ants, one pheromone update, the diversity of the
// constructed ants, and one environment change with the candidate-list
// rebuild it causes, on bundled instances of 100 and 442 cities with traffic.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "colony/colony.h"
#include "driver/quorlan.h"
#include "driver/run.h"
#include "environment/instance.h"
#include "stats/stats.h"

namespace {

// A run's start-up and the colony of its first trial, which reads the
// benchmark's own copy of the run's parameters (colony_iteration turns the
// local search off in it).
struct set_up {
  run r;
  run_parameters par;
  colony c{par};
  std::shared_ptr<const environment> env;
  int index = 0;
};
std::unique_ptr<set_up> loaded;
std::string loaded_file;

// Sets the colony up on `file` as a run would at the start of trial 1.
colony& set_up_colony(const std::string& file) {
  if (loaded_file == file) return loaded->c;
  if (loaded) {
    loaded->c.free_memory();
    loaded->env.reset();
  }
  loaded = std::make_unique<set_up>();
  loaded_file = file;
  std::ifstream in(std::string(QUORLAN_BUNDLED_DATA) + "/" + file);
  std::stringstream text;
  text << in.rdbuf();
  const instance_reading reading = parse_instance(text.str());
  run& r = loaded->r;
  r.problem = store_instance(reading);
  r.par.problem_instance = "bench.tsp";
  r.par.change_degree = 0.25;
  r.par.change_speed = 1;
  r.par.rho = 0.02;
  r.par.max_iterations = 100;
  r.par.max_trials = 1;
  r.par.set_algorithm_parameters();
  const int n = r.problem.problem_size;
  r.nn_depth = r.par.depth < n ? r.par.depth : n;
  fill_city_table(r);
  r.environments = std::make_unique<environment_sequence>(r.par, r.problem, r.nn_depth, r.tsp_file);
  loaded->par = r.par;
  colony& c = loaded->c;
  c.problem_size = n;
  c.allocate_ants();
  c.allocate_structures();
  c.set_city_table(r.tsp_file);
  loaded->env = r.environments->at(0);
  c.enter_environment(*loaded->env);
  c.seed = 1;
  c.current_iteration = 1;
  c.init_try(1);
  return c;
}

void construction(benchmark::State& state, const char* file) {
  colony& c = set_up_colony(file);
  for (auto _ : state) c.construct_solutions();
}

void pheromone_trails(benchmark::State& state, const char* file) {
  colony& c = set_up_colony(file);
  c.construct_solutions();
  for (auto _ : state) {
    c.pheromone_update();
    c.current_iteration++;
  }
}

// The diversity of the ants of one construction, as every iteration
// records it; `wide` as diversity_work's wide_vectors.
void diversity(benchmark::State& state, const char* file, bool wide) {
  colony& c = set_up_colony(file);
  c.construct_solutions();
  diversity_work work(wide);
  for (auto _ : state) benchmark::DoNotOptimize(calc_diversity(c.ant_population, c.par.n_ants, c.problem_size, work));
}

// One iteration's colony work as a run at change period 1 does it, without
// the local search: a construction in the next of ten environments (built
// beforehand, so that their matrices are not in the cache), the best ants,
// the pheromone update and the diversity. 300 iterations first bring the
// trails near the state most of a trial is in. Unlike `construction`, which
// repeats one construction on data that stays in the cache, this sees the
// matrices come from memory as in a run.
void colony_iteration(benchmark::State& state, const char* file) {
  colony& c = set_up_colony(file);
  std::vector<std::shared_ptr<const environment>> kept;
  for (int i = 0; i < 10; i++) kept.push_back(loaded->r.environments->at(++loaded->index));
  std::size_t next = 0;
  diversity_work work;
  run_parameters& par = loaded->par;
  const bool ls_flag = par.ls_flag;
  par.ls_flag = false;
  auto iteration = [&]() {
    c.enter_environment(*kept[next]);
    next = (next + 1) % kept.size();
    c.construct_solutions();
    c.update_best();
    c.pheromone_update();
    benchmark::DoNotOptimize(calc_diversity(c.ant_population, c.par.n_ants, c.problem_size, work));
    c.current_iteration++;
  };
  for (int i = 0; i < 300; i++) iteration();
  for (auto _ : state) iteration();
  par.ls_flag = ls_flag;
  c.enter_environment(*loaded->env);
}

// A change builds the next environment of the sequence (draws, both
// matrices, candidate lists and heuristic powers), then one construction.
void environment_change(benchmark::State& state, const char* file) {
  colony& c = set_up_colony(file);
  for (auto _ : state) {
    std::shared_ptr<const environment> next = loaded->r.environments->at(++loaded->index);
    c.enter_environment(*next);
    loaded->env = std::move(next);
    c.construct_solutions();
  }
}

}  // namespace

BENCHMARK_CAPTURE(construction, kroA100, "kroA100.tsp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(pheromone_trails, kroA100, "kroA100.tsp")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(diversity, kroA100, "kroA100.tsp", true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(diversity, kroA100_narrow, "kroA100.tsp", false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(colony_iteration, kroA100, "kroA100.tsp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(environment_change, kroA100, "kroA100.tsp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(construction, pcb442, "pcb442.tsp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(pheromone_trails, pcb442, "pcb442.tsp")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(diversity, pcb442, "pcb442.tsp", true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(diversity, pcb442_narrow, "pcb442.tsp", false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(colony_iteration, pcb442, "pcb442.tsp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(environment_change, pcb442, "pcb442.tsp")->Unit(benchmark::kMillisecond);
