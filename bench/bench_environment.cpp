// One environment build of the sequence, as a trial after the first asks
// for it (the draws, lists and powers kept where they fit), and as one that
// draws everything again (no draws kept).
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "driver/quorlan.h"
#include "environment/instance.h"
#include "environment/traffic_sequence.h"
#include "genius/nodral.h"

namespace {

struct bench_run {
  run_parameters par;
  instance problem;
  Nodral table;
};

// The instance and the parameters of `file degree 1 0.02`.
std::unique_ptr<bench_run> load_run(const std::string& file, double degree) {
  auto run = std::make_unique<bench_run>();
  std::ifstream in(std::string(QUORLAN_BUNDLED_DATA) + "/" + file);
  std::stringstream text;
  text << in.rdbuf();
  run->problem = store_instance(parse_instance(text.str()));
  const int n = run->problem.problem_size;
  for (int i = 0; i < n; i++)
    run->table.xyvalues(n, i, run->problem.init_objects[i].x, run->problem.init_objects[i].y);
  run->par.change_degree = degree;
  run->par.change_speed = 1;
  run->par.max_iterations = 100;
  run->par.set_algorithm_parameters();
  return run;
}

void bm_environment_build(benchmark::State& state, const char* file, double degree, bool keep) {
  const std::unique_ptr<bench_run> run = load_run(file, degree);
  const int n = run->problem.problem_size;
  sequence_options options;
  if (!keep) options.kept_draws_budget = 0;
  environment_sequence sequence(run->par, run->problem, n < 20 ? n : 20, run->table, options);
  constexpr int environments = 101;
  for (int k = 0; k < environments; k++) sequence.at(k);  // the first trial: keeps what fits
  int k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sequence.at(k).get());  // released at once: built again next time
    k = (k + 1) % environments;
  }
}

BENCHMARK_CAPTURE(bm_environment_build, pcb442_kept, "pcb442.tsp", 0.25, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bm_environment_build, pcb442_drawn, "pcb442.tsp", 0.25, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bm_environment_build, pr1002_kept, "pr1002.tsp", 0.1, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bm_environment_build, pr1002_drawn, "pr1002.tsp", 0.1, false)->Unit(benchmark::kMillisecond);

}  // namespace
