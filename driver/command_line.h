// The command line as the run takes it: the named options (options.h),
// then the four positional arguments, each checked before anything is read,
// and the folder the log names point into.
#pragma once

#include <string>

#include "driver/options.h"
#include "driver/quorlan.h"

// Checks the command line; on a bad one prints one line on standard error,
// ending with the way to --help, and ends the process with status 2. The
// sole argument --help (or -h) or --version prints that text and ends the
// process with status 0. Returns the named options and where the four
// positional arguments begin.
option_reading check_command_line(int argc, char** argv);

// The run's parameters from a command line check_command_line took, as the
// start-up sets them: the four arguments (atof and atoi, which the checks
// make exact), the counts, then set_algorithm_parameters, all before any
// name is made from them. problem_instance points into `argv`.
run_parameters run_parameters_of(const option_reading& command, char** argv);

// The rules of the change degree and the evaporation rate, which the log
// names carry with two decimals: a decimal number whose value its two
// decimals give exactly, so that runs of different settings never share a
// log; the degree at most 1 (below 0 the problem is static), the rate from
// 0 to 1. Empty when `text` is taken, with its value in `value`; else the
// line it is refused with (without "quorlan: ").
std::string change_degree_refusal(const char* text, double& value);
std::string evaporation_rate_refusal(const char* text, double& value);

// An instance argument with a folder part puts the logs into a folder named
// from the settings and that part; where no such folder exists, ends the
// process with status 2 and one line with a command that runs the same
// experiment (the options `argv[1]` to `argv[first - 1]` and the three
// other arguments) on a copy of the instance in a folder runs/ of its own.
// Called once the instance is read, so that a bad instance reports itself
// first.
void check_log_folder(const run_parameters& par, const char* const* argv, int first);
