// Tours scored as the colony scores them, for references worked out on
// the exported per-edge weights (environment_export.h).
#pragma once

#include <string>
#include <vector>

struct environment;

struct tour_score {
  long long per_edge_length = 0;  // sum of the exported weights of the tour's edges
  // The colony's fitness_evaluation of the tour, least over every start
  // city and both directions: an ant may hold the tour in any of them, and
  // the running truncation can count one of them more than another.
  long long program_length = 0;
};

// Scores a closed tour of every city once (0-based, without the return to
// the start) in environment `env`.
tour_score score_tour(const std::vector<int>& tour, const environment& env);

// Reads one tour from a line of city numbers counted from 1 (as in a
// TSPLIB tour) into 0-based `tour`; on a line that is not a permutation of
// 1..cities, returns false with the reason in `problem`.
bool parse_tour(const std::string& line, int cities, std::vector<int>& tour, std::string& problem);
