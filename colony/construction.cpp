#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "colony/colony.h"
#include "colony/fallback_scan.h"
#include "driver/random.h"

namespace {

void move_to(ant* a, int phase, int city) {
  a->tour[phase] = city;
  a->visited[city] = true;
}

}  // namespace

// pow(p, 1.0) is p exactly, so with alpha = 1 the pheromone is used as it is;
// the heuristic power is the environment's pow(heuristic, beta).
void colony::compute_total_info() {
  const double alpha = par.alpha;
  bool monotone = true;
  for (int i = 0; i < problem_size; i++) {
    const double* trail = pheromone[i];
    const double* power = heuristic_power[i];
    double* row = total[i];
    if (alpha == 1.0)
      for (int j = 0; j < problem_size; j++) row[j] = trail[j] * power[j];
    else
      for (int j = 0; j < problem_size; j++) row[j] = std::pow(trail[j], alpha) * power[j];
    double* candidates = nn_total + static_cast<std::size_t>(i) * nn_depth;
    for (int k = 0; k < nn_depth; k++) {
      candidates[k] = row[nn_list[i][k]];
      monotone = monotone && candidates[k] >= 0.0;
    }
  }
  candidate_weights_monotone = monotone;
}

void colony::place_ant(ant* a, int step) {
  const double r = alg_random_number(&seed);
  move_to(a, step, static_cast<int>(problem_size * r));
}

// The wide scan (fallback_scan.h) takes the same city as the plain one; it
// reads the whole row, so it is used only while at least
// wide_fallback_from cities are unvisited.
void colony::choose_best_next(ant* a, int phase) {
  const bool* visited = a->visited;
  const double* weights = total[a->tour[phase - 1]];
  int next_city = problem_size;
#ifdef QUORLAN_WIDE_FALLBACK_SCAN
  if (options.wide_fallback_scan && problem_size - phase >= wide_fallback_from && fallback_scan::wide_form_available())
    next_city = fallback_scan::best_unvisited_wide(visited, weights, problem_size);
  else
#endif
    next_city = fallback_scan::best_unvisited(visited, weights, problem_size);
  // Only weights that are not numbers, or below -1 (a negative evaporation
  // rate), leave no choice; the first unvisited city keeps the tour whole.
  if (next_city == problem_size) {
    next_city = 0;
    while (next_city + 1 < problem_size && visited[next_city]) next_city++;
  }
  move_to(a, phase, next_city);
}

void colony::neighbour_choose_best_next(ant* a, int phase) {
  const int current = a->tour[phase - 1];
  const int* candidates = nn_list[current];
  int next_city = problem_size;
  double value_best = -1.0;
  for (int k = 0; k < nn_depth; k++) {
    const int city = candidates[k];
    if (!a->visited[city] && total[current][city] > value_best) {
      next_city = city;
      value_best = total[current][city];
    }
  }
  if (next_city == problem_size)
    choose_best_next(a, phase);
  else
    move_to(a, phase, next_city);
}

namespace {

// The weight itself, or +0.0 for a visited candidate, chosen by bit mask so
// that no branch is mispredicted (a multiplication would turn an infinite
// weight into a NaN).
inline double unvisited_weight(double weight, bool visited) {
  std::uint64_t bits;
  std::memcpy(&bits, &weight, sizeof bits);
  bits &= static_cast<std::uint64_t>(visited) - 1;
  std::memcpy(&weight, &bits, sizeof bits);
  return weight;
}

}  // namespace

// The hot steps below are inline (they are used here only): each has one
// caller in the construction loop.

// The running sums of the candidates' weights from the current city, a
// visited candidate weighing 0.0; returns the total. Adding +0.0 leaves a
// running sum unchanged, so entry k is exactly the partial sum that a second
// scan over the weights would rebuild.
inline double colony::roulette_sums(const ant* a, int phase, double* running) {
  const int current = a->tour[phase - 1];
  const int* candidates = nn_list[current];
  const double* weights = total[current];
  const int depth = nn_depth;
  double sum = 0.0;
  for (int k = 0; k < depth; k++) {
    sum = unvisited_weight(weights[candidates[k]], a->visited[candidates[k]]) + sum;
    running[k] = sum;
  }
  return sum;
}

