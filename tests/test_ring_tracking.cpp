// The tracked ring of route_copy against the plain one: the same removals
// and insertions on the plain twin (tests/reference/genius), numbered after
// every move, walking every candidate and rebuilt instead of undone, must
// choose the same moves with the same values, and the tracked ranks must stay in ring order through random
// sequences of kept and undone steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "genius/tourvex.h"
#include "tests/local_tables.h"

namespace {

struct Ring : LocalTables {
  using LocalTables::LocalTables;

  // Ranks along the ring from city 1 rise but for one drop (the wrap).
  int rank_drops() const {
    int drops = 0;
    const coord* const cities = g.data();
    int c = 1;
    do {
      const int next = tv.next_city(c, cities);
      if (tv.rank(next) <= tv.rank(c)) drops++;
      c = next;
    } while (c != 1);
    return drops;
  }
};

std::uint32_t bits(float f) {
  std::uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

void random_costs(Ring& a, PlainTables& b, bool symmetric, std::mt19937& rng) {
  std::uniform_real_distribution<float> coordinate(0.0f, 1000.0f);
  std::uniform_real_distribution<float> factor(1.0f, 3.0f);
  std::vector<float> x(a.n + 1), y(a.n + 1);
  for (int i = 1; i <= a.n; i++) x[i] = coordinate(rng), y[i] = coordinate(rng);
  for (int i = 1; i <= a.n; i++)
    for (int j = 1; j <= a.n; j++) {
      if (i == j) continue;
      if (symmetric && j < i) {
        a.d[i][j] = a.d[j][i];
      } else {
        const float dx = x[i] - x[j], dy = y[i] - y[j];
        a.d[i][j] = std::sqrt(dx * dx + dy * dy) * factor(rng);
      }
      b.d[i][j] = a.d[i][j];
    }
}

struct Size {
  int n;
  int steps;
};

TEST(RingTracking, StepsKeptOrUndoneMatchThePlainRing) {
  const Size sizes[] = {{4, 60}, {5, 60}, {7, 80}, {13, 120}, {60, 300}, {300, 400}, {1200, 400}};
  std::mt19937 rng(4242);
  // Every move type is met, so each way the moves keep ranks is checked:
  // types 1 and 3 turn the ranks of their stretches, 2 and 4 rank anew.
  // Removals relinked by reversals in place, on the shorter side, leave
  // the links against the ring at many steps, and every move, scan, walk
  // and undo is then made on such a ring too.
  bool removal_met[5] = {}, insertion_met[5] = {};
  int steps_on_reversed_links = 0;
  for (const bool symmetric : {true, false})
    for (const Size& size : sizes) {
      const int n = size.n;
      Ring tracked(n);
      PlainTables plain(n);
      random_costs(tracked, plain, symmetric, rng);
      std::vector<int> tour(n);
      std::iota(tour.begin(), tour.end(), 1);
      std::shuffle(tour.begin(), tour.end(), rng);
      tracked.build(tour, true);
      plain.build(tour, true);
      tracked.tv.begin_tracking(tracked.g.data(), tracked.d);
      std::uniform_int_distribution<int> city(1, n);
      for (int step = 0; step < size.steps; step++) {
        const std::string where = std::string(symmetric ? "symmetric " : "asymmetric ") +
                                  std::to_string(n) + " step " + std::to_string(step);
        const std::vector<int> before = tracked.from_city_1();
        std::vector<long long> ranks(n + 1);
        for (int c = 1; c <= n; c++) ranks[c] = tracked.tv.rank(c);
        const int x = city(rng);
        steps_on_reversed_links += tracked.tv.links_reversed();
        tracked.tv.oterx(x, 3, tracked.g.data(), tracked.d);
        tracked.tv.ajoutx(x, 4, tracked.g.data(), tracked.d);
        plain.tv.oterx(x, 3, plain.g.data(), plain.d);
        plain.tv.ajoutx(x, 4, plain.g.data(), plain.d);
        plain.tv.numerote_tourne();
        ASSERT_EQ(tracked.tv.last_typeretrait, plain.tv.last_typeretrait) << where;
        ASSERT_EQ(tracked.tv.last_typeajout, plain.tv.last_typeajout) << where;
        removal_met[tracked.tv.last_typeretrait] = true;
        insertion_met[tracked.tv.last_typeajout] = true;
        ASSERT_EQ(bits(tracked.tv.deltaout), bits(plain.tv.deltaout)) << where;
        ASSERT_EQ(bits(tracked.tv.deltain), bits(plain.tv.deltain)) << where;
        ASSERT_EQ(tracked.from_city_1(), plain.from_city_1()) << where;
        ASSERT_EQ(tracked.rank_drops(), 1) << where;
        if (rng() % 3 == 0) {
          tracked.tv.keep_step();
        } else {
          tracked.tv.undo_step();
          plain.build(before, false);
          ASSERT_EQ(tracked.from_city_1(), before) << where;
          for (int c = 1; c <= n; c++) ASSERT_EQ(tracked.tv.rank(c), ranks[c]) << where;
        }
        tracked.tv.t.ptr = tracked.g[1].ptrtourne;
        plain.tv.t.ptr = plain.g[1].ptrtourne;
        plain.tv.numerote_tourne();
        ASSERT_EQ(tracked.tv.live_elements(), n) << where;
      }
      // Tracking ends with the links along the ring again.
      const std::vector<int> last = tracked.from_city_1();
      tracked.tv.end_tracking();
      ASSERT_FALSE(tracked.tv.links_reversed());
      std::vector<int> along_links;
      const tourneelem* e = tracked.g[1].ptrtourne;
      do {
        along_links.push_back(e->noeud);
        ASSERT_EQ(e->prochain->precedent, e);
        e = e->prochain;
      } while (e != tracked.g[1].ptrtourne && along_links.size() <= last.size());
      ASSERT_EQ(along_links, last);
    }
  EXPECT_GT(steps_on_reversed_links, 100);
  for (int type = 1; type <= 4; type++) {
    EXPECT_TRUE(removal_met[type]) << "removal type " << type;
    EXPECT_TRUE(insertion_met[type]) << "insertion type " << type;
  }
}

}  // namespace
