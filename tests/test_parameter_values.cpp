// The colony for every value of its parameters: whole trials of the
// program's colony over the program's environment sequence against the
// plain colony over the plain environments (tests/reference/), draw for
// draw; and the carry rule, against what trials run from two carries do.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "colony/colony.h"
#include "driver/quorlan.h"
#include "driver/random.h"
#include "environment/instance.h"
#include "environment/traffic_sequence.h"
#include "genius/nodral.h"
#include "tests/reference/colony.h"
#include "tests/reference/environment.h"

namespace {

// The colony's lines, kept.
class kept_lines final : public console_sink {
 public:
  void vprint(const char* format, va_list arguments) override {
    char line[256];
    std::vsnprintf(line, sizeof line, format, arguments);
    text += line;
  }
  std::string text;
};

// What a trial shows, iteration by iteration.
struct trial_view {
  std::vector<int> best_so_far, iteration_best, seed, u_gb;
  std::string printed;
  std::vector<int> last_best_tour;
  std::vector<double> last_trails;
  bool carry_matters = false;

  bool operator==(const trial_view& o) const {
    return best_so_far == o.best_so_far && iteration_best == o.iteration_best && seed == o.seed &&
           u_gb == o.u_gb && printed == o.printed && last_best_tour == o.last_best_tour &&
           std::memcmp(last_trails.data(), o.last_trails.data(), last_trails.size() * sizeof(double)) == 0 &&
           last_trails.size() == o.last_trails.size();
  }
};

// A trial's loop, as the driver runs it: construction, best update,
// pheromone update, the stagnation test at every 100th iteration and the
// change of environment every period.
template <class Colony, class Enter>
trial_view run_trial_of(Colony& c, const run_parameters& par, int start, int carry, Enter enter,
                        const std::string& (*lines)(Colony&)) {
  trial_view view;
  int index = 0;
  enter(c, index);
  c.seed = start;
  c.u_gb = carry;
  c.current_iteration = 1;
  c.init_try();
  for (; c.current_iteration <= par.max_iterations; c.current_iteration++) {
    c.construct_solutions();
    c.update_best();
    c.pheromone_update();
    view.best_so_far.push_back(c.best_so_far_ant_length());
    view.iteration_best.push_back(c.iteration_best_length());
    view.seed.push_back(c.seed);
    view.u_gb.push_back(c.u_gb);
    if (c.current_iteration % 100 == 0) c.stagnation_test();
    if (c.current_iteration % par.change_speed == 0) {
      enter(c, ++index);
      c.apply_to_algorithm();
    }
  }
  view.printed = lines(c);
  c.last(view);
  return view;
}

// The program's colony, behind the few names the loop uses.
struct program_colony : colony {
  program_colony(const run_parameters& par, int n, const Nodral& table) : colony(par) {
    problem_size = n;
    console = &kept;
    allocate_ants();
    allocate_structures();
    set_city_table(table);
  }
  void init_try() { colony::init_try(1); }
  int best_so_far_ant_length() const { return best_so_far_ant->tour_length; }
  int iteration_best_length() { return ant_population[find_best()].tour_length; }
  void last(trial_view& view) {
    view.last_best_tour.assign(best_so_far_ant->tour, best_so_far_ant->tour + problem_size + 1);
    for (int i = 0; i < problem_size; i++) view.last_trails.insert(view.last_trails.end(), pheromone[i], pheromone[i] + problem_size);
    view.carry_matters = carry_matters;
  }
  kept_lines kept;
};

struct plain_view : reference::plain_colony {
  using reference::plain_colony::plain_colony;
  int best_so_far_ant_length() const { return best_so_far_ant.tour_length; }
  int iteration_best_length() const { return ant_population[find_best()].tour_length; }
  void last(trial_view& view) const {
    view.last_best_tour = best_so_far_ant.tour;
    for (const std::vector<double>& row : pheromone) view.last_trails.insert(view.last_trails.end(), row.begin(), row.end());
  }
};

const std::string& program_lines(program_colony& c) { return c.kept.text; }
const std::string& plain_lines(plain_view& c) { return c.printed; }

class ParameterValues : public ::testing::Test, public run_parameters {
 protected:
  // n random integer cities in a 1000 x 1000 square, two of them on one spot.
  void make_cities(int n, unsigned rng_seed) {
    std::mt19937 rng(rng_seed);
    std::uniform_int_distribution<int> coordinate(0, 1000);
    problem = instance{};
    problem.problem_size = n;
    for (int i = 0; i < n; i++) {
      const double x = coordinate(rng), y = coordinate(rng);
      problem.init_objects.push_back({i, x, y});
    }
    problem.init_objects[n - 1].x = problem.init_objects[0].x;
    problem.init_objects[n - 1].y = problem.init_objects[0].y;
    for (Nodral* table : {&plain_table, &program_table}) {
      table->release();
      for (int i = 0; i < n; i++) table->xyvalues(n, i, problem.init_objects[i].x, problem.init_objects[i].y);
    }
  }

