#include "driver/command_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/change_rules.h"
#include "driver/help.h"
#include "stats/log_names.h"
#include "stats/number_text.h"

namespace {

// Checks a setting that the log names carry with two decimals: it must be
// a finite decimal number whose value is exactly the one its two decimals
// denote. Empty when it is, with the value in `value`.
std::string logged_setting(const char* text, const char* what, double& value) {
  const std::string got = std::string(" (got \"") + text + "\")";
  if (!is_decimal(text)) return std::string("the ") + what + " must be a decimal number" + got;
  value = std::strtod(text, nullptr);
  if (!std::isfinite(value)) return std::string("the ") + what + " is too large" + got;
  const int length = std::snprintf(nullptr, 0, "%.2f", value);
  std::string logged(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(&logged[0], logged.size(), "%.2f", value);
  logged.resize(static_cast<std::size_t>(length));
  if (std::strtod(logged.c_str(), nullptr) != value)
    return std::string("the ") + what + " " + text + " would be logged as " + logged +
           "; give it with at most two decimals";
  return {};
}

// Ends the process after --help or --version: status 0 once the text is
// out, 3 when standard output could not take it.
[[noreturn]] void finish_printing() {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) std::exit(0);
  std::fprintf(stderr, "quorlan: standard output: a write failed\n");
  std::exit(3);
}

}  // namespace

run_parameters run_parameters_of(const option_reading& command, char** argv) {
  const int first = command.first_positional;
  run_parameters par;
  par.problem_instance = argv[first];
  par.change_degree = std::atof(argv[first + 1]);
  par.change_speed = std::atoi(argv[first + 2]);
  par.rho = std::atof(argv[first + 3]);
  // -0, or a value too small for a double (-1e-400), is the setting 0: one
  // experiment, filed under one log name (D_0.00, not D_-0.00).
  if (par.change_degree == 0.0) par.change_degree = 0.0;
  if (par.rho == 0.0) par.rho = 0.0;
  par.set_counts_and_flags(command.values);
  par.set_algorithm_parameters(command.values);
  return par;
}

std::string change_degree_refusal(const char* text, double& value) {
  std::string why = logged_setting(text, "change degree", value);
  // Below 0 it is the static problem: no pair ever carries traffic.
  if (why.empty() && value > 1.0)
    why = std::string("the change degree must be at most 1 (got \"") + text + "\")";
  return why;
}

std::string evaporation_rate_refusal(const char* text, double& value) {
  std::string why = logged_setting(text, "evaporation rate", value);
  if (why.empty() && !(value >= 0.0 && value <= 1.0))
    why = std::string("the evaporation rate must lie between 0 and 1 (got \"") + text + "\")";
  return why;
}

namespace {

// The change period's refusal, or empty: a whole number from 1 to the
// longest period a trial of `periods` periods can have.
std::string change_period_refusal(const char* text, int periods) {
  const std::string got = std::string(" (got \"") + text + "\")";
  if (!is_whole(text)) return "the change period must be a whole number" + got;
  // strtol agrees with atoi wherever the value fits an int, and also tells
  // a value too large for one.
  const long period = std::strtol(text, nullptr, 10);
  if (period < 1) return "the change period must be at least 1" + got;
  const int most = most_change_period(periods);
  if (period > most)
    return "the change period must be at most " + std::to_string(most) +
           (periods == design_options.periods ? "" : " with --periods=" + std::to_string(periods)) + got;
  return {};
}

}  // namespace

