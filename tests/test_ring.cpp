// The linked tour: building, walking, relinking, reversing, renumbering and
// checking a ring, its cost and its listing, and the element pool.
#include <gtest/gtest.h>

#include <vector>

#include "genius/tourvex.h"
#include "tests/local_tables.h"

namespace {

// A ring over its own city table and float matrix, outside the globals.
struct LocalRing : LocalTables {
  using LocalTables::LocalTables;

  // Builds the ring from 1-based cities in forward order.
  void build(const std::vector<int>& cities) {
    tv.initialize();
    tv.petittourne(cities[0] - 1, g.data());
    for (std::size_t k = 1; k < cities.size(); k++) tv.ajoute_a_tourne(cities[k] - 1, g.data());
  }
  std::vector<int> backward() const {
    std::vector<int> out;
    const tourneelem* e = tv.t.ptr;
    do {
      out.push_back(e->noeud);
      e = e->precedent;
    } while (e != tv.t.ptr && out.size() <= g.size());
    return out;
  }
};

TEST(Ring, OneCityRing) {
  LocalRing r(5);
  r.build({3});
  coord* g = r.g.data();
  EXPECT_EQ(suiv(3, g), 3);
  EXPECT_EQ(prec(3, g), 3);
  EXPECT_TRUE(r.tv.numerote_tourne());
  EXPECT_EQ(ordre(3, g), 1);
  r.d[3][3] = 0.0f;
  EXPECT_EQ(r.tv.calculcoutt(r.d), 0.0f);
}

TEST(Ring, AppendingFollowsTheColonyOrderFromTheEntry) {
  LocalRing r(5);
  r.tv.initialize();
  r.tv.petittourne(4, r.g.data());
  r.tv.ajoute_a_tourne(0, r.g.data());
  r.tv.ajoute_a_tourne(2, r.g.data());
  EXPECT_EQ(r.from_entry(), (std::vector<int>{5, 1, 3}));
  EXPECT_EQ(r.backward(), (std::vector<int>{5, 3, 1}));
  EXPECT_EQ(r.tv.t.nbredenoeuds, 3);
  EXPECT_TRUE(r.tv.numerote_tourne());
  EXPECT_EQ(ordre(5, r.g.data()), 1);
  EXPECT_EQ(ordre(1, r.g.data()), 2);
  EXPECT_EQ(ordre(3, r.g.data()), 3);
  for (int c = 0; c < r.tv.slots; c++)
    EXPECT_EQ(r.tv.t.noeudinterne[c], (c == 1 || c == 3 || c == 5) ? 1 : 0) << c;
}

TEST(Ring, ReversingAStretch) {
  LocalRing r(5);
  coord* g = r.g.data();
  r.build({1, 2, 3, 4, 5});
  inverse(3, 3, g);
  EXPECT_EQ(r.from_entry(), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(r.backward(), (std::vector<int>{1, 5, 4, 3, 2}));

  inverse(4, 2, g);
  chemin(1, 4, g);
  chemin(2, 5, g);
  EXPECT_EQ(r.from_entry(), (std::vector<int>{1, 4, 3, 2, 5}));
  EXPECT_EQ(r.backward(), (std::vector<int>{1, 5, 2, 3, 4}));
  EXPECT_TRUE(r.tv.numerote_tourne());
}

TEST(Ring, ReversingLeavesTheOuterPointersToTheCaller) {
  LocalRing r(5);
  coord* g = r.g.data();
  r.build({1, 2, 3, 4, 5});
  inverse(4, 2, g);
  EXPECT_EQ(suiv(2, g), 3);  // arrive keeps its old successor
  EXPECT_EQ(prec(4, g), 3);  // depart keeps its old predecessor
  EXPECT_EQ(suiv(4, g), 3);
  EXPECT_EQ(prec(2, g), 3);
  EXPECT_EQ(suiv(3, g), 2);
}

// Faults the check must report, each still writing the ranks along the ring.
TEST(Ring, CheckReportsInconsistentRings) {
  struct Case {
    const char* name;
    void (*spoil)(LocalRing&);
    bool closed;  // the ring still returns to its entry
  };
  const Case cases[] = {
      {"flag of a city off the ring", [](LocalRing& r) { r.tv.t.noeudinterne[4] = 1; }, true},
      {"count one too high", [](LocalRing& r) { r.tv.t.nbredenoeuds++; }, true},
      {"flag cleared for a city on the ring", [](LocalRing& r) { r.tv.t.noeudinterne[2] = 0; },
       true},
      {"ring that never returns to the entry",  // 1 5 2 3 5 2 3 ...
       [](LocalRing& r) { chemin(3, 5, r.g.data()); }, false},
  };
  for (const Case& c : cases) {
    LocalRing r(5);
    r.build({1, 5, 2, 3});
    c.spoil(r);
    // The check prints nothing itself: it counts the failure, and the
    // colony bridge prints the line through the trial's console.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(r.tv.numerote_tourne()) << c.name;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.name;
    EXPECT_EQ(r.tv.failed_ring_checks, 1) << c.name;
    EXPECT_STREQ(ring_check_line, "\nWRONG ROUTE ASSIGNMENT ### END OF THE PROGRAM  ");
    EXPECT_EQ(ordre(1, r.g.data()), 1) << c.name;
    if (!c.closed) continue;
    EXPECT_EQ(ordre(5, r.g.data()), 2) << c.name;
    EXPECT_EQ(ordre(2, r.g.data()), 3) << c.name;
    EXPECT_EQ(ordre(3, r.g.data()), 4) << c.name;
  }
}

// The walk gives up after slots - 1 elements (500 for up to 500 cities) and
// counts one more: only that count matches an open ring.
TEST(Ring, OpenRingWalkStopsAtTheTableLimit) {
  LocalRing r(5);
  r.build({1, 5, 2, 3});
  chemin(3, 5, r.g.data());  // 5 2 3 loop forever, never back at 1
  r.tv.t.nbredenoeuds = r.tv.slots;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(r.tv.numerote_tourne());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(r.tv.failed_ring_checks, 0);
  EXPECT_EQ(ordre(1, r.g.data()), 1);
}

TEST(Ring, CostSumsEveryEdgeInTheDirectionOfTravel) {
  LocalRing r(4);
  r.build({1, 3, 2, 4});
  for (int i = 1; i <= 4; i++)
    for (int j = 1; j <= 4; j++)
      if (i != j) r.d[i][j] = static_cast<float>(10 * i + j);
  // 1->3, 3->2, 2->4, 4->1
  EXPECT_EQ(r.tv.calculcoutt(r.d), 13.0f + 32.0f + 24.0f + 41.0f);
}

TEST(Ring, CostIsAccumulatedInSinglePrecisionFromTheEntry) {
  LocalRing r(3);
  r.build({1, 2, 3});
  r.d[1][2] = 16777216.0f;  // 2^24: adding 1 is lost in single precision
  r.d[2][3] = 1.0f;
  r.d[3][1] = 1.0f;
  EXPECT_EQ(r.tv.calculcoutt(r.d), 16777216.0f);
  r.tv.t.ptr = r.g[2].ptrtourne;  // 2->3, 3->1 first: 2 + 2^24 is exact
  EXPECT_EQ(r.tv.calculcoutt(r.d), 16777218.0f);
}

TEST(Ring, ListingClosesTheTour) {
  LocalRing r(3);
  r.build({1, 3, 2});
  testing::internal::CaptureStdout();
  r.tv.showroute(3);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\n  ************ ROUTE **************\n\n-1-3-2-1\n\n");
}

TEST(Ring, StartingATourReleasesThePreviousRing) {
  LocalRing r(300);
  std::vector<int> cities;
  for (int c = 1; c <= 300; c++) cities.push_back(c);
  for (int round = 0; round < 50; round++) {
    const int size = round % 2 == 0 ? 300 : 7;
    r.build(std::vector<int>(cities.begin(), cities.begin() + size));
    EXPECT_EQ(r.tv.live_elements(), size);
    EXPECT_TRUE(r.tv.numerote_tourne());
  }
}

TEST(Ring, TablesGrowWithTheInstance) {
  const int n = 700;
  LocalRing r(n);
  EXPECT_EQ(r.tv.slots, 701);
  std::vector<int> cities;
  for (int c = n; c >= 1; c--) cities.push_back(c);
  r.build(cities);
  EXPECT_TRUE(r.tv.numerote_tourne());
  EXPECT_EQ(ordre(1, r.g.data()), n);
  EXPECT_EQ(r.tv.live_elements(), n);
}

}  // namespace
