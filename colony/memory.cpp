/*
 * Sets up and tears down the arrays a colony works in, and holds the small ant helpers that
 * construction shares. Sizes come from problem_size, par.n_ants and list_length(), so these must
 * be settled before allocation and stay unchanged until free_memory. The matrices, batch buffers,
 * ants and city table belong to the colony, while the distances, candidate lists and heuristic
 * powers are borrowed from an environment. Tours are kept closed, with the first city repeated at
 * index problem_size.
 */
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "colony/colony.h"
#include "environment/matrix.h"

namespace {

void allocate_ant(ant* a, int cities) {
  // One slot more than the cities, for the return to the start that the length and deposit loops
  // read as tour[i + 1].
  a->tour = static_cast<int*>(checked_calloc(static_cast<std::size_t>(cities) + 1, sizeof(int)));
  a->visited = static_cast<bool*>(checked_calloc(static_cast<std::size_t>(cities), sizeof(bool)));
  a->tour_length = 0;
}

void free_ant(ant* a) {
  std::free(a->tour);
  std::free(a->visited);
}

}  // namespace

void colony::allocate_ants() {
  ant_population = static_cast<ant*>(checked_calloc(static_cast<std::size_t>(par.n_ants), sizeof(ant)));
  for (int k = 0; k < par.n_ants; k++) allocate_ant(&ant_population[k], problem_size);
  best_so_far_ant = static_cast<ant*>(checked_calloc(1, sizeof(ant)));
  allocate_ant(best_so_far_ant, problem_size);
  restart_best_ant = static_cast<ant*>(checked_calloc(1, sizeof(ant)));
  allocate_ant(restart_best_ant, problem_size);
  prob_of_selection = static_cast<double*>(checked_calloc(static_cast<std::size_t>(list_length()) + 1, sizeof(double)));
}

// Below `depth` cities a candidate list holds every city, the city itself last.
int colony::list_length() const { return par.depth < problem_size ? par.depth : problem_size; }

void colony::allocate_structures() {
  // Set first, because the buffer sizes below and the row offsets used in construction are
  // multiples of it.
  nn_depth = list_length();
  pheromone = generate_2D_matrix_double(problem_size, problem_size);
  total = generate_2D_matrix_double(problem_size, problem_size);
  nn_total = static_cast<double*>(
      checked_calloc(static_cast<std::size_t>(problem_size) * nn_depth, sizeof(double)));
  const std::size_t ants = static_cast<std::size_t>(par.n_ants);
  // One block of nn_depth running sums per ant: with nn_depth 20, ant 3 owns entries 60 to 79.
  batch_running = static_cast<double*>(checked_calloc(ants * nn_depth, sizeof(double)));
  batch_sums = static_cast<double*>(checked_calloc(ants, sizeof(double)));
  batch_draws = static_cast<double*>(checked_calloc(ants, sizeof(double)));
  batch_drawn = static_cast<double*>(checked_calloc(ants, sizeof(double)));
  batch_lists = static_cast<const int**>(checked_calloc(ants, sizeof(int*)));
}

void colony::free_memory() {
  // free_ant reads through its pointer, so null is tested here; std::free accepts null by itself.
  if (best_so_far_ant != nullptr) free_ant(best_so_far_ant);
  std::free(best_so_far_ant);
  if (restart_best_ant != nullptr) free_ant(restart_best_ant);
  std::free(restart_best_ant);
  best_so_far_ant = restart_best_ant = nullptr;
  // The tours and flags inside each ant go before the array that holds their pointers.
  if (ant_population != nullptr)
    for (int k = 0; k < par.n_ants; k++) free_ant(&ant_population[k]);
  std::free(ant_population);
  ant_population = nullptr;
  free_2D_matrix(pheromone);
  free_2D_matrix(total);
  pheromone = total = nullptr;
  std::free(nn_total);
  nn_total = nullptr;
  std::free(prob_of_selection);
  prob_of_selection = nullptr;
  std::free(batch_running);
  std::free(batch_sums);
  std::free(batch_draws);
  std::free(batch_drawn);
  std::free(batch_lists);
  batch_running = batch_sums = batch_draws = batch_drawn = nullptr;
  batch_lists = nullptr;
  genius.release();
  std::free(g);
  g = nullptr;
  // Borrowed pointers are only dropped, since the environment owns what they point to.
  env = nullptr;
  distances = nullptr;
  nn_list = nullptr;
  heuristic_power = nullptr;
}

void colony::set_city_table(const Nodral& table) {
  std::free(g);
  g = static_cast<coord*>(checked_calloc(static_cast<std::size_t>(table.slots), sizeof(coord)));
  for (int i = 0; i < table.slots; i++) g[i] = coord{table.g[i].x, table.g[i].y, nullptr};
  genius.reserve(problem_size);
}

// Nothing is copied, so the environment must outlive its use by the colony.
void colony::enter_environment(const environment& e) {
  env = &e;
  distances = e.distances;
  nn_list = e.nn_list;
  heuristic_power = e.heuristic_power;
}

void colony::print_line(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  if (console != nullptr) {
    console->vprint(format, arguments);
  } else {
    std::vprintf(format, arguments);
    std::fflush(stdout);
  }
  va_end(arguments);
}

void colony::ant_empty_memory(ant* a) {
  for (int i = 0; i < problem_size; i++) a->visited[i] = false;
}

// Truncated after every edge: three edges of 2.5 give 2, 4, 6.
int colony::fitness_evaluation(int* tour) {
  int length = 0;
  // Reads tour[problem_size], so the tour must be closed before the call.
  for (int i = 0; i < problem_size; i++)
    length = static_cast<int>(static_cast<double>(length) + distances[tour[i]][tour[i + 1]]);
  return length;
}

// The visited flags are not copied; the closing city is rebuilt from the copied start.
void colony::copy_from_to(ant* from, ant* to) {
  to->tour_length = from->tour_length;
  for (int i = 0; i < problem_size; i++) to->tour[i] = from->tour[i];
  to->tour[problem_size] = to->tour[0];
}