  // One trial of the program's colony over the program's sequence.
  trial_view program_trial(int start, int carry) {
    const int n = problem.problem_size;
    program_colony c(*this, n, program_table);
    environment_sequence sequence(*this, problem, c.list_length(), program_table);
    std::shared_ptr<const environment> held;
    return run_trial_of<program_colony>(
        c, *this, start, carry,
        [&](program_colony& p, int index) {
          std::shared_ptr<const environment> next = sequence.at(index);
          p.enter_environment(*next);
          held = std::move(next);
        },
        program_lines);
  }

  // The same trial of the plain colony over the plain environments.
  trial_view plain_trial(int start, int carry) {
    const int n = problem.problem_size;
    plain_view c(*this, n, plain_table);
    reference::plain_environments environments(*this, problem, c.depth, plain_table);
    return run_trial_of<plain_view>(
        c, *this, start, carry, [&](plain_view& p, int index) { p.enter_environment(environments.at(index)); },
        plain_lines);
  }

  void TearDown() override {
    plain_table.release();
    program_table.release();
  }

  instance problem;
  Nodral plain_table, program_table;
};

struct value_case {
  const char* name;
  int cities, ants;
  double alpha, beta, q_0;
  int depth;
  bool local_search;
  int period, iterations;
  double rho;
};

// Every construction path (moves in pairs and alone, the greedy branch,
// the fall-back scans, also the wide one over many unvisited cities, lists
// that hold every city) and the deposit
// schedule with the local search on and off, over several environments;
// the last case runs long enough between changes for the stagnation
// restart and a period of 1.
TEST_F(ParameterValues, TrialsRunAsThePlainColony) {
  const value_case cases[] = {
      {"design values without the local search", 30, 50, 1.0, 5.0, 0.0, 20, false, 10, 120, 0.02},
      {"alpha 0.5, beta 2, 7 ants", 30, 7, 0.5, 2.0, 0.0, 20, false, 10, 120, 0.1},
      {"alpha 2, beta 0: the trails alone", 25, 9, 2.0, 0.0, 0.0, 20, false, 7, 70, 0.2},
      {"q0 0.3, 13 ants", 30, 13, 1.0, 5.0, 0.3, 20, false, 10, 120, 0.02},
      {"q0 1: every move greedy", 20, 4, 1.0, 5.0, 1.0, 20, false, 5, 40, 0.02},
      {"2 candidates, 1 ant", 30, 1, 1.0, 3.0, 0.0, 2, false, 10, 60, 0.05},
      {"40 candidates on 12 cities: lists hold every city", 12, 6, 1.0, 5.0, 0.1, 40, false, 4, 40, 0.02},
      {"3 candidates on 90 cities: scans over many unvisited cities", 90, 6, 1.0, 2.0, 0.2, 3, false, 10, 30, 0.1},
      {"local search on, q0 0.5, alpha 1.5, 5 candidates, 3 ants", 30, 3, 1.5, 4.0, 0.5, 5, true, 10, 110, 0.05},
      {"local search on, beta 0.25, 11 ants", 24, 11, 1.0, 0.25, 0.0, 8, true, 20, 120, 0.3},
      {"without the local search, periods of 300: restarts", 16, 5, 1.0, 5.0, 0.0, 6, false, 300, 600, 0.5},
      {"with it, periods of 300: the schedule down to 1", 16, 5, 1.0, 5.0, 0.0, 6, true, 300, 600, 0.5},
  };
  change_degree = 0.3;
  for (const value_case& c : cases) {
    SCOPED_TRACE(c.name);
    make_cities(c.cities, static_cast<unsigned>(c.cities * 7 + c.ants));
    set_algorithm_parameters();
    n_ants = c.ants;
    alpha = c.alpha;
    beta = c.beta;
    q_0 = c.q_0;
    depth = c.depth;
    ls_flag = c.local_search;
    change_speed = c.period;
    max_iterations = c.iterations;
    rho = c.rho;
    for (const int carry : {first_u_gb, 2}) {
      const trial_view plain = plain_trial(3, carry);
      const trial_view program = program_trial(3, carry);
      EXPECT_EQ(program.best_so_far, plain.best_so_far) << "carry " << carry;
      EXPECT_EQ(program.iteration_best, plain.iteration_best) << "carry " << carry;
      EXPECT_EQ(program.seed, plain.seed) << "carry " << carry;
      EXPECT_EQ(program.u_gb, plain.u_gb) << "carry " << carry;
      EXPECT_EQ(program.printed, plain.printed) << "carry " << carry;
      EXPECT_TRUE(program == plain) << "carry " << carry << ": the last best tour or trails differ";
      if (!c.local_search) {
        EXPECT_EQ(program.u_gb.back(), carry);
      }
    }
  }
}

// The carry rule says when a trial run from one carried u_gb does what a
// trial run from another does: where it says so, trials run from both are
// the same; where it does not, they may differ, and here they do where the
// two carries choose other depositors from the second iteration on. With
// the local search on, 1 against a larger carry fits where the first
// update found that the two would deposit the same.
TEST_F(ParameterValues, CarryRuleTellsWhenTwoCarriesRunTheSameTrial) {
  enum verdict { differ, fits, as_found, trials_differ };
  struct Case {
    const char* name;
    bool local_search;
    int assumed, right;
    verdict rule;
  } cases[] = {
      {"on: two carries above 1", true, 2, first_u_gb, fits},
      {"on: 25 and 3", true, 25, 3, fits},
      {"on: 1 and 2", true, 1, 2, as_found},
      {"on: 2 and 1", true, 2, 1, as_found},
      {"off: the first trial's carry", false, first_u_gb, first_u_gb, fits},
      {"off: both beyond the last iteration", false, 301, first_u_gb, fits},
      {"off: 300, a multiple within the trial", false, 300, first_u_gb, differ},
      {"off: 2 and 3", false, 2, 3, trials_differ},
      {"off: 2 and a larger carry", false, 2, first_u_gb, trials_differ},
      {"off: 1 and 1", false, 1, 1, fits},
  };
  make_cities(20, 5);
  set_algorithm_parameters();
  n_ants = 10;
  change_degree = 0.3;
  change_speed = 10;
  max_iterations = 300;
  rho = 0.1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ls_flag = c.local_search;
    const trial_view from_assumed = program_trial(4, c.assumed);
    const trial_view from_right = program_trial(4, c.right);
    const bool same = from_assumed.best_so_far == from_right.best_so_far &&
                      from_assumed.iteration_best == from_right.iteration_best &&
                      from_assumed.seed == from_right.seed && from_assumed.printed == from_right.printed &&
                      from_assumed.last_trails == from_right.last_trails;
    const bool said = colony::carry_fits(*this, c.assumed, c.right, from_assumed.carry_matters);
    if (c.rule != as_found) {
      EXPECT_EQ(said, c.rule == fits);
    }
    if (c.rule == trials_differ) {
      EXPECT_FALSE(same);
    }
    if (!c.local_search) {
      EXPECT_TRUE(from_assumed.carry_matters);  // every update reads it
    }
    if (said) {
      EXPECT_TRUE(same);
    }
  }
  // A carry that changed nothing at the first update fits either kind.
  ls_flag = true;
  EXPECT_TRUE(colony::carry_fits(*this, 1, 2, false));
  ls_flag = false;
  EXPECT_FALSE(colony::carry_fits(*this, 2, 3, false));
  // Without the local search every trial is carried in the first trial's u_gb.
  EXPECT_EQ(colony::carry_known_in_advance(*this), first_u_gb);
  ls_flag = true;
  EXPECT_EQ(colony::carry_known_in_advance(*this), 0);
}

}  // namespace