// The same sums for two ants at once: two independent chains of additions,
// each still in candidate order.
inline void colony::roulette_sums_2(const ant* first, const ant* second, int phase,
                                    double* running_first, double* running_second,
                                    double& sum_first, double& sum_second) {
  const int depth = nn_depth;
  const int current_first = first->tour[phase - 1];
  const int current_second = second->tour[phase - 1];
  const int* candidates_first = nn_list[current_first];
  const int* candidates_second = nn_list[current_second];
  const double* weights_first = nn_total + static_cast<std::size_t>(current_first) * depth;
  const double* weights_second = nn_total + static_cast<std::size_t>(current_second) * depth;
  const bool* visited_first = first->visited;
  const bool* visited_second = second->visited;
  double a = 0.0;
  double b = 0.0;
  for (int k = 0; k < depth; k++) {
    a = unvisited_weight(weights_first[k], visited_first[candidates_first[k]]) + a;
    b = unvisited_weight(weights_second[k], visited_second[candidates_second[k]]) + b;
    running_first[k] = a;
    running_second[k] = b;
  }
  sum_first = a;
  sum_second = b;
}

namespace {

// How many running sums are at or below the target (compares only: no
// arithmetic that could round differently).
int count_at_most(const double* running, int n, double target) {
  int count = 0;
  int c = 0;
#ifdef __SSE2__
  const __m128d limit = _mm_set1_pd(target);
  __m128i below = _mm_setzero_si128();
  for (; c + 2 <= n; c += 2)
    below = _mm_sub_epi64(below, _mm_castpd_si128(_mm_cmple_pd(_mm_loadu_pd(running + c), limit)));
  long long lanes[2];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), below);
  count = static_cast<int>(lanes[0] + lanes[1]);
#endif
  for (; c < n; c++) count += running[c] <= target;
  return count;
}

// The roulette-wheel move from the running sums and the move's draw r: the
// first candidate whose running sum exceeds the target r * sum; with every
// candidate visited (no draw was taken), the best city over all cities.
}  // namespace

inline void colony::roulette_move(ant* a, int phase, const double* running, double sum, double r) {
  if (sum <= 0.0) {
    choose_best_next(a, phase);
    return;
  }
  const double target = r * sum;
  int k = 0;
  while (target >= running[k]) {
    if (++k == nn_depth) {
      neighbour_choose_best_next(a, phase);
      return;
    }
  }
  const int city = nn_list[a->tour[phase - 1]][k];
  if (a->visited[city]) {  // only weights that are not numbers get here
    neighbour_choose_best_next(a, phase);
    return;
  }
  move_to(a, phase, city);
}

// The same move when every candidate weight is >= 0 (no NaN), from the
// candidate list the sums were formed over. Running sums of such weights
// never decrease, so the first one above the target comes after exactly
// those at or below it: counting them finds the same candidate without a
// hard-to-predict loop exit.
inline void colony::monotone_roulette_move(ant* a, int phase, const double* running,
                                    const int* candidates, double sum, double r) {
  if (sum <= 0.0) {
    choose_best_next(a, phase);
    return;
  }
  const int k = count_at_most(running, nn_depth, r * sum);
  if (k == nn_depth) {  // infinite weights pass every candidate
    neighbour_choose_best_next(a, phase);
    return;
  }
  move_to(a, phase, candidates[k]);
}

namespace {

// A move draws a number exactly when some candidate is unvisited.
inline bool move_draws(double sum) { return !(sum <= 0.0); }

}  // namespace

