// The exported environments against the program's own matrices and tour
// lengths: the written weights are the truncated double weights, the
// checksum is the same in both matrix formats, a tour's per-edge sum never
// exceeds the colony's length of it, and where the running truncation
// counts more (an edge just below a whole number, late in a long tour),
// score_tour reports the colony's length.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "colony/colony.h"
#include "environment/instance.h"
#include "references/environment_export.h"
#include "references/environment_source.h"
#include "references/tour_scoring.h"

namespace {

instance bundled(const char* name) {
  instance problem = read_problem((std::string(QUORLAN_BUNDLED_DATA) + "/" + name).c_str());
  EXPECT_GT(problem.problem_size, 0);
  return problem;
}

// The weights of a written file's EDGE_WEIGHT_SECTION, in file order.
std::vector<long> written_weights(const double* const* distances, int n, matrix_format format,
                                  std::string* text_out = nullptr) {
  std::FILE* file = std::tmpfile();
  export_provenance provenance{"kroA100", "0", "0.25", 1, 3};
  EXPECT_TRUE(write_tsplib(file, provenance, distances, n, format));
  std::rewind(file);
  std::string text;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  std::fclose(file);
  if (text_out != nullptr) *text_out = text;
  std::istringstream in(text.substr(text.find("EDGE_WEIGHT_SECTION\n") + 20));
  std::vector<long> weights;
  long w;
  while (in >> w) weights.push_back(w);
  return weights;
}

// The colony's own length of a closed tour (tour[n] == tour[0]).
int colony_length(const environment& env, std::vector<int> closed) {
  const run_parameters parameters;
  colony evaluator(parameters);
  evaluator.problem_size = env.cities;
  evaluator.enter_environment(env);
  return evaluator.fitness_evaluation(closed.data());
}

TEST(EnvironmentExport, WeightsAreTheTruncatedDoubleWeightsInBothFormats) {
  const instance problem = bundled("kroA100.tsp");
  const int n = problem.problem_size;
  environment_source source(problem, 0.25);
  for (int index : {0, 57, source.last()}) {
    SCOPED_TRACE(index);
    const std::shared_ptr<const environment> env = source.at(index);
    std::string text;
    const std::vector<long> full = written_weights(env->distances, n, matrix_format::full_matrix, &text);
    const std::vector<long> lower = written_weights(env->distances, n, matrix_format::lower_diag_row);
    ASSERT_EQ(full.size(), static_cast<std::size_t>(n) * n);
    ASSERT_EQ(lower.size(), static_cast<std::size_t>(n) * (n + 1) / 2);
    std::size_t at = 0;
    for (int i = 0; i < n; i++) {
      for (int j = 0; j < n; j++) {
        const long truncated = static_cast<long>(std::trunc(env->distances[i][j]));
        ASSERT_EQ(full[static_cast<std::size_t>(i) * n + j], truncated) << i << " " << j;
        if (j <= i) {
          ASSERT_EQ(lower[at++], truncated) << i << " " << j;
        }
      }
    }
    for (const char* line : {"TYPE : TSP\n", "EDGE_WEIGHT_TYPE : EXPLICIT\n", "DIMENSION : 100\n",
                             "EDGE_WEIGHT_FORMAT : FULL_MATRIX\n"})
      EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_NE(text.find("weights_sha256=" + weights_sha256(env->distances, n)), std::string::npos);
  }
  // Another environment, other weights, another checksum.
  EXPECT_NE(weights_sha256(source.at(0)->distances, n), weights_sha256(source.at(1)->distances, n));
}

TEST(EnvironmentExport, RandomToursCountTheirPerEdgeSumOrMore) {
  const instance problem = bundled("kroA100.tsp");
  const int n = problem.problem_size;
  environment_source source(problem, 0.5);
  std::mt19937 shuffle(24);
  int counted_more = 0;
  for (int index = 0; index < 10; index++) {
    const std::shared_ptr<const environment> env = source.at(index);
    for (int t = 0; t < 50; t++) {
      std::vector<int> tour(static_cast<std::size_t>(n));
      for (int c = 0; c < n; c++) tour[static_cast<std::size_t>(c)] = c;
      std::shuffle(tour.begin(), tour.end(), shuffle);
      long per_edge = 0;
      for (int k = 0; k < n; k++) per_edge += edge_weight(env->distances[tour[k]][tour[(k + 1) % n]]);
      std::vector<int> closed = tour;
      closed.push_back(tour[0]);
      const int as_given = colony_length(*env, closed);
      const tour_score score = score_tour(tour, *env);
      EXPECT_EQ(score.per_edge_length, per_edge);
      EXPECT_GE(as_given, per_edge);
      EXPECT_LE(score.program_length, as_given);
      EXPECT_GE(score.program_length, per_edge);
      counted_more += as_given != per_edge;
    }
  }
  // Far below one tour in ten.
  EXPECT_LT(counted_more, 50);
}

// Where the two forms differ: an edge whose double weight lies just below
// a whole number w (its product rounded down) counts w - 1 on its own, but
// after a long enough running length the sum rounds up to the next whole
// number and counts w. Found in the program's own environments.
TEST(EnvironmentExport, RunningTruncationCanCountAnEdgeOneMore) {
  const instance problem = bundled("kroA100.tsp");
  const int n = problem.problem_size;
  environment_source source(problem, 0.5);
  for (int index = 0; index <= source.last(); index++) {
    const std::shared_ptr<const environment> env = source.at(index);
    for (int i = 0; i < n; i++) {
      for (int j = 0; j < i; j++) {
        const double d = env->distances[i][j];
        const int alone = edge_weight(d);
        const int late = static_cast<int>(30000.0 + d) - 30000;
        if (late == alone) continue;
        EXPECT_EQ(late, alone + 1);
        // A tour through every city, i and j last: the long part first.
        std::vector<int> tour;
        for (int c = 0; c < n; c++)
          if (c != i && c != j) tour.push_back(c);
        tour.push_back(i);
        tour.push_back(j);
        long per_edge = 0;
        for (int k = 0; k < n; k++) per_edge += edge_weight(env->distances[tour[k]][tour[(k + 1) % n]]);
        std::vector<int> closed = tour;
        closed.push_back(tour[0]);
        if (per_edge < 30000) continue;  // too short for the sum to round up there
        EXPECT_GT(colony_length(*env, closed), per_edge);
        // Scored from every start: from i, the edge comes first and counts alone.
        EXPECT_GE(score_tour(tour, *env).program_length, per_edge);
        std::printf("environment %d: edge %d-%d weighs %.17g, counts %d alone and %d late\n", index, i, j,
                    d, alone, late);
        return;
      }
    }
  }
  FAIL() << "no edge just below a whole number in these environments";
}

TEST(EnvironmentExport, StaticWeightsAreTheRoundedLengths) {
  const instance problem = bundled("eil51.tsp");
  environment_source source(problem, -1.0);
  const std::shared_ptr<const environment> env = source.at(7);
  for (int i = 0; i < problem.problem_size; i++)
    for (int j = 0; j < problem.problem_size; j++)
      ASSERT_EQ(env->distances[i][j], static_cast<double>(euclidean_distance(problem, i, j)));
}

TEST(EnvironmentExport, ToursAreEveryCityOnceFromOne) {
  struct tour_case {
    const char* line;
    bool ok;
    const char* problem;
  };
  const std::vector<tour_case> cases = {
      {"1 2 3 4", true, ""},
      {" 4\t3 2 1 \r", true, ""},
      {"1 2 3", false, "3 cities, not 4"},
      {"1 2 3 3", false, "city 3 twice"},
      {"0 1 2 3", false, "city 0, not one of 1 to 4"},
      {"1 2 3 5", false, "city 5, not one of 1 to 4"},
      {"1 2 3 x", false, "other than city numbers"},
      {"1 2 3 4.0", false, "other than city numbers"},
  };
  for (const tour_case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<int> tour;
    std::string problem;
    EXPECT_EQ(parse_tour(c.line, 4, tour, problem), c.ok);
    EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
  }
}

}  // namespace
