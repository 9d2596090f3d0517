#include "stats/stats.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "colony/colony.h"
#include "environment/matrix.h"
#include "stats/log_append.h"
#include "system/stop_signals.h"

namespace {

// The log name in full, whatever the length of the instance argument.
char* compose_log_name(const char* kind, const run_parameters& par) {
  const double change_degree = par.change_degree;
  const int change_speed = par.change_speed;
  const double rho = par.rho;
  const char* problem_instance = par.problem_instance;
  const char* format = "%s_D_%.2f_S_%d_Evap_%.2f_%s.txt";
  const int length = std::snprintf(nullptr, 0, format, kind, change_degree, change_speed, rho,
                                   problem_instance);
  char* name = static_cast<char*>(checked_calloc(static_cast<std::size_t>(length) + 1, 1));
  std::snprintf(name, static_cast<std::size_t>(length) + 1, format, kind, change_degree,
                change_speed, rho, problem_instance);
  return name;
}

// Ends the run before any trial when a log could not take this run's block.
void refuse_log(const log_outcome& outcome) {
  if (outcome.ok) return;
  std::fprintf(stderr, "quorlan: %s\n", outcome.message.c_str());
  std::exit(outcome.interrupted ? interrupted_status : 2);
}

// Adds one formatted value to a log's block.
void add(std::string& block, const char* format, double value) {
  char line[64];
  const int length = std::snprintf(line, sizeof line, format, value);
  if (length < static_cast<int>(sizeof line)) {
    block.append(line, static_cast<std::size_t>(length));
    return;
  }
  std::string wide(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(&wide[0], wide.size(), format, value);
  block.append(wide, 0, static_cast<std::size_t>(length));
}

}  // namespace

// Nothing is created here: the logs are only checked, and opened at the end.
void open_stats(stats_tables& stats, const run_parameters& par) {
  stats.performance = generate_2D_matrix_int(par.max_trials, par.max_iterations);
  stats.diversity = generate_2D_matrix_double(par.max_trials, par.max_iterations);
  stats.perf_filename = compose_log_name("Performance", par);
  stats.div_filename = compose_log_name("Diversity", par);
  refuse_log(check_log_targets({stats.perf_filename, stats.div_filename}, par.problem_instance));
  bool rolled_back = false;
  refuse_log(recover_interrupted_append({stats.perf_filename, stats.div_filename}, rolled_back));
  if (rolled_back)
    std::fprintf(stderr, "quorlan: an earlier run was stopped while appending; %s and %s are cut back to "
                 "their lengths before it\n", stats.perf_filename, stats.div_filename);
}

void statistics_and_output(colony& c, diversity_work& work, int* performance_row,
                           double* diversity_row, int iteration) {
  performance_row[iteration - 1] = c.best_so_far_ant->tour_length;
  diversity_row[iteration - 1] = calc_diversity(c.ant_population, c.par.n_ants, c.problem_size, work);
  if (c.current_iteration % 100 == 0) c.stagnation_test();
  c.print_line("iteration: %d best_so_far %d\n", c.current_iteration, c.best_so_far_ant->tour_length);
}

// Every block of both logs, and the summary line, from the full tables.
int close_stats(const stats_tables& stats, const run_parameters& par, const std::function<std::string()>& finish) {
  const int max_iterations = par.max_iterations;
  const int max_trials = par.max_trials;
  int* const* const performance = stats.performance;
  const double* const* const diversity = stats.diversity;
  const char* const perf_filename = stats.perf_filename;
  const char* const div_filename = stats.div_filename;
  std::string performance_block;
  std::string diversity_block;
  double* iteration_performance = static_cast<double*>(checked_calloc(max_iterations, sizeof(double)));
  double* iteration_diversity = static_cast<double*>(checked_calloc(max_iterations, sizeof(double)));
  double* trial_performance = static_cast<double*>(checked_calloc(max_trials, sizeof(double)));
  double* trial_diversity = static_cast<double*>(checked_calloc(max_trials, sizeof(double)));

  for (int k = 0; k < max_iterations; k++) {
    for (int t = 0; t < max_trials; t++) {
      iteration_performance[k] += static_cast<double>(performance[t][k]);
      iteration_diversity[k] += diversity[t][k];
    }
    iteration_performance[k] = iteration_performance[k] / max_trials;
    iteration_diversity[k] = iteration_diversity[k] / max_trials;
    add(performance_block, "%.2f\n", iteration_performance[k]);
    add(diversity_block, "%.2f\n", iteration_diversity[k]);
  }
  performance_block += "\nStatistical results\n";
  diversity_block += "\nStatistical results\n";

  for (int t = 0; t < max_trials; t++) {
    for (int k = 0; k < max_iterations; k++) {
      trial_performance[t] += static_cast<double>(performance[t][k]);
      trial_diversity[t] += diversity[t][k];
    }
    trial_performance[t] = trial_performance[t] / max_iterations;
    trial_diversity[t] = trial_diversity[t] / max_iterations;
    add(performance_block, "%.2f\n", trial_performance[t]);
    add(diversity_block, "%.2f\n", trial_diversity[t]);
  }

  const double performance_mean = mean(trial_performance, max_trials);
  const double performance_stdev = stdev(trial_performance, max_trials, performance_mean);
  const double diversity_mean = mean(trial_diversity, max_trials);
  const double diversity_stdev = stdev(trial_diversity, max_trials, diversity_mean);
  add(performance_block, "Mean %f\t ", performance_mean);
  add(performance_block, "\tStd Dev %f\t ", performance_stdev);
  add(diversity_block, "Mean %f\t ", diversity_mean);
  add(diversity_block, "\tStd Dev %f ", diversity_stdev);

  std::printf("Mean %g Std %g\n", performance_mean, performance_stdev);
  std::fflush(stdout);

  std::free(iteration_performance);
  std::free(iteration_diversity);
  std::free(trial_performance);
  std::free(trial_diversity);

  // Both blocks reach their logs whole, or neither log changes.
  bool rolled_back = false;
  append_options options;
  options.instance = par.problem_instance;
  const log_outcome outcome = append_all_or_nothing(
      {{perf_filename, performance_block}, {div_filename, diversity_block}}, rolled_back, options, finish);
  if (rolled_back)
    std::fprintf(stderr, "quorlan: an earlier run was stopped while appending; its part of %s and %s "
                 "is taken out again\n", perf_filename, div_filename);
  if (outcome.ok) return 0;
  std::fprintf(stderr, "quorlan: %s\n", outcome.message.c_str());
  return outcome.interrupted ? interrupted_status : 1;
}

void free_stats(stats_tables& stats) {
  free_2D_matrix(stats.performance);
  free_2D_matrix(stats.diversity);
  stats.performance = nullptr;
  stats.diversity = nullptr;
  std::free(stats.perf_filename);
  std::free(stats.div_filename);
  stats.perf_filename = stats.div_filename = nullptr;
}

double mean(const double* values, int length) {
  double sum = 0.0;
  for (int i = 0; i < length; i++) sum += values[i];
  return sum / length;
}

double stdev(const double* values, int length, double average) {
  if (length <= 1) return 0.0;
  double sum = 0.0;
  for (int i = 0; i < length; i++) sum += (values[i] - average) * (values[i] - average);
  return std::sqrt(sum / (length - 1));
}
