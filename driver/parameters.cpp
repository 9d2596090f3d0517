#include "driver/quorlan.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

void run_parameters::set_algorithm_parameters() {
  alpha = 1.0;
  beta = 5.0;
  q_0 = 0.0;
  n_ants = 50;
  depth = 20;
}

void check_command_line(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr,
                 "usage: %s <instance file> <change degree> <change period> <evaporation rate>\n",
                 argc > 0 ? argv[0] : "quorlan");
    std::exit(2);
  }
  // strtol agrees with atoi wherever the value fits an int, and also tells
  // a value too large for one.
  const long period = std::strtol(argv[3], nullptr, 10);
  if (period < 1) {
    std::fprintf(stderr, "quorlan: the change period must be at least 1 (got \"%s\")\n", argv[3]);
    std::exit(2);
  }
  if (period > INT_MAX / 100) {
    std::fprintf(stderr, "quorlan: the change period must be at most %d (got \"%s\")\n",
                 INT_MAX / 100, argv[3]);
    std::exit(2);
  }
}
