#include "driver/quorlan.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

}  // namespace

void check_command_line(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr,
                 "usage: %s <instance file> <change degree> <change period> <evaporation rate>\n",
                 argc > 0 ? argv[0] : "quorlan");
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
  if (period > INT_MAX / 100) {
    std::fprintf(stderr, "quorlan: the change period must be at most %d (got \"%s\")\n",
                 INT_MAX / 100, argv[3]);
    std::exit(2);
  }

  const double rate = logged_setting(argv[4], "evaporation rate");
  if (!(rate >= 0.0 && rate <= 1.0))
    refuse("the evaporation rate must lie between 0 and 1 (got \"%s\")", argv[4]);

  // Whether the tables fit the memory is judged once the instance gives the
  // city count (main).
}
