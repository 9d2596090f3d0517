#include "environment/traffic.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "driver/quorlan.h"
#include "driver/random.h"
#include "environment/instance.h"
#include "environment/kept.h"
#include "environment/matrix.h"
#include "genius/nodral.h"

double** distances = nullptr;
double** traffic_factors = nullptr;
int environment_version = 0;
int environment_index = -1;
int environment_sequence = 0;

namespace {
// The rounded Euclidean lengths depend only on the coordinates: computed
// once, they give the same weights as recomputing them at every change.
int** euclidean = nullptr;

// Every trial restarts the environment stream, so the k-th environment of a
// trial is the same in every trial: the draws made for it in the first
// trial are kept and set again in the later ones instead of being drawn
// anew. A pair's factor is 1.0 or 1.0 plus the value of a step k below
// 10000, so k (or no_traffic) is kept and the factor rebuilt from it by the
// same arithmetic. Nothing else reads the stream; the draws are still taken
// whenever a kept environment is missing, from the stream's start up to
// that one.
constexpr std::uint16_t no_traffic = 0xFFFF;
kept_blocks kept_codes;  // per environment index, the lower triangle row by row
double* factor_of_step = nullptr;  // 1.0 + env_step_value(k, lambda_l, lambda_u), k < 10000
int stream_position = -1;  // the environment whose draws the stream has just given; -1: none yet
struct sequence_key {
  int cities;
  double degree, low, high;
};
sequence_key kept_key{-1, 0.0, 0.0, 0.0};

void drop_kept_codes() {
  const std::size_t triangle =
      static_cast<std::size_t>(problem_size) * (static_cast<std::size_t>(problem_size) + 1) / 2;
  drop_blocks(kept_codes, triangle * sizeof(std::uint16_t));
  std::free(factor_of_step);
  factor_of_step = nullptr;
  kept_key = sequence_key{-1, 0.0, 0.0, 0.0};
  environment_sequence++;
}

// add_random_change, recording each pair's code when `codes` is not null.
void draw_change(std::uint16_t* codes) {
  std::size_t at = 0;
  for (int i = 0; i < problem_size; i++)
    for (int j = 0; j <= i; j++) {
      const double r = env_random_number(0.0, 1.0);
      std::uint16_t code = no_traffic;
      if (r <= change_degree) {
        const int k = env_random_step();
        code = static_cast<std::uint16_t>(k);
        traffic_factors[i][j] = 1.0 + env_step_value(k, lambda_l, lambda_u);
      } else {
        traffic_factors[i][j] = 1.0;
      }
      traffic_factors[j][i] = traffic_factors[i][j];
      if (codes != nullptr) codes[at++] = code;
    }
}

// The factors of environment `index` of a trial, kept or drawn.
void set_sequence_factors(int index) {
  const sequence_key key{problem_size, change_degree, lambda_l, lambda_u};
  if (key.cities != kept_key.cities || !(key.degree == kept_key.degree) ||
      !(key.low == kept_key.low) || !(key.high == kept_key.high)) {
    drop_kept_codes();
    kept_key = key;
  }
  // Codes are kept only while their table is (both go together).
  const auto* codes = static_cast<const std::uint16_t*>(kept_block(kept_codes, index));
  if (codes != nullptr) {
    std::size_t at = 0;
    for (int i = 0; i < problem_size; i++)
      for (int j = 0; j <= i; j++) {
        const std::uint16_t code = codes[at++];
        traffic_factors[i][j] = code == no_traffic ? 1.0 : factor_of_step[code];
        traffic_factors[j][i] = traffic_factors[i][j];
      }
    return;
  }
  if (stream_position != index - 1) {
    std::srand(1);
    for (stream_position = -1; stream_position < index - 1; stream_position++) draw_change(nullptr);
  }
  if (factor_of_step == nullptr) {
    factor_of_step = static_cast<double*>(std::malloc(10000 * sizeof(double)));
    if (factor_of_step != nullptr)
      for (int k = 0; k < 10000; k++) factor_of_step[k] = 1.0 + env_step_value(k, lambda_l, lambda_u);
  }
  draw_change(factor_of_step != nullptr ? static_cast<std::uint16_t*>(keep_block(kept_codes, index))
                                        : nullptr);
  stream_position = index;
}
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
void add_random_change() { draw_change(nullptr); }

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
namespace {
void allocate_environment() {
  if (distances == nullptr) {
    distances = generate_2D_matrix_double(problem_size, problem_size);
    traffic_factors = generate_2D_matrix_double(problem_size, problem_size);
  }
}
}  // namespace

void initialize_environment() {
  allocate_environment();
  environment_index = -1;
  stream_position = -2;  // the stream is the caller's
  initialize_traffic_factors();
  add_random_change();
  compute_distances();
  tsp_file.distances();
}

void change_environment() {
  environment_index = -1;
  stream_position = -2;
  add_random_change();
  compute_distances();
  tsp_file.distances();
}

void start_trial_environments() {
  allocate_environment();
  std::srand(1);
  stream_position = -1;
  environment_index = 0;
  set_sequence_factors(0);
  compute_distances();
  tsp_file.distances();
}

void next_trial_environment() {
  environment_index++;
  set_sequence_factors(environment_index);
  compute_distances();
  tsp_file.distances();
}

void free_environment() {
  free_2D_matrix(distances);
  free_2D_matrix(traffic_factors);
  free_2D_matrix(euclidean);
  drop_kept_codes();
  environment_index = -1;
  stream_position = -2;
  distances = nullptr;
  traffic_factors = nullptr;
  euclidean = nullptr;
}
