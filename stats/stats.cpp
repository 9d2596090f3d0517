#include "stats/stats.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "colony/colony.h"
#include "environment/matrix.h"
#include "stats/log_append.h"

int** performance = nullptr;
double** diversity = nullptr;
char* perf_filename = nullptr;
char* div_filename = nullptr;

namespace {

// The log name in full, whatever the length of the instance argument.
char* compose_log_name(const char* kind) {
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
  std::exit(2);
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
void open_stats() {
  performance = generate_2D_matrix_int(max_trials, max_iterations);
  diversity = generate_2D_matrix_double(max_trials, max_iterations);
  perf_filename = compose_log_name("Performance");
  refuse_log(check_log_target(perf_filename));
  div_filename = compose_log_name("Diversity");
  refuse_log(check_log_target(div_filename));
  bool rolled_back = false;
  refuse_log(recover_interrupted_append({perf_filename, div_filename}, rolled_back));
  if (rolled_back)
    std::fprintf(stderr, "quorlan: an earlier run was stopped while appending; %s and %s are cut back to "
                 "their lengths before it\n", perf_filename, div_filename);
}

void statistics_and_output(int trial, int iteration) {
  performance[trial - 1][iteration - 1] = best_so_far_ant->tour_length;
  diversity[trial - 1][iteration - 1] = calc_diversity(n_ants);
  if (current_iteration % 100 == 0) stagnation_test();
  std::printf("iteration: %d best_so_far %d\n", current_iteration, best_so_far_ant->tour_length);
  std::fflush(stdout);
}

int close_stats() {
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
  const log_outcome outcome = append_all_or_nothing(
      {{perf_filename, performance_block}, {div_filename, diversity_block}}, rolled_back);
  if (rolled_back)
    std::fprintf(stderr, "quorlan: an earlier run was stopped while appending; its part of %s and %s "
                 "is taken out again\n", perf_filename, div_filename);
  if (outcome.ok) return 0;
  std::fprintf(stderr, "quorlan: %s\n", outcome.message.c_str());
  return 1;
}

void free_stats() {
  free_2D_matrix(performance);
  free_2D_matrix(diversity);
  performance = nullptr;
  diversity = nullptr;
  std::free(perf_filename);
  std::free(div_filename);
  perf_filename = div_filename = nullptr;
  free_diversity_buffers();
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
