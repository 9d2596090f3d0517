// The scans' position tests in unsigned arithmetic against their plain
// form: the same answers for any ranks, so every choice of the scans is the
// plain twin's (tests/reference/genius), bit for bit, move by move (oterx,
// ajoutx) and over whole post-optimisations (route_copy).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "genius/ring.h"
#include "tests/local_tables.h"
#include "tests/reference/genius/plain_position_tests.h"

namespace {

std::uint32_t bits(float f) {
  std::uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// Costs of one kind, each drawn for the pair (i, j).
enum class costs { planar, asymmetric, ties, wide };

struct Kind {
  const char* name;
  costs kind;
};

void fill_costs(LocalTables& s, costs kind, std::mt19937& rng) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<double> x(s.n + 1), y(s.n + 1);
  for (int i = 1; i <= s.n; i++) {
    x[i] = 1000.0 * unit(rng);
    y[i] = 1000.0 * unit(rng);
  }
  for (int i = 1; i <= s.n; i++)
    for (int j = 1; j <= s.n; j++) {
      if (i == j) continue;
      const bool mirror = j < i && kind != costs::asymmetric && kind != costs::wide;
      if (mirror) {
        s.d[i][j] = s.d[j][i];
        continue;
      }
      switch (kind) {
        case costs::planar:  // lengths times a traffic factor of 1 or up to 3
          s.d[i][j] = static_cast<float>(std::hypot(x[i] - x[j], y[i] - y[j]) *
                                         (unit(rng) < 0.5 ? 1.0 + 2.0 * unit(rng) : 1.0));
          break;
        case costs::asymmetric:
          s.d[i][j] = static_cast<float>(1.0 + 99.0 * unit(rng));
          break;
        case costs::ties:  // few values: many exact ties between candidates
          s.d[i][j] = static_cast<float>(1 + static_cast<int>(4.0 * unit(rng)));
          break;
        case costs::wide:  // log-uniform over nine decades
          s.d[i][j] = static_cast<float>(std::exp(std::log(1e-3) + unit(rng) * std::log(1e9)));
          break;
      }
    }
}

template <class Tables>
std::vector<int> forward(const Tables& s) {
  return s.from_entry();
}

double ring_cost(const LocalTables& s) {
  const std::vector<int> ring = forward(s);
  double c = 0.0;
  for (std::size_t k = 0; k < ring.size(); k++) c += s.d[ring[k]][ring[(k + 1) % ring.size()]];
  return c;
}

const Kind kinds[] = {{"planar", costs::planar},
                      {"asymmetric", costs::asymmetric},
                      {"ties", costs::ties},
                      {"wide", costs::wide}};

// Twin states over the same costs and tour: the product's and the plain one.
struct Twins {
  LocalTables fast;
  PlainTables plain;
  Twins(int n, costs kind, std::mt19937& rng) : fast(n), plain(n) {
    fill_costs(fast, kind, rng);
    plain.cells = fast.cells;
    plain.d.cells = plain.cells.data();
    std::vector<int> tour(n);
    std::iota(tour.begin(), tour.end(), 1);
    std::shuffle(tour.begin(), tour.end(), rng);
    fast.build(tour);
    plain.build(tour);
  }
};

// Every city removed and put back, the insertion reading three or all four
// cities of each neighbour list.
TEST(ScanOrder, RemovalsAndInsertionsMatchThePlainScans) {
  std::mt19937 rng(4242);
  long types_seen[2][5] = {};
  for (const Kind& kind : kinds)
    for (int n : {4, 5, 8, 17, 40, 120})
      for (int k1 : {3, 4}) {
        Twins s(n, kind.kind, rng);
        for (int round = 0; round < 3; round++)
          for (int x = 1; x <= n; x++) {
            const std::string where = std::string(kind.name) + " n=" + std::to_string(n) +
                                      " k1=" + std::to_string(k1) + " x=" + std::to_string(x);
            s.fast.tv.oterx(x, 3, s.fast.g.data(), s.fast.d);
            s.plain.tv.oterx(x, 3, s.plain.g.data(), s.plain.d);
            ASSERT_EQ(bits(s.fast.tv.deltaout), bits(s.plain.tv.deltaout)) << where;
            ASSERT_EQ(s.fast.tv.last_typeretrait, s.plain.tv.last_typeretrait) << where;
            ASSERT_EQ(forward(s.fast), forward(s.plain)) << where;
            s.fast.tv.ajoutx(x, k1, s.fast.g.data(), s.fast.d);
            s.plain.tv.ajoutx(x, k1, s.plain.g.data(), s.plain.d);
            ASSERT_EQ(bits(s.fast.tv.deltain), bits(s.plain.tv.deltain)) << where;
            ASSERT_EQ(s.fast.tv.last_typeajout, s.plain.tv.last_typeajout) << where;
            ASSERT_EQ(forward(s.fast), forward(s.plain)) << where;
            types_seen[0][s.fast.tv.last_typeretrait]++;
            types_seen[1][s.fast.tv.last_typeajout]++;
            // The plain removal reads the ranks of the last numbering.
            s.fast.tv.numerote_tourne();
            s.plain.tv.numerote_tourne();
          }
      }
  // Every type was chosen, so every position test decided something.
  for (int type = 1; type <= 4; type++) {
    EXPECT_GT(types_seen[0][type], 0) << "removal type " << type;
    EXPECT_GT(types_seen[1][type], 0) << "insertion type " << type;
  }
}

// Whole post-optimisations on the tracked ring: the same steps (those
// passed over in rounding cycles counted), the same tour, wherever the
// plain loop ends within its step bound.
TEST(ScanOrder, PostOptimisationMatchesThePlainScans) {
  std::mt19937 rng(77);
  int compared = 0;
  for (const Kind& kind : kinds)
    for (int n : {6, 30, 150}) {
      Twins s(n, kind.kind, rng);
      const double length = ring_cost(s.fast);
      testing::internal::CaptureStderr();
      s.fast.tv.route_copy(n, s.fast.g.data(), s.fast.d, length);
      testing::internal::GetCapturedStderr();
      s.plain.tv.route_copy(n, s.plain.g.data(), s.plain.d, length);
      if (s.plain.tv.route_copy_bound_hits > 0) continue;  // the plain loop was cut
      const std::string where = std::string(kind.name) + " n=" + std::to_string(n);
      EXPECT_EQ(s.fast.tv.route_copy_steps_last + s.fast.tv.rounding_cycle_steps_skipped_last,
                s.plain.tv.route_copy_steps_last)
          << where;
      EXPECT_EQ(forward(s.fast), forward(s.plain)) << where;
      compared++;
    }
  EXPECT_GE(compared, 8);
}

// The unsigned position tests against the plain ones: ranks at and around
// the ends of long long, and random ranks in narrow ranges, so that ties and
// wrapped stretches come often.
TEST(ScanOrder, UnsignedPositionTestsAnswerAsThePlainOnes) {
  const long long lo = std::numeric_limits<long long>::min();
  const long long hi = std::numeric_limits<long long>::max();
  const std::vector<long long> edges = {lo, lo + 1, -2, -1, 0, 1, 2, 3, hi - 1, hi};
  std::vector<long long> ranks = edges;
  std::mt19937_64 rng(11);
  std::uniform_int_distribution<long long> any(lo, hi);
  std::uniform_int_distribution<long long> narrow(-3, 3);
  for (int i = 0; i < 40; i++) ranks.push_back(any(rng));
  long agreed = 0;
  auto check = [&](long long a, long long b, long long r) {
    ASSERT_EQ(open_between(a, b, r), in_open_stretch(a, b, r)) << a << " " << b << " " << r;
    ASSERT_EQ(after_up_to(a, b, r), in_stretch_after(a, b, r)) << a << " " << b << " " << r;
    ASSERT_EQ(from_before(a, b, r), in_stretch_before(a, b, r)) << a << " " << b << " " << r;
    agreed++;
  };
  for (long long a : ranks)
    for (long long b : ranks)
      for (long long r : ranks) check(a, b, r);
  for (int i = 0; i < 200000; i++) check(narrow(rng), narrow(rng), narrow(rng));
  EXPECT_GT(agreed, 0);
}

}  // namespace
