// The named options of the command line: GNU style, before the four
// positional arguments (--ants=25 or --ants 25; "--" ends them), each
// defaulting to the design's value, so that a command line without them is
// the design's experiment. Each option is an entry of the run's one table of
// parameters (stats/run_identity.h): its name, the form of its value, how
// the value is read and checked, and the exact text it is logged with.
#pragma once

#include <string>
#include <vector>

#include "driver/quorlan.h"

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
// are refused, at the first of them; then a seed block whose trials' colony
// streams would wrap around the stream's states (most_seed_block). Only the
// options labelled in `taken` are known, when it is not empty.
option_reading read_named_options(int argc, const char* const* argv,
                                  const std::vector<std::string>& taken = {});

// The most iterations between changes a trial of `periods` periods can have.
constexpr int most_change_period(int periods) { return most_iterations / periods; }
