#include "driver/quorlan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/help.h"
#include "stats/log_names.h"

void run_parameters::set_algorithm_parameters() {
  alpha = 1.0;
  beta = 5.0;
  q_0 = 0.0;
  n_ants = 50;
  depth = 20;
}

namespace {

[[noreturn]] void refuse(const char* format, const char* argument, const char* more = "") {
  std::fprintf(stderr, "quorlan: ");
  std::fprintf(stderr, format, argument, more);
  std::fprintf(stderr, "\n");
  std::exit(2);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A decimal number and nothing else: a sign, digits with at most one point
// among them, an exponent. No blanks, no hexadecimal, no nan or inf.
bool is_decimal(const char* text) {
  const char* c = text;
  if (*c == '+' || *c == '-') c++;
  int digits = 0;
  while (is_digit(*c)) c++, digits++;
  if (*c == '.') {
    c++;
    while (is_digit(*c)) c++, digits++;
  }
  if (digits == 0) return false;
  if (*c == 'e' || *c == 'E') {
    c++;
    if (*c == '+' || *c == '-') c++;
    if (!is_digit(*c)) return false;
    while (is_digit(*c)) c++;
  }
  return *c == '\0';
}

// A whole number and nothing else, with an optional sign.
bool is_whole(const char* text) {
  const char* c = text;
  if (*c == '+' || *c == '-') c++;
  if (!is_digit(*c)) return false;
  while (is_digit(*c)) c++;
  return *c == '\0';
}

// Checks a setting that the log names carry with two decimals: it must be
// a finite decimal number whose value is exactly the one its two decimals
// denote, so that runs of different settings never share a log.
double logged_setting(const char* text, const char* what) {
  if (!is_decimal(text)) refuse("the %s must be a decimal number (got \"%s\")", what, text);
  const double value = std::strtod(text, nullptr);
  if (!std::isfinite(value)) refuse("the %s is too large (got \"%s\")", what, text);
  const int length = std::snprintf(nullptr, 0, "%.2f", value);
  std::string logged(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(&logged[0], logged.size(), "%.2f", value);
  logged.resize(static_cast<std::size_t>(length));
  if (std::strtod(logged.c_str(), nullptr) != value) {
    std::fprintf(stderr,
                 "quorlan: the %s %s would be logged as %s; give it with at most two decimals\n", what,
                 text, logged.c_str());
    std::exit(2);
  }
  return value;
}

// Ends the process after --help or --version: status 0 once the text is
// out, 3 when standard output could not take it.
[[noreturn]] void finish_printing() {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) std::exit(0);
  std::fprintf(stderr, "quorlan: standard output: a write failed\n");
  std::exit(3);
}

}  // namespace

void check_command_line(int argc, char** argv) {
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
  // A wrong count ends with the way to the full text, named as invoked.
  const char* program = argc > 0 && argv[0][0] != '\0' ? argv[0] : "quorlan";
  if (argc > 5) {
    std::fprintf(stderr,
                 "quorlan: %d arguments given, but quorlan takes four: <instance file> <change "
                 "degree> <change period> <evaporation rate> (the fifth is \"%s\"); try %s --help\n",
                 argc - 1, argv[5], program);
    std::exit(2);
  }
  if (argc < 5) {
    std::fprintf(stderr,
                 "usage: %s <instance file> <change degree> <change period> <evaporation rate>; "
                 "try %s --help\n",
                 program, program);
    std::exit(2);
  }
  // Below 0 it is the static problem: no pair ever carries traffic.
  const double degree = logged_setting(argv[2], "change degree");
  if (degree > 1.0) refuse("the change degree must be at most 1 (got \"%s\")", argv[2]);

  if (!is_whole(argv[3])) refuse("the change period must be a whole number (got \"%s\")", argv[3]);
  // strtol agrees with atoi wherever the value fits an int, and also tells
  // a value too large for one.
  const long period = std::strtol(argv[3], nullptr, 10);
  if (period < 1) refuse("the change period must be at least 1 (got \"%s\")", argv[3]);
  // A trial's iterations, the period times the periods, must fit an int.
  const int most = INT_MAX / run_parameters{}.periods;
  if (period > most) {
    std::fprintf(stderr, "quorlan: the change period must be at most %d (got \"%s\")\n", most, argv[3]);
    std::exit(2);
  }

  const double rate = logged_setting(argv[4], "evaporation rate");
  if (!(rate >= 0.0 && rate <= 1.0))
    refuse("the evaporation rate must lie between 0 and 1 (got \"%s\")", argv[4]);

  // Whether the tables fit the memory is judged once the instance gives the
  // city count (main).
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
std::string run_elsewhere(const char* instance, const char* slash, const char* const settings[3]) {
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
  advice += "cd runs && " + shell_word(program) + " " + shell_word(slash + 1);
  for (int i = 0; i < 3; i++) advice += " " + shell_word(settings[i]);
  return advice;
}

}  // namespace

void check_log_folder(const run_parameters& par, const char* const settings[3]) {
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
                 instance, log_folder.c_str(), run_elsewhere(instance, slash, settings).c_str());
    std::exit(2);
  }
}
