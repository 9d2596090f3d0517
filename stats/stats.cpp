#include "stats/stats.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "colony/colony.h"
#include "environment/matrix.h"

int** performance = nullptr;
double** diversity = nullptr;
char* perf_filename = nullptr;
char* div_filename = nullptr;
std::FILE* log_performance = nullptr;
std::FILE* log_diversity = nullptr;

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

std::FILE* open_log(const char* name) {
  std::FILE* file = std::fopen(name, "a");
  if (file == nullptr) {
    std::fprintf(stderr, "quorlan: cannot open log file %s: %s\n", name, std::strerror(errno));
    std::exit(2);
  }
  return file;
}

}  // namespace

void open_stats() {
  performance = generate_2D_matrix_int(max_trials, max_iterations);
  diversity = generate_2D_matrix_double(max_trials, max_iterations);
  perf_filename = compose_log_name("Performance");
  log_performance = open_log(perf_filename);
  div_filename = compose_log_name("Diversity");
  log_diversity = open_log(div_filename);
}

void statistics_and_output(int trial, int iteration) {
  performance[trial - 1][iteration - 1] = best_so_far_ant->tour_length;
  diversity[trial - 1][iteration - 1] = calc_diversity(n_ants);
  if (current_iteration % 100 == 0) stagnation_test();
  std::printf("iteration: %d best_so_far %d\n", current_iteration, best_so_far_ant->tour_length);
  std::fflush(stdout);
}

void close_stats() {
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
    std::fprintf(log_performance, "%.2f\n", iteration_performance[k]);
    std::fprintf(log_diversity, "%.2f\n", iteration_diversity[k]);
  }
  std::fprintf(log_performance, "\n");
  std::fprintf(log_diversity, "\n");
  std::fprintf(log_performance, "Statistical results\n");
  std::fprintf(log_diversity, "Statistical results\n");

  for (int t = 0; t < max_trials; t++) {
    for (int k = 0; k < max_iterations; k++) {
      trial_performance[t] += static_cast<double>(performance[t][k]);
      trial_diversity[t] += diversity[t][k];
    }
    trial_performance[t] = trial_performance[t] / max_iterations;
    trial_diversity[t] = trial_diversity[t] / max_iterations;
    std::fprintf(log_performance, "%.2f\n", trial_performance[t]);
    std::fprintf(log_diversity, "%.2f\n", trial_diversity[t]);
  }

  const double performance_mean = mean(trial_performance, max_trials);
  const double performance_stdev = stdev(trial_performance, max_trials, performance_mean);
  const double diversity_mean = mean(trial_diversity, max_trials);
  const double diversity_stdev = stdev(trial_diversity, max_trials, diversity_mean);
  std::fprintf(log_performance, "Mean %f\t ", performance_mean);
  std::fprintf(log_performance, "\tStd Dev %f\t ", performance_stdev);
  std::fprintf(log_diversity, "Mean %f\t ", diversity_mean);
  std::fprintf(log_diversity, "\tStd Dev %f ", diversity_stdev);

  std::printf("Mean %g Std %g\n", performance_mean, performance_stdev);
  std::fflush(stdout);

  std::fclose(log_performance);
  std::fclose(log_diversity);
  log_performance = log_diversity = nullptr;
  std::free(iteration_performance);
  std::free(iteration_diversity);
  std::free(trial_performance);
  std::free(trial_diversity);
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