// One construction step of every ant. A move depends only on its own ant,
// apart from the colony stream; so all sums are formed first, then the draws
// are taken in ant order, for the ants whose move draws, and then the moves
// are made. The stream is consumed exactly as ant-by-ant moves consume it.
void colony::step_all_ants(int phase) {
  if (par.q_0 > 0.0) {
    for (int k = 0; k < par.n_ants; k++) neighbour_choose_and_move_to_next(&ant_population[k], phase);
    return;
  }
  int k = 0;
  for (k = 0; k < par.n_ants; k++) batch_lists[k] = nn_list[ant_population[k].tour[phase - 1]];
  for (k = 0; k + 2 <= par.n_ants; k += 2) {
    double* running_first = batch_running + static_cast<std::size_t>(k) * nn_depth;
    roulette_sums_2(&ant_population[k], &ant_population[k + 1], phase, running_first,
                    running_first + nn_depth, batch_sums[k], batch_sums[k + 1]);
  }
  for (; k < par.n_ants; k++)
    batch_sums[k] = roulette_sums(&ant_population[k], phase,
                                  batch_running + static_cast<std::size_t>(k) * nn_depth);
  int drawing = 0;
  for (k = 0; k < par.n_ants; k++) drawing += move_draws(batch_sums[k]);
  alg_random_numbers(&seed, drawing, batch_drawn);
  for (k = 0, drawing = 0; k < par.n_ants; k++)
    if (move_draws(batch_sums[k])) batch_draws[k] = batch_drawn[drawing++];
  for (k = 0; k < par.n_ants; k++) {
    const double* running = batch_running + static_cast<std::size_t>(k) * nn_depth;
    if (candidate_weights_monotone)
      monotone_roulette_move(&ant_population[k], phase, running, batch_lists[k], batch_sums[k],
                             batch_draws[k]);
    else
      roulette_move(&ant_population[k], phase, running, batch_sums[k], batch_draws[k]);
  }
}

// fitness_evaluation of four closed tours at once: four independent chains,
// each truncated after every edge in tour order.
inline void colony::evaluate_four(ant* ants) {
  const int* t0 = ants[0].tour;
  const int* t1 = ants[1].tour;
  const int* t2 = ants[2].tour;
  const int* t3 = ants[3].tour;
  int l0 = 0, l1 = 0, l2 = 0, l3 = 0;
  for (int i = 0; i < problem_size; i++) {
    l0 = static_cast<int>(static_cast<double>(l0) + distances[t0[i]][t0[i + 1]]);
    l1 = static_cast<int>(static_cast<double>(l1) + distances[t1[i]][t1[i + 1]]);
    l2 = static_cast<int>(static_cast<double>(l2) + distances[t2[i]][t2[i + 1]]);
    l3 = static_cast<int>(static_cast<double>(l3) + distances[t3[i]][t3[i + 1]]);
  }
  ants[0].tour_length = l0;
  ants[1].tour_length = l1;
  ants[2].tour_length = l2;
  ants[3].tour_length = l3;
}

void colony::neighbour_choose_and_move_to_next(ant* a, int phase) {
  if (par.q_0 > 0.0 && alg_random_number(&seed) < par.q_0) {
    neighbour_choose_best_next(a, phase);
    return;
  }
  const double sum = roulette_sums(a, phase, prob_of_selection);
  const double r = move_draws(sum) ? alg_random_number(&seed) : 0.0;
  roulette_move(a, phase, prob_of_selection, sum, r);
}

void colony::construct_solutions() {
  compute_total_info();
  for (int k = 0; k < par.n_ants; k++) ant_empty_memory(&ant_population[k]);
  for (int k = 0; k < par.n_ants; k++) place_ant(&ant_population[k], 0);
  // All ants make step s before any ant makes step s + 1: the colony
  // stream is consumed in this order.
  for (int step = 1; step < problem_size; step++) step_all_ants(step);
  for (int k = 0; k < par.n_ants; k++) ant_population[k].tour[problem_size] = ant_population[k].tour[0];
  int k = 0;
  for (; k + 4 <= par.n_ants; k += 4) evaluate_four(&ant_population[k]);
  for (; k < par.n_ants; k++) ant_population[k].tour_length = fitness_evaluation(ant_population[k].tour);
  tours_built += par.n_ants;
}

// The kept distance is truncated: after a city at 10.7 (kept as 10), one at
// 10.3 does not replace it, one at 9.9 does.
void colony::choose_closest_next(ant* a, int phase) {
  const int current = a->tour[phase - 1];
  int next_city = problem_size;
  int distance_best = INT_MAX;
  for (int city = 0; city < problem_size; city++)
    if (!a->visited[city] && static_cast<double>(distance_best) > distances[current][city]) {
      next_city = city;
      distance_best = static_cast<int>(distances[current][city]);
    }
  move_to(a, phase, next_city);
}

int colony::nn_tour() {
  ant* a = &ant_population[0];
  ant_empty_memory(a);
  place_ant(a, 0);
  for (int step = 1; step < problem_size; step++) choose_closest_next(a, step);
  a->tour[problem_size] = a->tour[0];
  a->tour_length = fitness_evaluation(a->tour);
  ant_empty_memory(a);
  return a->tour_length;
}
