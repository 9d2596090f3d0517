// The named options of the command line: GNU style, before the four
// positional arguments (--ants=25 or --ants 25; "--" ends them), each
// defaulting to the design's value, so that a command line without them is
// the design's experiment. Each option is one entry of one table: its
// name, the form of its value, how the value is read and checked, and the
// exact text it is logged with.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "driver/quorlan.h"

// What the named options set, each the design's value until an option
// sets it.
struct named_options {
  int n_ants = 50;           // --ants: ants per iteration
  double alpha = 1.0;        // --alpha: pheromone exponent
  double beta = 5.0;         // --beta: heuristic exponent
  double q_0 = 0.0;          // --q0: probability of the greedy move
  int depth = 20;            // --candidates: candidate-list length
  bool ls_flag = true;       // --local-search: genius (true) or none
  int trials = 30;           // --trials
  int periods = 100;         // --periods: change periods per trial
  int seed_block = 1;        // --seed: the block of colony stream starts
  int environment_seed = 1;  // --environment-seed: the environment stream's seed
};

// One named option.
struct option_entry {
  const char* name;        // after the two dashes
  const char* value_form;  // N, X, or the words it takes (genius|none)
  const char* meaning;     // what it sets, for --help
  // Reads the value's text into `into`; returns an empty text when the
  // value is accepted, else what it must be ("must be a whole number from
  // 1 to 46340"), and leaves `into` as it was.
  std::function<std::string(const char* text, named_options& into)> read;
  // The value as the log names and the run's record write it: the same
  // text for the same value, and a text that gives the value back.
  std::function<std::string(const named_options& values)> logged;
};

// Every named option, in the order the log names list them.
const std::vector<option_entry>& option_table();

// What the front of a command line holds.
struct option_reading {
  named_options values;
  int first_positional = 1;  // argv index of the first positional argument
  std::string refusal;       // why the options are refused (one line, without "quorlan: "); empty if not
};

// Reads the named options from argv[1] on: each --name=value, or --name
// followed by its value as the next argument. They end at "--" (skipped)
// or at the first argument that does not begin with "--", so that a
// negative change degree (-1) is a positional argument. An unknown name, a
// name given twice, a missing value and a value its option does not accept
// are refused, at the first of them.
option_reading read_named_options(int argc, const char* const* argv);

// The same, ending the process with "quorlan: " and the refusal on
// standard error and status 2 when the options are refused.
option_reading named_options_or_refuse(int argc, const char* const* argv);

// One option's value as it is logged, and whether it is the design's.
struct option_setting {
  const char* name;
  std::string text;
  bool design_value;
};
// Every option's, in table order.
std::vector<option_setting> option_settings(const named_options& values);

// A trial lasts change period x periods iterations; the counts stay below
// the largest int, so that every count of iterations, and the one past the
// last, is an int.
constexpr int most_iterations = 2147483646;
// Empty when `change_period` (at least 1) and `periods` fit, else why not
// (one line, without "quorlan: ").
std::string trial_length_refusal(int change_period, int periods);

// Sets what the options give in the run's parameters: the algorithm's
// (after set_algorithm_parameters, which gives the design's), the trials,
// the trial length from par.change_speed, and the two seeds.
void apply_named_options(const named_options& values, run_parameters& par);
