/*
 * Plays one trial of an ant colony cell by cell over nested vectors. init_try takes the trail
 * limits from a greedy tour; construct_solutions then builds lists, weights and tours, update_best
 * keeps the shortest, pheromone_update moves the trails and stagnation_test may restart them.
 * enter_environment must come first, since distances are read through env_. The ants' random
 * choices all advance seed, so the order of the draws decides the tours.
 */
#include "tests/reference/colony.h"

#include <climits>
#include <cmath>

#include "colony/colony.h"
#include "driver/random.h"
#include "environment/candidate_lists.h"

namespace reference {

// A depth of 20 on 12 cities is cut to 12; each list then ends with the row's own city, which
// construction passes over as already visited.
plain_colony::plain_colony(const run_parameters& parameters, int n, const Nodral& table)
    : par(parameters), problem_size(n), depth(parameters.depth < n ? parameters.depth : n) {
  const auto a_tour = [n] {
    plain_ant a;
    a.tour.assign(static_cast<std::size_t>(n) + 1, 0);
    a.visited.assign(static_cast<std::size_t>(n), false);
    return a;
  };
  ant_population.assign(static_cast<std::size_t>(par.n_ants), a_tour());
  best_so_far_ant = a_tour();
  restart_best_ant = a_tour();
  prob_of_selection.assign(static_cast<std::size_t>(depth) + 1, 0.0);
  const std::vector<double> row(static_cast<std::size_t>(n), 0.0);
  pheromone.assign(static_cast<std::size_t>(n), row);
  heuristic.assign(static_cast<std::size_t>(n), row);
  total.assign(static_cast<std::size_t>(n), row);
  nn_list.assign(static_cast<std::size_t>(n), std::vector<int>(static_cast<std::size_t>(depth)));
  // Takes the coordinates only and leaves the pointer null, so the local search links its ring
  // through this copy and not through the caller's table.
  for (int i = 0; i < table.slots; i++) g_.push_back(coord{table.g[i].x, table.g[i].y, nullptr});
  genius_.reserve(n);
}

// The sum is cut to a whole number after every leg, not once at the end: legs of 2.6 and 2.6 give
// 2, then 4, where a plain sum would give 5. The tour must already be closed.
int plain_colony::fitness_evaluation(const std::vector<int>& tour) const {
  int length = 0;
  for (int i = 0; i < problem_size; i++)
    length = static_cast<int>(static_cast<double>(length) + distance(tour[i], tour[i + 1]));
  return length;
}

void plain_colony::copy_from_to(const plain_ant& from, plain_ant& to) const {
  to.tour_length = from.tour_length;
  for (int i = 0; i < problem_size; i++) to.tour[i] = from.tour[i];
  to.tour[problem_size] = to.tour[0];
}

void plain_colony::ant_empty_memory(plain_ant& a) const {
  for (int i = 0; i < problem_size; i++) a.visited[i] = false;
}

void plain_colony::move_to(plain_ant& a, int phase, int city) const {
  a.tour[phase] = city;
  a.visited[city] = true;
}

// Spends one draw. With 24 cities a draw of 0.5 gives city 12; the draw must stay below 1 for the
// index to be in range.
void plain_colony::place_ant(plain_ant& a, int phase) {
  const double r = alg_random_number(&seed);
  move_to(a, phase, static_cast<int>(problem_size * r));
}

// A weight that is not a number passes no test: where no city passes, the
// first unvisited one keeps the tour whole (as the program does).
void plain_colony::choose_best_next(plain_ant& a, int phase) const {
  const int current = a.tour[phase - 1];
  int next_city = problem_size;
  // Starting below zero lets a weight of 0 still win, and the strict comparison leaves ties with
  // the lowest city number.
  double value_best = -1.0;
  for (int city = 0; city < problem_size; city++)
    if (!a.visited[city] && total[current][city] > value_best) {
      next_city = city;
      value_best = total[current][city];
    }
  if (next_city == problem_size) {
    next_city = 0;
    while (a.visited[next_city]) next_city++;
  }
  move_to(a, phase, next_city);
}

void plain_colony::neighbour_choose_best_next(plain_ant& a, int phase) const {
  const int current = a.tour[phase - 1];
  int next_city = problem_size;
  double value_best = -1.0;
  for (int k = 0; k < depth; k++) {
    const int city = nn_list[current][k];
    if (!a.visited[city] && total[current][city] > value_best) {
      next_city = city;
      value_best = total[current][city];
    }
  }
  // No candidate was open, so the search widens to every city. At least one must be unvisited.
  if (next_city == problem_size)
    choose_best_next(a, phase);
  else
    move_to(a, phase, next_city);
}

void plain_colony::neighbour_choose_and_move_to_next(plain_ant& a, int phase) {
  // With q_0 at zero the second test is not evaluated and no draw is spent, which keeps the random
  // stream in step.
  if (par.q_0 > 0.0 && alg_random_number(&seed) < par.q_0) {
    neighbour_choose_best_next(a, phase);
    return;
  }
  const int current = a.tour[phase - 1];
  double sum = 0.0;
  for (int k = 0; k < depth; k++) {
    const int city = nn_list[current][k];
    prob_of_selection[k] = a.visited[city] ? 0.0 : total[current][city];
    sum = prob_of_selection[k] + sum;
  }
  // Every candidate is visited or weighs nothing; the greedy scan takes over before the wheel
  // spends its draw.
  if (sum <= 0.0) {
    choose_best_next(a, phase);
    return;
  }
  // Weights 1, 0, 3 sum to 4. A draw of 0.5 gives target 2; the partial sums run 1, 1, 4 and the
  // wheel stops at k = 2. A visited candidate adds 0, so it cannot be where the sum first passes
  // the target.
  const double target = alg_random_number(&seed) * sum;
  int k = 0;
  double partial = prob_of_selection[0];
  while (target >= partial) {
    k++;
    // Ends the walk at the list's end: with an infinite weight and a draw above zero the target is
    // infinite too, and no partial sum passes it.
    if (k == depth) {
      neighbour_choose_best_next(a, phase);
      return;
    }
    partial = prob_of_selection[k] + partial;
  }
  if (a.visited[nn_list[current][k]]) {  // weights that are not numbers, as the program does
    neighbour_choose_best_next(a, phase);
    return;
  }
  move_to(a, phase, nn_list[current][k]);
}

void plain_colony::construct_solutions() {
  const int n = problem_size;
  std::vector<int> keys(static_cast<std::size_t>(n)), cities(static_cast<std::size_t>(n));
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++) {
      // Keys are whole numbers, so distances 7.2 and 7.9 tie and their order is left to the sort.
      keys[j] = static_cast<int>(distance(i, j));
      cities[j] = j;
    }
    keys[i] = INT_MAX;
    candidate_lists::sort(keys.data(), cities.data(), 0, n - 1);
    for (int k = 0; k < depth; k++) nn_list[i][k] = cities[k];
  }
  // The small term keeps the quotient finite for two cities at distance 0.
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) heuristic[i][j] = 1.0 / (1e-24 + distance(i, j));
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) total[i][j] = std::pow(pheromone[i][j], par.alpha) * std::pow(heuristic[i][j], par.beta);
  for (plain_ant& a : ant_population) ant_empty_memory(a);
  for (plain_ant& a : ant_population) place_ant(a, 0);
  // All ants take a step before any takes the next, so the draws interleave by step and then by
  // ant; swapping the loops would change every tour.
  for (int step = 1; step < n; step++)
    for (plain_ant& a : ant_population) neighbour_choose_and_move_to_next(a, step);
  for (plain_ant& a : ant_population) {
    a.tour[n] = a.tour[0];
    a.tour_length = fitness_evaluation(a.tour);
  }
}

