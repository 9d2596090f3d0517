// Steps of route_copy that are not kept are taken back without relinking
// their insertion: the state they leave, and whole route_copy runs, must be
// those of the form that applies every insertion and undoes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "genius/rounding_cycles.h"
#include "genius/tourvex.h"
#include "tests/local_tables.h"
#include "tests/reference/genius/relinked_steps.h"

namespace {

std::uint32_t bits(float f) {
  std::uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

struct Tables : LocalTables {
  using LocalTables::LocalTables;

  // Euclidean costs on random points, about half of them carrying a
  // fractional traffic factor in [1, 3); asymmetric: drawn per direction.
  void traffic_costs(bool symmetric, std::mt19937& rng) {
    std::uniform_real_distribution<double> coordinate(0.0, 1000.0), unit(0.0, 1.0);
    std::vector<double> x(n + 1), y(n + 1);
    for (int i = 1; i <= n; i++) x[i] = coordinate(rng), y[i] = coordinate(rng);
    for (int i = 1; i <= n; i++)
      for (int j = 1; j <= n; j++) {
        if (i == j) continue;
        if (symmetric && j < i) {
          d[i][j] = d[j][i];
          continue;
        }
        const double factor = unit(rng) < 0.5 ? 1.0 + 2.0 * unit(rng) : 1.0;
        d[i][j] = static_cast<float>(std::floor(std::hypot(x[i] - x[j], y[i] - y[j]) + 0.5) * factor);
      }
  }

  // The ring and neighbour lists of a 1-based tour, numbered, as the bridge
  // builds them. The ring is discarded first, so the pool hands out the
  // same elements in the same order every time.
  void build(const std::vector<int>& tour) {
    LocalTables::build(tour);
    first_element = g[tour[0]].ptrtourne;
  }

  const tourneelem* first_element = nullptr;

  // Everything a step can leave behind: per city its element (by its place
  // in the pool), that element's links, fields and edge costs, the city's
  // rank, neighbours as the scans read them, and flag; the count, the live
  // elements, the last move's results.
  std::vector<std::uint64_t> state() const {
    std::vector<std::uint64_t> s;
    // An element by its place in the pool: after the first one handed out.
    auto address = [this](const tourneelem* e) { return static_cast<std::uint64_t>(e - first_element); };
    for (int c = 1; c <= n; c++) {
      const tourneelem* e = g[c].ptrtourne;
      s.insert(s.end(), {address(e), address(e->prochain), address(e->precedent),
                         static_cast<std::uint64_t>(e->noeud), static_cast<std::uint64_t>(e->rang),
                         bits(e->entering), bits(e->leaving), static_cast<std::uint64_t>(tv.rank(c)),
                         static_cast<std::uint64_t>(tv.place(c).next),
                         static_cast<std::uint64_t>(tv.place(c).prev)});
    }
    for (int c = 0; c < tv.slots; c++) s.push_back(static_cast<std::uint64_t>(tv.t.noeudinterne[c]));
    s.insert(s.end(), {static_cast<std::uint64_t>(tv.t.nbredenoeuds),
                       static_cast<std::uint64_t>(tv.live_elements()), bits(tv.deltain), bits(tv.deltaout),
                       static_cast<std::uint64_t>(tv.last_typeajout),
                       static_cast<std::uint64_t>(tv.last_typeretrait)});
    return s;
  }
};

std::vector<int> random_tour(int n, std::mt19937& rng) {
  std::vector<int> tour(n);
  std::iota(tour.begin(), tour.end(), 1);
  std::shuffle(tour.begin(), tour.end(), rng);
  return tour;
}

// One step at a time on twin tracked rings: each step's city removed and
// reinserted on both, relinked and undone on one, taken back unrelinked on
// the other; both must be left in the same state, down to the pool's
// elements. Every few steps one is kept on both, so the rings change. From
// one city up, where the removal empties the ring.
TEST(UnkeptSteps, TakenBackAsIfTheInsertionHadBeenRelinkedAndUndone) {
  std::mt19937 rng(7177);
  bool insertion_met[5] = {};
  for (const bool symmetric : {true, false})
    for (const int n : {1, 2, 3, 4, 5, 7, 13, 60, 300}) {
      Tables relinked(n), unrelinked(n);
      relinked.traffic_costs(symmetric, rng);
      std::copy(relinked.cells.begin(), relinked.cells.end(), unrelinked.cells.begin());
      const std::vector<int> tour = random_tour(n, rng);
      for (Tables* r : {&relinked, &unrelinked}) {
        r->build(tour);
        r->tv.t.ptr = r->g[1].ptrtourne;
        r->tv.begin_tracking(r->g.data(), r->d);
      }
      std::uniform_int_distribution<int> city(1, n);
      for (int step = 0; step < 150; step++) {
        SCOPED_TRACE(::testing::Message() << (symmetric ? "symmetric " : "asymmetric ") << n
                                          << " cities, step " << step);
        const int x = city(rng);
        const bool keep = step % 5 == 4;
        for (Tables* r : {&relinked, &unrelinked}) {
          r->tv.oterx(x, 3, r->g.data(), r->d);
          const insertion_move m = r->tv.best_insertion(x, 4, r->g.data(), r->d);
          insertion_met[type_number(m.type)] = true;
          if (keep || r == &relinked) {
            r->tv.apply_insertion(m, r->g.data());
          } else {
            r->tv.note(m);
          }
          if (keep)
            r->tv.keep_step();
          else if (r == &relinked)
            r->tv.undo_step();
          else
            r->tv.undo_unrelinked_step(m, r->g.data());
          r->tv.t.ptr = r->g[1].ptrtourne;
        }
        ASSERT_EQ(unrelinked.from_city_1(), relinked.from_city_1());
        ASSERT_EQ(unrelinked.state(), relinked.state());
      }
      for (Tables* r : {&relinked, &unrelinked}) r->tv.end_tracking();
    }
  for (int type = 1; type <= 4; type++) EXPECT_TRUE(insertion_met[type]) << "insertion type " << type;
}

// Whole route_copy calls against the form that relinks the insertion of
// every step (tests/reference/genius): the same tour, steps, skipped
// rounding cycles, last deltas and the same elements from the pool. Random
// tours under fractional traffic, both ways round the same or not, from
// lengths at, above and far above the tour's cost; rings of one to three
// cities, whose removal may empty the ring; and four cities whose rounding
// cycles the skipping passes over, or that a small step bound stops first.
TEST(UnkeptSteps, RouteCopyGivesTheSameRunWithEveryInsertionRelinked) {
  struct Run {
    std::vector<int> tour;
    std::vector<std::uint64_t> state;
    long steps, skipped, bound_hits;
  };
  auto run = [](Tables& r, const std::vector<int>& tour, double length, bool relink_all) {
    r.build(tour);
    const long hits = r.tv.route_copy_bound_hits;
    testing::internal::CaptureStderr();
    if (relink_all)
      route_copy_relinking_every_step(r.tv, r.n, r.g.data(), r.d, length);
    else
      r.tv.route_copy(r.n, r.g.data(), r.d, length);
    testing::internal::GetCapturedStderr();
    return Run{r.from_city_1(), r.state(), r.tv.route_copy_steps_last,
               r.tv.rounding_cycle_steps_skipped_last, r.tv.route_copy_bound_hits - hits};
  };
  auto compare = [&](Tables& r, const std::vector<int>& tour, double length) {
    SCOPED_TRACE(::testing::Message() << r.n << " cities, length " << length);
    const Run fast = run(r, tour, length, false);
    const Run plain = run(r, tour, length, true);
    EXPECT_EQ(fast.tour, plain.tour);
    EXPECT_EQ(fast.state, plain.state);
    EXPECT_EQ(fast.steps, plain.steps);
    EXPECT_EQ(fast.skipped, plain.skipped);
    EXPECT_EQ(fast.bound_hits, plain.bound_hits);
    return fast;
  };

  std::mt19937 rng(2612);
  int kept_runs = 0;
  for (const bool symmetric : {true, false})
    for (const int n : {1, 2, 3, 4, 5, 6, 9, 30, 120, 400})
      for (int trial = 0; trial < (n < 30 ? 4 : 2); trial++) {
        Tables r(n);
        r.traffic_costs(symmetric, rng);
        const std::vector<int> tour = random_tour(n, rng);
        r.build(tour);
        const double cost = std::floor(r.tv.calculcoutt(r.d));
        for (const double length : {cost, cost + 37.0, 1e7}) {
          const Run fast = compare(r, tour, length);
          if (fast.steps > n) kept_runs++;
        }
      }
  EXPECT_GT(kept_runs, 40);  // most runs keep steps, so unkept ones follow kept ones

  // Integer lengths rounded in single precision, two pairs under traffic;
  // the second run's step bound comes before the watch for cycles begins.
  Tables four(4);
  Tables four_bounded(4, tourvex_options{[](int) { return 20L; }});
  const float x[] = {0, 30, 13, 50, 19}, y[] = {0, 38, 92, 61, 11};
  double factor[5][5];
  for (auto& row : factor)
    for (double& f : row) f = 1.0;
  factor[1][3] = factor[3][1] = 2.0363050967884821;
  factor[3][4] = factor[4][3] = 1.1184863942534804;
  for (int i = 1; i <= 4; i++)
    for (int j = 1; j <= 4; j++)
      if (i != j) {
        const float dx = x[i] - x[j], dy = y[i] - y[j];
        const int length = static_cast<int>(0.5f + std::sqrt(dy * dy + dx * dx));
        four.d[i][j] = four_bounded.d[i][j] = static_cast<float>(length * factor[i][j]);
      }
  EXPECT_GT(compare(four, {4, 2, 3, 1}, 220.0).skipped, 1000);
  const Run bounded = compare(four_bounded, {4, 2, 3, 1}, 220.0);
  EXPECT_EQ(bounded.bound_hits, 1);
  EXPECT_EQ(bounded.steps, 20);
}

}  // namespace
