#include "stats/stats.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "colony/colony.h"
#include "stats/log_append.h"
#include "stats/log_names.h"
#include "system/stop_signals.h"

namespace {

// Ends the run before any trial when a log could not take this run's block.
void refuse_log(const log_outcome& outcome) {
  if (outcome.ok) return;
  std::fprintf(stderr, "quorlan: %s\n", outcome.message.c_str());
  // A stop signal gives its own status, 4, so that it can be told from a refused log, 2.
  std::exit(outcome.interrupted ? interrupted_status : 2);
}

// Adds one formatted value to a log's block.
void add(std::string& block, const char* format, double value) {
  char line[64];
  // snprintf returns the full length even when it had to cut the text, so a result of 64 or more
  // means that line is incomplete. 1e100 with two decimals and a newline needs 105 characters and
  // takes the second path.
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
void allocate_tables(stats_tables& stats, int trials, int iterations) {
  stats.trials.clear();
  stats.trials.reserve(static_cast<std::size_t>(trials));
  for (int t = 1; t <= trials; t++) stats.trials.push_back(empty_record(t, iterations));
}

void open_stats(stats_tables& stats, const run_parameters& par) {
  allocate_tables(stats, par.max_trials, par.max_iterations);
  stats.perf_filename = log_name("Performance", par);
  stats.div_filename = log_name("Diversity", par);
  refuse_log(check_log_targets({stats.perf_filename, stats.div_filename}, par.problem_instance));
  bool rolled_back = false;
  refuse_log(recover_interrupted_append({stats.perf_filename, stats.div_filename}, rolled_back));
  if (rolled_back)
    std::fprintf(stderr,
                 "quorlan: an earlier run was stopped while appending; %s and %s are cut back to "
                 "their lengths before it\n",
                 stats.perf_filename.c_str(), stats.div_filename.c_str());
}

void statistics_and_output(colony& c, diversity_work& work, trial_record& record, int iteration) {
  const std::size_t k = static_cast<std::size_t>(iteration) - 1;
  record.best_since_change[k] = c.best_so_far_ant->tour_length;
  record.iteration_best[k] = c.ant_population[c.find_best()].tour_length;
  record.diversity[k] = calc_diversity(c.ant_population, c.par.n_ants, c.problem_size, work);
  if (c.current_iteration % 100 == 0) c.stagnation_test();
  c.print_line("iteration: %d best_so_far %d\n", c.current_iteration, c.best_so_far_ant->tour_length);
}

namespace {

// What a log holds of one table: the average of every iteration over the
// trials, of every trial over its iterations, and the mean and standard
// deviation of the trials' averages.
struct table_averages {
  std::vector<double> per_iteration;
  std::vector<double> per_trial;
  double mean = 0.0;
  double stdev = 0.0;
};

// The averages of the table whose entry of trial row t and iteration
// column k is value(t, k), each sum taken in index order from 0.
template <class Value>
table_averages average(int trials, int iterations, Value value) {
  table_averages a;
  a.per_iteration.assign(static_cast<std::size_t>(iterations), 0.0);
  a.per_trial.assign(static_cast<std::size_t>(trials), 0.0);
  for (int k = 0; k < iterations; k++) {
    for (int t = 0; t < trials; t++) a.per_iteration[k] += value(t, k);
    a.per_iteration[k] = a.per_iteration[k] / trials;
  }
  for (int t = 0; t < trials; t++) {
    for (int k = 0; k < iterations; k++) a.per_trial[t] += value(t, k);
    a.per_trial[t] = a.per_trial[t] / iterations;
  }
  a.mean = mean(a.per_trial.data(), trials);
  a.stdev = stdev(a.per_trial.data(), trials, a.mean);
  return a;
}

// A log's block: the per-iteration averages, a blank line, "Statistical
// results", the per-trial averages, and the closing fields, the standard
// deviation's in `stdev_format`.
std::string block_of(const table_averages& a, const char* stdev_format) {
  std::string block;
  for (const double value : a.per_iteration) add(block, "%.2f\n", value);
  block += "\nStatistical results\n";
  for (const double value : a.per_trial) add(block, "%.2f\n", value);
  add(block, "Mean %f\t ", a.mean);
  add(block, stdev_format, a.stdev);
  return block;
}

// Both blocks reach their logs whole, or neither log changes. Returns the
// run's status, after one line on standard error when they did not.
int append_blocks(const stats_tables& stats, const run_parameters& par, std::vector<log_block> blocks,
                  const std::function<std::string()>& finish) {
  bool rolled_back = false;
  append_options options;
  options.instance = par.problem_instance;
  const log_outcome outcome = append_all_or_nothing(blocks, rolled_back, options, finish);
  if (rolled_back)
    std::fprintf(stderr,
                 "quorlan: an earlier run was stopped while appending; its part of %s and %s "
                 "is taken out again\n",
                 stats.perf_filename.c_str(), stats.div_filename.c_str());
  if (outcome.ok) return 0;
  std::fprintf(stderr, "quorlan: %s\n", outcome.message.c_str());
  return outcome.interrupted ? interrupted_status : 1;
}

}  // namespace

// Both logs' blocks and the summary line, from every trial's record.
int close_stats(const stats_tables& stats, const run_parameters& par,
                const std::function<std::string()>& finish) {
  const std::vector<trial_record>& trials = stats.trials;
  const table_averages performance = average(par.max_trials, par.max_iterations, [&](int t, int k) {
    return static_cast<double>(trials[t].best_since_change[k]);
  });
  const table_averages diversity =
      average(par.max_trials, par.max_iterations, [&](int t, int k) { return trials[t].diversity[k]; });
  std::vector<log_block> blocks = {{stats.perf_filename, block_of(performance, "\tStd Dev %f\t ")},
                                   {stats.div_filename, block_of(diversity, "\tStd Dev %f ")}};
  std::printf("Mean %g Std %g\n", performance.mean, performance.stdev);
  std::fflush(stdout);
  return append_blocks(stats, par, std::move(blocks), finish);
}

void free_stats(stats_tables& stats) { std::vector<trial_record>().swap(stats.trials); }

// length must be at least 1: with 0 the division of 0.0 by 0 gives NaN.
double mean(const double* values, int length) {
  double sum = 0.0;
  for (int i = 0; i < length; i++) sum += values[i];
  return sum / length;
}

// Sample standard deviation, with length - 1 as the divisor: values 2, 4 and 6 around the average
// 4 give 8 / 2 = 4 and so 2. A single value would make the divisor 0 and yields 0 instead. average
// must be the mean of the same values.
double stdev(const double* values, int length, double average) {
  if (length <= 1) return 0.0;
  double sum = 0.0;
  for (int i = 0; i < length; i++) sum += (values[i] - average) * (values[i] - average);
  return std::sqrt(sum / (length - 1));
}