void plain_colony::choose_closest_next(plain_ant& a, int phase) const {
  const int current = a.tour[phase - 1];
  int next_city = problem_size;
  int distance_best = INT_MAX;
  // The best is kept truncated but compared with full distances: after a city at 7.9 the bar is 7,
  // so a later one at 7.2 does not replace it. Some unvisited city must lie below INT_MAX, or no
  // valid index is chosen.
  for (int city = 0; city < problem_size; city++)
    if (!a.visited[city] && static_cast<double>(distance_best) > distance(current, city)) {
      next_city = city;
      distance_best = static_cast<int>(distance(current, city));
    }
  move_to(a, phase, next_city);
}

// Borrows ant 0 and spends one draw on its start, so it shifts the stream for the construction
// that follows.
int plain_colony::nn_tour() {
  plain_ant& a = ant_population[0];
  ant_empty_memory(a);
  place_ant(a, 0);
  for (int step = 1; step < problem_size; step++) choose_closest_next(a, step);
  a.tour[problem_size] = a.tour[0];
  a.tour_length = fitness_evaluation(a.tour);
  ant_empty_memory(a);
  return a.tour_length;
}

void plain_colony::init_pheromone_trails(double value) {
  for (int i = 0; i < problem_size; i++)
    for (int j = 0; j <= i; j++) pheromone[i][j] = pheromone[j][i] = value;
}

// A length of 1000 with rho 0.1 gives a maximum of 0.01; on 50 cities the minimum is that over
// 100, or 0.0001.
void plain_colony::set_trail_limits(int length) {
  trail_max = 1.0 / (static_cast<double>(length) * par.rho);
  trail_min = trail_max / (2.0 * problem_size);
}

// The limits must be set before the trails, which start at the maximum. seed, current_iteration
// and u_gb are left as the caller set them.
void plain_colony::init_try() {
  set_trail_limits(nn_tour());
  init_pheromone_trails(trail_max);
  best_so_far_ant.tour_length = empty_tour_length;
  restart_iteration = 1;
  lambda = 0.05;
}

