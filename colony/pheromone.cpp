#include "colony/colony.h"

void colony::init_pheromone_trails(double value) {
  for (int i = 0; i < problem_size; i++)
    for (int j = 0; j <= i; j++) {
      pheromone[i][j] = value;
      pheromone[j][i] = value;
    }
}

void colony::evaporation() {
  const double keep = 1.0 - par.rho;
  for (int i = 0; i < problem_size; i++) {
    double* row = pheromone[i];
    for (int j = 0; j < problem_size; j++) row[j] = keep * row[j];
  }
}

void colony::global_pheromone_deposit(ant* a) {
  const double amount = 1.0 / static_cast<double>(a->tour_length);
  for (int i = 0; i < problem_size; i++) {
    const int j = a->tour[i];
    const int h = a->tour[i + 1];
    pheromone[j][h] = pheromone[j][h] + amount;
    pheromone[h][j] = pheromone[j][h];
  }
}

namespace {

// A trail held within [low, high]: a select of the value itself or a limit,
// so that the loops over the matrix run on vectors without data-dependent
// branches; a NaN stays as it is.
inline double within_limits(double value, double low, double high) {
  return low > value ? low : (value > high ? high : value);
}

}  // namespace

void colony::check_pheromone_trail_limits() {
  const double low = trail_min;
  const double high = trail_max;
  for (int i = 0; i < problem_size; i++) {
    double* row = pheromone[i];
    for (int j = 0; j < problem_size; j++) row[j] = within_limits(row[j], low, high);
  }
}

// The lowest index wins among equally short ants.
int colony::find_best() {
  int best = 0;
  for (int k = 1; k < par.n_ants; k++)
    if (ant_population[k].tour_length < ant_population[best].tour_length) best = k;
  return best;
}

ant* colony::depositor_for(int period) {
  if (current_iteration % period != 0) return &ant_population[find_best()];
  if (period == 1 && current_iteration - restart_found_best > 50) return best_so_far_ant;
  return restart_best_ant;
}

namespace {

// Whether two ants deposit the same: the same length and the same tour.
bool same_deposit(const ant* a, const ant* b, int cities) {
  if (a->tour_length != b->tour_length) return false;
  for (int i = 0; i <= cities; i++)
    if (a->tour[i] != b->tour[i]) return false;
  return true;
}

}  // namespace

// With the local search on, the first update of a trial is the only one
// that reads the u_gb the trial before left (every update rewrites it). At
// iteration 1, 1 % u_gb is 0 for u_gb = 1 and 1 for any larger value, so
// what the carry decides is one of two depositors; when both deposit the
// same, the carry changes nothing. With it off, every update reads it.
void colony::note_carry() {
  carry_read = true;
  carry_matters = !par.ls_flag || !same_deposit(depositor_for(1), depositor_for(2), problem_size);
}

int colony::carry_known_in_advance(const run_parameters& par) { return par.ls_flag ? 0 : first_u_gb; }

bool colony::carry_fits(const run_parameters& par, int assumed, int right, bool mattered) {
  if (par.ls_flag) return (assumed == 1) == (right == 1) || !mattered;
  const int last = par.max_iterations;
  return assumed == right || (assumed > last && right > last);
}

void colony::mmas_pheromone_update() {
  if (!carry_read) note_carry();
  global_pheromone_deposit(depositor_for(u_gb));
  set_deposit_period();
}

void colony::set_deposit_period() {
  // The schedule belongs to the local search: without it u_gb keeps the
  // value the trial was carried in with.
  if (!par.ls_flag) return;
  // The remembered ants deposit more often the longer the search has run
  // since the last restart.
  const int since_restart = current_iteration - restart_iteration;
  if (since_restart < 25)
    u_gb = 25;
  else if (since_restart < 75)
    u_gb = 5;
  else if (since_restart < 125)
    u_gb = 3;
  else if (since_restart < 250)
    u_gb = 2;
  else
    u_gb = 1;
}

// evaporation, mmas_pheromone_update and check_pheromone_trail_limits, in
// this order, with one pass over the matrix instead of two (below).
void colony::pheromone_update() {
  if (!carry_read) note_carry();
  pheromone_update_in_one_pass(depositor_for(u_gb));
  set_deposit_period();
}

// Evaporation, the deposit and the clamping of pheromone_update with one
// pass over the matrix instead of two. The pass gives every cell the value
// the plain update leaves on a cell the deposit does not touch: the
// evaporated trail, clamped. The deposit reads the cell [j][h] of each
// tour edge j -> h and writes it and [h][j]; on a tour of three cities or
// more (a run has at least min_cities) no edge is walked both ways, so
// [h][j] is only written, and each cell once. So each [j][h] is set back
// to its evaporated trail (the same multiplication of the value saved
// before the pass), the deposit is made as on the evaporated matrix, and
// its cells are clamped once each, as in the plain update.
void colony::pheromone_update_in_one_pass(ant* depositor) {
  const int* const tour = depositor->tour;
  deposit_cells_.resize(static_cast<std::size_t>(problem_size));
  for (int i = 0; i < problem_size; i++) deposit_cells_[i] = pheromone[tour[i]][tour[i + 1]];
  const double keep = 1.0 - par.rho;
  const double low = trail_min;
  const double high = trail_max;
  for (int i = 0; i < problem_size; i++) {
    double* row = pheromone[i];
    for (int j = 0; j < problem_size; j++) row[j] = within_limits(keep * row[j], low, high);
  }
  for (int i = 0; i < problem_size; i++) pheromone[tour[i]][tour[i + 1]] = keep * deposit_cells_[i];
  global_pheromone_deposit(depositor);
  for (int i = 0; i < problem_size; i++)
    for (double* cell : {&pheromone[tour[i]][tour[i + 1]], &pheromone[tour[i + 1]][tour[i]]})
      *cell = within_limits(*cell, low, high);
}