option_reading check_command_line(int argc, char** argv) {
  // The two options are recognised only as the sole argument, so that no
  // experiment's arguments can be taken for one.
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    print_help();
    finish_printing();
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    print_version();
    finish_printing();
  }
  // Every refusal ends with the way to the full text, named as invoked.
  const char* program = argc > 0 && argv[0][0] != '\0' ? argv[0] : "quorlan";
  const auto refuse = [&](const std::string& why) {
    std::fprintf(stderr, "quorlan: %s; try %s --help\n", why.c_str(), program);
    std::exit(2);
  };
  const option_reading reading = read_named_options(argc, argv);
  if (!reading.refusal.empty()) refuse(reading.refusal);
  const int first = reading.first_positional;
  const int positional = argc - first;
  if (positional > 4)
    refuse(std::to_string(positional) + " arguments given" + (first > 1 ? " after the options" : "") +
           ", but quorlan takes four: <instance file> <change degree> <change period> <evaporation rate> "
           "(the fifth is \"" + argv[first + 4] + "\")");
  if (positional < 4) {
    std::fprintf(stderr,
                 "usage: %s [options] <instance file> <change degree> <change period> <evaporation rate>; "
                 "try %s --help\n",
                 program, program);
    std::exit(2);
  }
  // Each setting is refused with its own line, without the hint: the line
  // says what it must be.
  const auto check = [](const std::string& why) {
    if (why.empty()) return;
    std::fprintf(stderr, "quorlan: %s\n", why.c_str());
    std::exit(2);
  };
  double value = 0.0;
  check(change_degree_refusal(argv[first + 1], value));
  check(swap_degree_refusal(argv[first + 1], value, reading.values.kind_of_change));
  check(change_period_refusal(argv[first + 2], reading.values.periods));
  check(evaporation_rate_refusal(argv[first + 3], value));
  // Whether the tables fit the memory is judged once the instance gives the
  // city count (main).
  return reading;
}

namespace {

// A word as the shell reads it back: quoted where it holds anything but
// letters, digits and a few harmless signs.
std::string shell_word(const std::string& word) {
  if (!word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                              "0123456789_+-=.,/:@%") == std::string::npos)
    return word;
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The same run in a folder of its own holding a copy of the instance, so that
// neither the logs nor the copy land beside the original (a source tree's
// data/, say). The program is named so that it is found after the cd: as
// invoked when it came from PATH, else by an absolute path.
std::string run_elsewhere(const char* instance, const char* slash, const char* const* argv, int first) {
  std::string program = program_invocation_name;
  if (program.find('/') != std::string::npos && program[0] != '/') {
    char here[PATH_MAX];
    if (getcwd(here, sizeof here) != nullptr) program = std::string(here) + "/" + program;
  }
  const std::string folder(instance, static_cast<std::size_t>(slash - instance));
  std::string advice;
  // An instance already in ./runs needs only the cd.
  char folder_path[PATH_MAX], runs_path[PATH_MAX];
  const bool in_runs = realpath(folder.empty() ? "/" : folder.c_str(), folder_path) != nullptr &&
                       realpath("runs", runs_path) != nullptr && std::strcmp(folder_path, runs_path) == 0;
  if (!in_runs) advice = "mkdir -p runs && cp " + shell_word(instance) + " runs/ && ";
  advice += "cd runs && " + shell_word(program);
  for (int i = 1; i < first; i++) advice += " " + shell_word(argv[i]);
  advice += " " + shell_word(slash + 1);
  for (int i = first + 1; i <= first + 3; i++) advice += " " + shell_word(argv[i]);
  return advice;
}

}  // namespace

void check_log_folder(const run_parameters& par, const char* const* argv, int first) {
  const char* instance = par.problem_instance;
  const char* slash = std::strrchr(instance, '/');
  if (slash == nullptr) return;
  for (const char* kind : {"Performance", "Diversity"}) {
    // The part of the log's name before its last slash, which must be a folder.
    const std::string log = log_name(kind, par);
    const std::string log_folder = log.substr(0, log.rfind('/'));
    struct stat info;
    if (stat(log_folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
    std::fprintf(stderr,
                 "quorlan: the log names take the instance argument as it stands, so %s would put "
                 "them in a folder %s, which does not exist: run in a folder that holds the "
                 "instance, for example: %s\n",
                 instance, log_folder.c_str(), run_elsewhere(instance, slash, argv, first).c_str());
    std::exit(2);
  }
}