int plain_colony::find_best() const {
  int best = 0;
  for (int k = 1; k < par.n_ants; k++)
    if (ant_population[k].tour_length < ant_population[best].tour_length) best = k;
  return best;
}

void plain_colony::geni(plain_ant& a) {
  ant view{a.tour.data(), nullptr, a.tour_length};
  ::geni(&view, problem_size, genius_, g_.data(), env_->d, pri_);
}

void plain_colony::update_best() {
  plain_ant& iteration_best = ant_population[find_best()];
  // The local search is spent only on an iteration best that already beats the best so far.
  if (iteration_best.tour_length < best_so_far_ant.tour_length) {
    if (par.ls_flag) geni(iteration_best);
    iteration_best.tour_length = fitness_evaluation(iteration_best.tour);
    copy_from_to(iteration_best, best_so_far_ant);
    copy_from_to(iteration_best, restart_best_ant);
    restart_found_best = current_iteration;
    set_trail_limits(best_so_far_ant.tour_length);
  }
  // After the branch above both lengths are equal and this fails, so the line is printed only for
  // a tour that improves on the restart best alone.
  if (iteration_best.tour_length < restart_best_ant.tour_length) {
    copy_from_to(iteration_best, restart_best_ant);
    restart_found_best = current_iteration;
    printed += "restart best: " + std::to_string(restart_best_ant.tour_length) +
               " restart_found_best: " + std::to_string(restart_found_best) + "\n";
  }
}

void plain_colony::pheromone_update() {
  for (int i = 0; i < problem_size; i++)
    for (int j = 0; j < problem_size; j++) pheromone[i][j] = (1.0 - par.rho) * pheromone[i][j];

  // With u_gb at 25, iteration 50 deposits the restart best and iteration 51 the iteration best.
  // The best so far steps in only when u_gb is 1 and the restart best is over 50 iterations old.
  const plain_ant* depositor = &restart_best_ant;
  if (current_iteration % u_gb != 0)
    depositor = &ant_population[find_best()];
  else if (u_gb == 1 && current_iteration - restart_found_best > 50)
    depositor = &best_so_far_ant;
  const double amount = 1.0 / static_cast<double>(depositor->tour_length);
  for (int i = 0; i < problem_size; i++) {
    const int j = depositor->tour[i];
    const int h = depositor->tour[i + 1];
    pheromone[j][h] = pheromone[j][h] + amount;
    pheromone[h][j] = pheromone[j][h];
  }
  if (par.ls_flag) {
    // Chosen after the deposit, so the new interval counts from the next iteration: 24 iterations
    // after a restart it is 25, at 30 it is 5.
    const int d = current_iteration - restart_iteration;
    u_gb = d < 25 ? 25 : d < 75 ? 5 : d < 125 ? 3 : d < 250 ? 2 : 1;
  }

  for (int i = 0; i < problem_size; i++)
    for (int j = 0; j < problem_size; j++) {
      if (trail_min > pheromone[i][j])
        pheromone[i][j] = trail_min;
      else if (pheromone[i][j] > trail_max)
        pheromone[i][j] = trail_max;
    }
}

double plain_colony::node_branching(double l) const {
  std::vector<double> num_branches(static_cast<std::size_t>(problem_size), 0.0);
  for (int m = 0; m < problem_size; m++) {
    double min = pheromone[m][nn_list[m][1]];
    double max = min;
    for (int k = 1; k < depth; k++) {
      const double v = pheromone[m][nn_list[m][k]];
      if (v > max) max = v;
      if (min > v) min = v;
    }
    // Trails 1, 1, 3 with l at 0.05 give a cutoff of 1.1 and one branch. Equal trails give none,
    // as nothing exceeds the cutoff.
    const double cutoff = (max - min) * l + min;
    for (int k = 0; k < depth; k++)
      if (pheromone[m][nn_list[m][k]] > cutoff) num_branches[m] += 1.0;
  }
  double sum = 0.0;
  for (int m = 0; m < problem_size; m++) sum += num_branches[m];
  // Three branches in every row give 1.5, since the divisor is twice the number of cities.
  return sum / static_cast<double>(problem_size * 2);
}

void plain_colony::stagnation_test() {
  branching_factor = node_branching(lambda);
  if (branching_factor < par.branch_fac && current_iteration - restart_found_best > 250) {
    printed += "INIT TRAILS!!!\n";
    // Only the restart best is forgotten; the best so far survives. Moving restart_iteration also
    // sends the deposit schedule back to its first interval.
    restart_best_ant.tour_length = empty_tour_length;
    init_pheromone_trails(trail_max);
    restart_iteration = current_iteration;
  }
}

// Trails and limits carry over; only the length to beat is dropped, so the next update_best can
// accept a longer tour.
void plain_colony::apply_to_algorithm() { best_so_far_ant.tour_length = empty_tour_length; }

}  // namespace reference
