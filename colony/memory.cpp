#include <cstdlib>

#include "colony/colony.h"
#include "environment/instance.h"
#include "environment/matrix.h"
#include "environment/traffic.h"
#include "genius/nodral.h"
#include "genius/tourvex.h"
#include "stats/stats.h"

ant* ant_population = nullptr;
ant* best_so_far_ant = nullptr;
ant* restart_best_ant = nullptr;
double** pheromone = nullptr;
double** heuristic = nullptr;
double** total = nullptr;
int** nn_list = nullptr;
double* prob_of_selection = nullptr;
int nn_depth = 0;

namespace {

void allocate_ant(ant* a) {
  a->tour = static_cast<int*>(checked_calloc(static_cast<std::size_t>(problem_size) + 1, sizeof(int)));
  a->visited = static_cast<bool*>(checked_calloc(static_cast<std::size_t>(problem_size), sizeof(bool)));
  a->tour_length = 0;
}

void free_ant(ant* a) {
  std::free(a->tour);
  std::free(a->visited);
}

}  // namespace

void allocate_ants() {
  ant_population = static_cast<ant*>(checked_calloc(static_cast<std::size_t>(n_ants), sizeof(ant)));
  for (int k = 0; k < n_ants; k++) allocate_ant(&ant_population[k]);
  best_so_far_ant = static_cast<ant*>(checked_calloc(1, sizeof(ant)));
  allocate_ant(best_so_far_ant);
  restart_best_ant = static_cast<ant*>(checked_calloc(1, sizeof(ant)));
  allocate_ant(restart_best_ant);
  prob_of_selection = static_cast<double*>(checked_calloc(static_cast<std::size_t>(depth) + 1, sizeof(double)));
}

// Below `depth` cities a candidate list holds every city, the city itself last.
void allocate_structures() {
  nn_depth = depth < problem_size ? depth : problem_size;
  pheromone = generate_2D_matrix_double(problem_size, problem_size);
  heuristic = generate_2D_matrix_double(problem_size, problem_size);
  total = generate_2D_matrix_double(problem_size, problem_size);
  nn_list = generate_2D_matrix_int(problem_size, nn_depth);
}

void free_memory() {
  std::free(init_objects);
  init_objects = nullptr;
  free_environment();
  if (best_so_far_ant != nullptr) free_ant(best_so_far_ant);
  std::free(best_so_far_ant);
  if (restart_best_ant != nullptr) free_ant(restart_best_ant);
  std::free(restart_best_ant);
  best_so_far_ant = restart_best_ant = nullptr;
  if (ant_population != nullptr)
    for (int k = 0; k < n_ants; k++) free_ant(&ant_population[k]);
  std::free(ant_population);
  ant_population = nullptr;
  free_2D_matrix(pheromone);
  free_2D_matrix(heuristic);
  free_2D_matrix(total);
  free_2D_matrix(nn_list);
  pheromone = heuristic = total = nullptr;
  nn_list = nullptr;
  std::free(prob_of_selection);
  prob_of_selection = nullptr;
  free_construction_caches();
  free_stats();
  genius.release();
  tsp_file.release();
}

void ant_empty_memory(ant* a) {
  for (int i = 0; i < problem_size; i++) a->visited[i] = false;
}

// Truncated after every edge: three edges of 2.5 give 2, 4, 6.
int fitness_evaluation(int* tour) {
  int length = 0;
  for (int i = 0; i < problem_size; i++)
    length = static_cast<int>(static_cast<double>(length) + distances[tour[i]][tour[i + 1]]);
  return length;
}

void copy_from_to(ant* from, ant* to) {
  to->tour_length = from->tour_length;
  for (int i = 0; i < problem_size; i++) to->tour[i] = from->tour[i];
  to->tour[problem_size] = to->tour[0];
}
