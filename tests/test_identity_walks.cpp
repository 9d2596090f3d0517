// Cost walks that leave their value unchanged: the whole-number summary of
// a ring's edges and the zero margin it gives, checked by walking; the walk
// that takes the identity steps first against the plain recurrence; and
// moves and route_copy against their plain twins (tests/reference/genius).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "genius/candidates.h"
#include "tests/local_tables.h"

namespace {

std::uint32_t bits(float f) {
  std::uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// How a ring's costs are drawn.
struct Costs {
  const char* name;
  bool whole;          // rounded to whole numbers
  bool symmetric;      // d[i][j] == d[j][i]
  double low, high;    // drawn uniformly in [low, high]
  double zero_share;   // share of costs set to 0
  double odd_share;    // share of whole costs given a fractional part
};

// With a fractional share, the tour's own edges are made whole again, so
// that its ring is summarised until a move links a fractional edge.
void whole_tour(LocalTables& s, const Costs& kind, const std::vector<int>& tour) {
  if (kind.odd_share == 0.0) return;
  for (std::size_t k = 0; k < tour.size(); k++) {
    const int a = tour[k], b = tour[(k + 1) % tour.size()];
    s.d[a][b] = s.d[b][a] = std::round(s.d[a][b]);
  }
}

const Costs kinds[] = {
    {"whole symmetric", true, true, 1.0, 5000.0, 0.0, 0.0},
    {"whole symmetric with zeros", true, true, 0.0, 50.0, 0.2, 0.0},
    // Costs near 2^23: sums of three reach past 2^24, where floats are no
    // longer every whole number, so walks there may round.
    {"whole symmetric near 2^23", true, true, 4194304.0, 8388608.0, 0.0, 0.0},
    // A ring of whole costs that the moves may link to a fractional one.
    {"whole symmetric, a few fractional", true, true, 100000.0, 1000000.0, 0.0, 0.3},
    {"whole asymmetric", true, false, 1.0, 5000.0, 0.0, 0.0},
    {"fractional symmetric", false, true, 1.0, 5000.0, 0.0, 0.0},
    {"fractional asymmetric", false, false, 1.0, 5000.0, 0.0, 0.0},
};

void fill(LocalTables& s, const Costs& kind, std::mt19937& rng) {
  std::uniform_real_distribution<double> cost(kind.low, kind.high);
  std::uniform_real_distribution<double> share(0.0, 1.0);
  for (int i = 1; i <= s.n; i++)
    for (int j = 1; j <= s.n; j++) {
      if (i == j) continue;
      if (kind.symmetric && j < i) {
        s.d[i][j] = s.d[j][i];
        continue;
      }
      const double c = share(rng) < kind.zero_share ? 0.0 : cost(rng);
      const double odd = share(rng) < kind.odd_share ? 0.1 : 0.0;
      s.d[i][j] = static_cast<float>(kind.whole ? std::round(c) + odd : c);
    }
}

// The ring 1, 2, ..., n, numbered.
void ring_in_order(LocalTables& s) {
  s.tv.initialize();
  s.tv.petittourne(0, s.g.data());
  for (int c = 1; c < s.n; c++) s.tv.ajoute_a_tourne(c, s.g.data());
  s.tv.numerote_tourne();
}


// Start values: whole ones around the summary's bound, negative ones, both
// zeros, fractions, and values that are not finite.
std::vector<float> starts(double below, std::mt19937& rng) {
  std::vector<float> out = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, -0.5f, 1.5f, inf, -inf, nan};
  for (double near : {below, 0x1p24, 0x1p23}) {
    for (int k = -3; k <= 3; k++) {
      out.push_back(static_cast<float>(near + k));
      out.push_back(static_cast<float>(-(near + k)));
    }
  }
  std::uniform_real_distribution<double> wide(-2.0 * below - 10.0, 2.0 * below + 10.0);
  for (int i = 0; i < 300; i++) {
    const double v = wide(rng);
    out.push_back(static_cast<float>(i % 2 == 0 ? std::round(v) : v));
  }
  return out;
}

TEST(IdentityWalks, SummaryTakesOnlySymmetricWholeCostsBelow2To24) {
  const struct Case {
    const char* name;
    float a, b;
    bool kept;
  } cases[] = {
      {"whole", 17.0f, 17.0f, true},
      {"zero", 0.0f, 0.0f, true},
      {"minus zero", -0.0f, -0.0f, true},
      {"negative whole", -40.0f, -40.0f, true},
      {"largest whole taken", 16777215.0f, 16777215.0f, true},
      {"2^24", 16777216.0f, 16777216.0f, false},
      {"zeros of two signs", 0.0f, -0.0f, false},
      {"asymmetric", 17.0f, 18.0f, false},
      {"half", 2.5f, 2.5f, false},
      {"fraction", 1234.567f, 1234.567f, false},
      {"infinite", inf, inf, false},
      {"NaN", nan, nan, false},
  };
  for (const Case& c : cases) {
    identity_summary s;
    s.add(3.0f, 3.0f);
    s.add(c.a, c.b);
    EXPECT_EQ(s.whole_below() > 0.0, c.kept) << c.name;
    if (c.kept) {
      EXPECT_EQ(s.whole_below(), 0x1p24 - std::fmax(3.0, std::fabs(c.a))) << c.name;
    }
    // One edge outside spoils the union for good.
    identity_summary u = identity_summary::none();
    u.add(s);
    EXPECT_EQ(u.whole_below(), 0.0) << c.name;
  }
}

// Every start the margin gives 0 comes back from any two walks bit for bit;
// on a summarised ring some starts are kept and some are not.
TEST(IdentityWalks, ZeroMarginOnlyWhereTheWalksGiveTheStartBack) {
  std::mt19937 rng(2026);
  for (const Costs& kind : kinds)
    for (int n : {5, 40, 300}) {
      LocalTables s(n);
      fill(s, kind, rng);
      ring_in_order(s);
      identity_summary summary;
      double spread = 0.0, weight = 0.0;
      for (int c = 1; c <= n; c++) {
        const int p = c == 1 ? n : c - 1;
        summary.add(s.d[p][c], s.d[c][p]);
        spread += std::fabs(static_cast<double>(s.d[c][p]) - s.d[p][c]);
        weight += std::fabs(static_cast<double>(s.d[p][c])) + std::fabs(static_cast<double>(s.d[c][p]));
      }
      walk_reach bound = reach_of_ring(n, spread, weight);
      ASSERT_TRUE(bound.bounded);
      bound.whole_kept_below = summary.whole_below();
      const std::string where = std::string(kind.name) + " " + std::to_string(n);
      if (kind.odd_share == 0.0) {
        EXPECT_EQ(bound.whole_kept_below > 0.0, kind.whole && kind.symmetric) << where;
      }
      std::uniform_int_distribution<int> city(1, n);
      int kept = 0, walked_away = 0;
      for (const float v : starts(bound.whole_kept_below, rng))
        for (int w = 0; w < 20; w++) {
          const int s1 = city(rng), e1 = city(rng), s2 = city(rng), e2 = city(rng);
          const float after = plain_walked(v, s1, e1, s2, e2, s.g.data(), s.d);
          if (bound.margin(v) == 0.0) {
            kept++;
            ASSERT_EQ(bits(after), bits(v)) << where << " start " << v;
          } else if (bits(after) != bits(v)) {
            walked_away++;
          }
        }
      if (bound.whole_kept_below > 0.0) {
        EXPECT_GT(kept, 0) << where;
      }
      if (kind.low > 1e6) {
        EXPECT_GT(walked_away, 0) << where;  // rounding past 2^24
      }
    }
}

// The walk that takes identity steps first, along the tracked ring's kept
// costs, gives the plain recurrence's value, bit for bit.
TEST(IdentityWalks, IdentityStepsFirstGiveThePlainValue) {
  std::mt19937 rng(17);
  for (const Costs& kind : kinds)
    for (int n : {4, 30, 200}) {
      LocalTables s(n);
      fill(s, kind, rng);
      ring_in_order(s);
      const std::string where = std::string(kind.name) + " " + std::to_string(n);
      std::uniform_int_distribution<int> city(1, n);
      const std::vector<float> values = starts(0x1p24 - kind.high, rng);
      s.tv.begin_tracking(s.g.data(), s.d);
      for (const float v : values)
        for (int w = 0; w < 10; w++) {
          const int s1 = city(rng), e1 = city(rng), s2 = city(rng), e2 = city(rng);
          const float plain = plain_walked(v, s1, e1, s2, e2, s.g.data(), s.d);
          const float first = walked<direction::with_links>(v, {{s1, e1}, {s2, e2}}, s.g.data());
          ASSERT_EQ(bits(first), bits(plain)) << where << " start " << v;
        }
      s.tv.end_tracking();
    }
}

// Steps of removal and insertion, kept or undone at random, on a tracked
// ring and on a numbered one (each move tracked for itself), against the
// plain twin that walks every candidate: the same moves with the same
// values, bit for bit. Among them, rings of whole costs whose moves link
// fractional ones, which the tracked summary must take in.
TEST(IdentityWalks, TrackedStepsMatchThePlainRing) {
  std::mt19937 rng(99);
  for (const Costs& kind : kinds)
    for (int n : {6, 12, 40, 150}) {
      LocalTables tracked(n), numbered(n);
      PlainTables plain(n);
      fill(tracked, kind, rng);
      std::vector<int> tour(n);
      std::iota(tour.begin(), tour.end(), 1);
      std::shuffle(tour.begin(), tour.end(), rng);
      whole_tour(tracked, kind, tour);
      plain.cells = numbered.cells = tracked.cells;
      ASSERT_TRUE(tracked.build(tour));
      ASSERT_TRUE(numbered.build(tour));
      ASSERT_TRUE(plain.build(tour));
      tracked.tv.begin_tracking(tracked.g.data(), tracked.d);
      std::uniform_int_distribution<int> city(1, n);
      for (int step = 0; step < 200; step++) {
        const std::string where = std::string(kind.name) + " " + std::to_string(n) + " step " +
                                  std::to_string(step);
        const std::vector<int> before = tracked.from_city_1();
        const int x = city(rng);
        auto move = [x](auto& r) {
          r.tv.oterx(x, 3, r.g.data(), r.d);
          r.tv.ajoutx(x, 4, r.g.data(), r.d);
        };
        move(tracked);
        move(numbered);
        move(plain);
        for (const LocalTables* r : {&tracked, &numbered}) {
          ASSERT_EQ(bits(r->tv.deltaout), bits(plain.tv.deltaout)) << where;
          ASSERT_EQ(bits(r->tv.deltain), bits(plain.tv.deltain)) << where;
          ASSERT_EQ(r->from_city_1(), plain.from_city_1()) << where;
        }
        const bool keep = tracked.tv.deltain + tracked.tv.deltaout < 0.0f;
        if (keep) {
          tracked.tv.keep_step();
        } else {
          tracked.tv.undo_step();
          ASSERT_TRUE(numbered.build(before, false));
          ASSERT_TRUE(plain.build(before, false));
        }
        tracked.tv.t.ptr = tracked.g[1].ptrtourne;
        numbered.tv.t.ptr = numbered.g[1].ptrtourne;
        numbered.tv.numerote_tourne();
        plain.tv.t.ptr = plain.g[1].ptrtourne;
        plain.tv.numerote_tourne();
      }
      tracked.tv.end_tracking();
    }
}

// route_copy from one random tour against the plain twin's: the same tour,
// steps (those passed over in rounding cycles counted) and values, wherever
// the plain loop ends within its step bound.
TEST(IdentityWalks, RouteCopyMatchesThePlainForm) {
  std::mt19937 rng(7);
  int compared = 0;
  for (const Costs& kind : kinds)
    for (int n : {12, 150}) {
      LocalTables s(n);
      PlainTables plain(n);
      fill(s, kind, rng);
      std::vector<int> tour(n);
      std::iota(tour.begin(), tour.end(), 1);
      std::shuffle(tour.begin(), tour.end(), rng);
      whole_tour(s, kind, tour);
      plain.cells = s.cells;
      double length = 0.0;
      for (int k = 0; k < n; k++) length += s.d[tour[k]][tour[(k + 1) % n]];
      ASSERT_TRUE(s.build(tour));
      ASSERT_TRUE(plain.build(tour));
      testing::internal::CaptureStderr();
      s.tv.route_copy(n, s.g.data(), s.d, length);
      testing::internal::GetCapturedStderr();
      plain.tv.route_copy(n, plain.g.data(), plain.d, length);
      const std::string where = std::string(kind.name) + " " + std::to_string(n);
      EXPECT_GT(s.tv.route_copy_steps_last, n) << where;  // some step was kept
      if (plain.tv.route_copy_bound_hits > 0) continue;  // the plain loop was cut
      EXPECT_EQ(s.from_city_1(), plain.from_city_1()) << where;
      EXPECT_EQ(s.tv.route_copy_steps_last + s.tv.rounding_cycle_steps_skipped_last,
                plain.tv.route_copy_steps_last)
          << where;
      EXPECT_EQ(bits(s.tv.deltain), bits(plain.tv.deltain)) << where;
      EXPECT_EQ(bits(s.tv.deltaout), bits(plain.tv.deltaout)) << where;
      compared++;
    }
  EXPECT_GE(compared, 10);
}

}  // namespace
