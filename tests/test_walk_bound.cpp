// The bound that lets the scans skip cost walks: any two walks on a ring,
// from any start value, end within the margin that the ring's totals give;
// rings too large for the argument, or with costs that are not finite,
// get no bound.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "genius/candidates.h"
#include "tests/local_tables.h"

namespace {

struct Costs {
  const char* name;
  bool symmetric;
  float low, high;  // costs drawn log-uniformly in [low, high]
};

// The ring 1, 2, ..., n and its bound, from the ring's totals as the bound
// takes them.
walk_reach ring_in_order_and_its_bound(LocalTables& s) {
  const int n = s.n;
  s.tv.initialize();
  s.tv.petittourne(0, s.g.data());
  for (int c = 1; c < n; c++) s.tv.ajoute_a_tourne(c, s.g.data());
  double spread = 0.0, weight = 0.0;
  for (int c = 1; c <= n; c++) {
    const int p = c == 1 ? n : c - 1;
    const double a = s.d[p][c], b = s.d[c][p];
    spread += std::fabs(b - a);
    weight += std::fabs(a) + std::fabs(b);
  }
  return reach_of_ring(n, spread, weight);
}

TEST(WalkBound, AnyTwoWalksEndWithinTheMargin) {
  const Costs kinds[] = {{"symmetric", true, 1.0f, 1000.0f},
                         {"asymmetric", false, 1.0f, 1000.0f},
                         {"wide symmetric", true, 1e-3f, 1e6f},
                         {"wide asymmetric", false, 1e-3f, 1e6f}};
  std::mt19937 rng(77);
  for (const Costs& kind : kinds)
    for (int n : {4, 9, 100, 1000}) {
      LocalTables s(n);
      std::uniform_real_distribution<double> exponent(std::log(kind.low), std::log(kind.high));
      for (int i = 1; i <= n; i++)
        for (int j = 1; j <= n; j++)
          if (i != j) s.d[i][j] = (kind.symmetric && j < i) ? s.d[j][i]
                                                             : static_cast<float>(std::exp(exponent(rng)));
      const walk_reach bound = ring_in_order_and_its_bound(s);
      ASSERT_TRUE(bound.bounded);
      std::uniform_int_distribution<int> city(1, n);
      std::uniform_real_distribution<float> start(-2.0f * kind.high, 2.0f * kind.high);
      double widest = 0.0;  // the largest share of the margin a walk used
      for (int trial = 0; trial < 2000; trial++) {
        const float v0 = trial % 5 == 0 ? 0.0f : start(rng);
        const int s1 = city(rng), e1 = city(rng), s2 = city(rng), e2 = city(rng);
        const float v = plain_walked(v0, s1, e1, s2, e2, s.g.data(), s.d);
        const double used = std::fabs(static_cast<double>(v) - v0) / bound.margin(v0);
        widest = std::max(widest, used);
        ASSERT_LE(used, 1.0) << kind.name << " " << n << " trial " << trial;
      }
      // On a symmetric ring a walk drifts by rounding only: the margin is
      // small beside the costs, or the bound would prune nothing.
      if (kind.symmetric) {
        EXPECT_LT(bound.margin(kind.high), 1e-2 * kind.high) << n;
      }
      EXPECT_GT(widest, 0.0) << kind.name << " " << n;
    }
}

TEST(WalkBound, NoBoundWhereTheArgumentFails) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    int m;
    double spread, weight;
    bool bounded;
  } cases[] = {
      {"ordinary ring", 1000, 10.0, 1e6, true},
      {"ring too long for the rounding argument", 5000000, 0.0, 1.0, false},
      {"infinite cost", 10, 0.0, inf, false},
      {"NaN cost", 10, nan, 1.0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(reach_of_ring(c.m, c.spread, c.weight).bounded, c.bounded) << c.name;
}

}  // namespace

namespace {

// The running best with the bound takes exactly the candidates that walking
// every one would take, and ends on the same value, on sequences rich in
// twins of the best (the same start value and walks, as scans meet them)
// and in near ties.
TEST(RunningBest, TakesWhatWalkingEveryCandidateTakes) {
  std::mt19937 rng(41);
  for (int n : {5, 40, 300}) {
    LocalTables s(n);
    std::uniform_real_distribution<double> cost(1.0, 900.0);
    for (int i = 1; i <= n; i++)
      for (int j = 1; j < i; j++) s.d[i][j] = s.d[j][i] = static_cast<float>(cost(rng));
    const walk_reach bound = ring_in_order_and_its_bound(s);
    ASSERT_TRUE(bound.bounded);
    std::uniform_int_distribution<int> city(1, n);
    std::uniform_int_distribution<int> level(-40, 40);
    std::uniform_int_distribution<int> choice(0, 9);
    struct candidate {
      float start;
      int s1, e1, s2, e2;
    };
    s.tv.begin_tracking(s.g.data(), s.d);  // the walks read the tracked ring's costs
    for (int scan = 0; scan < 300; scan++) {
      candidate_search<direction::with_links> bounded(bound, s.g.data());
      candidate_search<direction::with_links> walking(walk_reach{}, s.g.data());
      std::vector<candidate> seen;
      candidate taken{};
      for (int k = 0; k < 60; k++) {
        candidate c;
        const int pick = choice(rng);
        if (pick < 3 && k > 0) {
          c = taken;  // a twin of the best
        } else if (pick < 4 && k > 0) {
          c = taken;  // the best's start value with other walks
          (choice(rng) < 5 ? c.e1 : c.s2) = city(rng);
        } else if (pick < 5 && !seen.empty()) {
          c = seen[std::uniform_int_distribution<int>(0, static_cast<int>(seen.size()) - 1)(rng)];
        } else {
          // Few distinct start values, a hair apart: ties and near ties.
          const float base = 10.0f * static_cast<float>(level(rng));
          c = {choice(rng) < 5 ? base : std::nextafter(base, 1e9f), city(rng), city(rng), city(rng), city(rng)};
        }
        seen.push_back(c);
        const bool by_bound = bounded.improves(c.start, {{c.s1, c.e1}, {c.s2, c.e2}});
        const bool by_walk = walking.improves(c.start, {{c.s1, c.e1}, {c.s2, c.e2}});
        ASSERT_EQ(by_bound, by_walk) << n << " cities, scan " << scan << ", candidate " << k;
        if (by_walk) taken = c;
      }
      const float a = bounded.settle(), b = walking.settle();
      ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << n << " cities, scan " << scan;
    }
    s.tv.end_tracking();
  }
}

}  // namespace
