#include "environment/traffic.h"

#include <cmath>
#include <cstdlib>

#include "driver/random.h"
#include "environment/instance.h"
#include "environment/kept_draws.h"
#include "environment/matrix.h"
#include "environment/triangle_build.h"

environment::environment(int n, int depth, bool build_tables) : cities(n), nn_depth(depth) {
  if (build_tables) {
    traffic_factors = generate_2D_matrix_double(n, n);
    heuristic = generate_2D_matrix_double(n, n);
  }
  distances = generate_2D_matrix_double(n, n);
  heuristic_power = generate_2D_matrix_double(n, n);
  nn_list = generate_2D_matrix_int(n, depth);
  const int slots = table_slots(n);
  d.stride = slots;
  d.cells = static_cast<float*>(
      checked_calloc(static_cast<std::size_t>(slots) * static_cast<std::size_t>(slots), sizeof(float)));
}

environment::~environment() {
  free_2D_matrix(traffic_factors);
  free_2D_matrix(distances);
  free_2D_matrix(heuristic);
  free_2D_matrix(heuristic_power);
  free_2D_matrix(nn_list);
  std::free(d.cells);
}

int euclidean_distance(const instance& problem, int i, int j) {
  const city_point* const cities = problem.init_objects.data();
  const double dx = cities[i].x - cities[j].x;
  const double dy = cities[i].y - cities[j].y;
  const double d = std::sqrt(dy * dy + dx * dx);
  return static_cast<int>(d + 0.5);
}

int** euclidean_lengths(const instance& problem) {
  const int n = problem.problem_size;
  int** lengths = generate_2D_matrix_int(n, n);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) lengths[i][j] = euclidean_distance(problem, i, j);
  return lengths;
}

void initialize_traffic_factors(environment& env) {
  for (int i = 0; i < env.cities; i++)
    for (int j = 0; j <= i; j++) {
      env.traffic_factors[i][j] = 1.0;
      env.traffic_factors[j][i] = env.traffic_factors[i][j];
    }
}

namespace {

// The draws of one change into the factors, every unordered pair once in
// this order; each pair's factor is written into its cell [i][j] (j <= i),
// and into [j][i] as well when `Mirror`. Returns how many of the lower
// triangle's factors are not 1.0.
template <bool Mirror>
std::size_t draw_into(environment& env, double change_degree, double lambda_l, double lambda_u,
                      unsigned short* codes, rand_mirror* stream) {
  double** const factors = env.traffic_factors;
  // env_random_step, from the copy when there is one.
  auto step = [stream] { return stream != nullptr ? stream->next() % 10000 : env_random_step(); };
  std::size_t at = 0, busy = 0;
  for (int i = 0; i < env.cities; i++) {
    for (int j = 0; j <= i; j++) {
      const double r = env_step_value(step(), 0.0, 1.0);  // env_random_number(0.0, 1.0)
      unsigned short code = no_traffic;
      if (r <= change_degree) {
        const int k = step();
        code = static_cast<unsigned short>(k);
        factors[i][j] = 1.0 + env_step_value(k, lambda_l, lambda_u);
      } else {
        factors[i][j] = 1.0;
      }
      busy += factors[i][j] != 1.0;
      if (Mirror) factors[j][i] = factors[i][j];
      if (codes != nullptr) codes[at++] = code;
    }
  }
  return busy;
}

}  // namespace

std::size_t draw_lower_factors(environment& env, double change_degree, double lambda_l, double lambda_u,
                               unsigned short* codes, rand_mirror* stream) {
  return draw_into<false>(env, change_degree, lambda_l, lambda_u, codes, stream);
}

// Every unordered pair once, diagonal included, in this order: the k-th
// environment of every trial draws the same values.
void add_random_change(environment& env, double change_degree, double lambda_l, double lambda_u) {
  draw_into<true>(env, change_degree, lambda_l, lambda_u, nullptr, nullptr);
}

void compute_distances(environment& env, int* const* euclidean, Nodral& table) {
  for (int i = 0; i < env.cities; i++)
    for (int j = 0; j < env.cities; j++)
      env.distances[i][j] = static_cast<double>(euclidean[i][j]) * env.traffic_factors[i][j];
  if (table.task == env.cities)
    table.distances(env.traffic_factors, env.d);
  else
    env.d.symmetric = false;  // not filled here: claim nothing about it
}
