#include "environment/traffic.h"

#include <cmath>

#include "driver/quorlan.h"
#include "driver/random.h"
#include "environment/instance.h"
#include "environment/matrix.h"
#include "genius/nodral.h"

double** distances = nullptr;
double** traffic_factors = nullptr;
int environment_version = 0;

namespace {
// The rounded Euclidean lengths depend only on the coordinates: computed
// once, they give the same weights as recomputing them at every change.
int** euclidean = nullptr;
}  // namespace

int euclidean_distance(int i, int j) {
  const double dx = init_objects[i].x - init_objects[j].x;
  const double dy = init_objects[i].y - init_objects[j].y;
  const double d = std::sqrt(dy * dy + dx * dx);
  return static_cast<int>(d + 0.5);
}

void initialize_traffic_factors() {
  for (int i = 0; i < problem_size; i++)
    for (int j = 0; j <= i; j++) {
      traffic_factors[i][j] = 1.0;
      traffic_factors[j][i] = traffic_factors[i][j];
    }
}

// Every unordered pair once, diagonal included, in this order: the k-th
// environment of every trial draws the same values.
void add_random_change() {
  for (int i = 0; i < problem_size; i++)
    for (int j = 0; j <= i; j++) {
      const double r = env_random_number(0.0, 1.0);
      if (r <= change_degree)
        traffic_factors[i][j] = 1.0 + env_random_number(lambda_l, lambda_u);
      else
        traffic_factors[i][j] = 1.0;
      traffic_factors[j][i] = traffic_factors[i][j];
    }
}

void compute_distances() {
  if (euclidean == nullptr) {
    euclidean = generate_2D_matrix_int(problem_size, problem_size);
    for (int i = 0; i < problem_size; i++)
      for (int j = 0; j < problem_size; j++) euclidean[i][j] = euclidean_distance(i, j);
  }
  for (int i = 0; i < problem_size; i++)
    for (int j = 0; j < problem_size; j++)
      distances[i][j] = static_cast<double>(euclidean[i][j]) * traffic_factors[i][j];
  environment_version++;
}

// The pair of matrices is reused from trial to trial: every entry is
// rewritten before it is read.
void initialize_environment() {
  if (distances == nullptr) {
    distances = generate_2D_matrix_double(problem_size, problem_size);
    traffic_factors = generate_2D_matrix_double(problem_size, problem_size);
  }
  initialize_traffic_factors();
  add_random_change();
  compute_distances();
  tsp_file.distances();
}

void change_environment() {
  add_random_change();
  compute_distances();
  tsp_file.distances();
}

void free_environment() {
  free_2D_matrix(distances);
  free_2D_matrix(traffic_factors);
  free_2D_matrix(euclidean);
  distances = nullptr;
  traffic_factors = nullptr;
  euclidean = nullptr;
}
