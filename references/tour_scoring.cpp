/*
 * Turns text into 0-based tours and measures them. parse_tour accepts a line only if it is a full
 * permutation of the cities. score_tour expects such a tour; it sums the exported weights itself
 * and has a colony evaluate every rotation both ways, keeping the least length.
 */
#include "references/tour_scoring.h"

#include <cerrno>
#include <cstdlib>

#include "colony/colony.h"
#include "environment/traffic.h"
#include "references/environment_export.h"

tour_score score_tour(const std::vector<int>& tour, const environment& env) {
  const int n = static_cast<int>(tour.size());
  tour_score score;
  for (int i = 0; i < n; i++) score.per_edge_length += edge_weight(env.distances[tour[i]][tour[(i + 1) % n]]);

  // The colony itself evaluates, on the environment's matrix; its
  // parameters play no part in a tour's length.
  const run_parameters parameters;
  colony evaluator(parameters);
  evaluator.problem_size = n;
  evaluator.enter_environment(env);
  std::vector<int> closed(static_cast<std::size_t>(n) + 1);
  // A negative length means none yet; starting from the field's default 0 would let no positive
  // length replace it.
  score.program_length = -1;
  for (int direction = 0; direction < 2; direction++) {
    for (int start = 0; start < n; start++) {
      for (int k = 0; k <= n; k++) {
        // k runs to n inclusive, so the walk ends on its start: with n = 4 and start = 1 the
        // positions are 1 2 3 0 1 forward and 1 0 3 2 1 backward.
        const int step = direction == 0 ? k : n - k;
        closed[static_cast<std::size_t>(k)] = tour[static_cast<std::size_t>((start + step) % n)];
      }
      const long long length = evaluator.fitness_evaluation(closed.data());
      if (score.program_length < 0 || length < score.program_length) score.program_length = length;
    }
  }
  return score;
}

bool parse_tour(const std::string& line, int cities, std::vector<int>& tour, std::string& problem) {
  tour.clear();
  std::vector<bool> seen(static_cast<std::size_t>(cities), false);
  const char* p = line.c_str();
  while (true) {
    while (*p == ' ' || *p == '\t' || *p == '\r') p++;
    if (*p == '\0') break;
    char* end;
    // strtol never clears errno, so an old error would otherwise look like an overflow.
    errno = 0;
    const long city = std::strtol(p, &end, 10);
    if (end == p || (*end != '\0' && *end != ' ' && *end != '\t' && *end != '\r')) {
      problem = "a tour holds something other than city numbers";
      return false;
    }
    if (errno != 0 || city < 1 || city > cities) {
      problem = "a tour names city " + std::string(p, static_cast<const char*>(end)) + ", not one of 1 to " + std::to_string(cities);
      return false;
    }
    // The range check above keeps this index within seen.
    if (seen[static_cast<std::size_t>(city - 1)]) {
      problem = "a tour visits city " + std::to_string(city) + " twice";
      return false;
    }
    seen[static_cast<std::size_t>(city - 1)] = true;
    tour.push_back(static_cast<int>(city - 1));
    p = end;
  }
  // With repeats and strangers already refused, a matching count means that no city is missing.
  if (static_cast<int>(tour.size()) != cities) {
    problem = "a tour has " + std::to_string(tour.size()) + " cities, not " + std::to_string(cities);
    return false;
  }
  return true;
}
