// The neighbourhood lists: three nearest cities in slots 1..3, the fourth
// nearest in slot 4, by cost from the city (p1) and to the city (p2).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "genius/tourvex.h"

namespace {

// Drives the neighbour lists of a Tourvex without a tour. A test writes costs into d, then offers
// cities, and reads p1 and p2 afterwards. Costs start at 0 and have to be set before the offers,
// because the lists are built from them as each city is offered.
struct Lists {
  int n;
  std::vector<float> cells;
  FloatMatrix d;
  Tourvex tv;

  explicit Lists(int cities) : n(cities), cells(table_slots(cities) * table_slots(cities), 0.0f) {
    // d points into the storage of cells, so cells must not be resized while d is in use.
    d.cells = cells.data();
    d.stride = table_slots(cities);
    tv.reserve(n);
    tv.initnneighbour(n);
  }
  ~Lists() { tv.release(); }
  void offer(const std::vector<int>& cities) {
    // Cities are numbered from 1 in the tests and the lists, but the call takes a number from 0.
    // One offer enters the city in the lists of the others, so offering 1 puts it in p2[2].
    for (int c : cities) tv.ajoutenoeudprox(c - 1, n, d);
  }
  // The cost from city 1 to c, both ways.
  void from1(int c, float w) { d[1][c] = w; }
  std::vector<int> slots(const proxnoeud& L) const { return {L.nn[1], L.nn[2], L.nn[3], L.nn[4]}; }
};

TEST(Neighbours, EmptyListsHoldTheSentinel) {
  Lists s(6);
  for (int i = 1; i <= 6; i++)
    for (const proxnoeud* L : {&s.tv.p1[i], &s.tv.p2[i]}) {
      // -1 marks an empty slot.
      EXPECT_EQ(s.slots(*L), (std::vector<int>{-1, -1, -1, -1}));
      // With slots 1..3 equally empty the lowest one counts as the farthest, so the first offer
      // lands in slot 1.
      EXPECT_EQ(L->leplusloin, 1);
      std::uint32_t bits;
      std::memcpy(&bits, &L->maxdist, sizeof bits);
      EXPECT_EQ(bits, 0x7EFFC99Eu);
    }
}

// City 1's list p1[1] after offers in order, with the costs from city 1.
TEST(Neighbours, OffersFillAndReplaceSlots) {
  // City 1 has no cost to itself, so cost[k] belongs to city k + 2 and five costs make a six-city
  // instance.
  struct Case {
    const char* name;
    std::vector<float> cost;   // cost from city 1 to city 2, 3, ...
    std::vector<int> offered;  // offer order
    std::vector<int> slots;    // nn[1..4] afterwards
    int leplusloin;
    float maxdist;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Worked example with costs 5, 7, 6, 8, 1, 2 for cities 2..7: cities 2, 3, 4 fill the near slots
  // with slot 2 farthest at 7, and 5 goes to slot 4. City 6 at 1 takes slot 2, and the displaced 3
  // at 7 beats 5 at 8 for slot 4. City 7 at 2 then takes slot 3 from 4, whose 6 beats 7. That
  // leaves 2, 6, 7, 4 with slot 1 farthest at 5.
  const Case cases[] = {
      {"first offer", {5}, {2}, {2, -1, -1, -1}, 2, search_sentinel},
      {"three offers, lowest slot wins the tie", {5, 7, 7}, {2, 3, 4}, {2, 3, 4, -1}, 2, 7},
      {"fourth offer farther than all", {5, 7, 6, 9}, {2, 3, 4, 5}, {2, 3, 4, 5}, 2, 7},
      {"fourth offer displaces the farthest", {5, 7, 6, 1}, {2, 3, 4, 5}, {2, 5, 4, 3}, 3, 6},
      {"offer at exactly maxdist stays out", {5, 7, 6, 7}, {2, 3, 4, 5}, {2, 3, 4, 5}, 2, 7},
      {"tie at maxdist does not replace a nearer fourth", {5, 7, 6, 8, 7},
       {2, 3, 4, 5, 6}, {2, 3, 4, 6}, 2, 7},
      {"fourth slot keeps the nearer of displaced and listed", {5, 7, 6, 8, 1, 2},
       {2, 3, 4, 5, 6, 7}, {2, 6, 7, 4}, 1, 5},
      {"displaced city replaces a farther fourth", {5, 7, 6, 6.5f, 1},
       {2, 3, 4, 5, 6}, {2, 6, 4, 5}, 3, 6},
      {"all zero: nothing displaces", {0, 0, 0, 0, 0}, {2, 3, 4, 5, 6}, {2, 3, 4, 5}, 1, 0},
      // Costs at or above the sentinel, or not a number, follow the same rules.
      {"infinite cost first, then fourth slot emptied by a displacement", {inf, 5, 6, 7, 8},
       {2, 3, 4, 5, 6}, {3, 4, 5, 6}, 3, 7},
      {"sentinel cost joins an empty fourth slot", {5, 6, 7, search_sentinel},
       {2, 3, 4, 5}, {2, 3, 4, 5}, 3, 7},
      {"cost not a number first, then kept in the fourth slot", {nan, 5, 6, 7, 8},
       {2, 3, 4, 5, 6}, {3, 4, 5, 2}, 3, 7},
  };
  for (const Case& c : cases) {
    Lists s(static_cast<int>(c.cost.size()) + 1);
    for (std::size_t k = 0; k < c.cost.size(); k++) s.from1(static_cast<int>(k) + 2, c.cost[k]);
    s.offer(c.offered);
    const proxnoeud& L = s.tv.p1[1];
    EXPECT_EQ(s.slots(L), c.slots) << c.name;
    EXPECT_EQ(L.leplusloin, c.leplusloin) << c.name;
    EXPECT_EQ(L.maxdist, c.maxdist) << c.name;
  }
}

TEST(Neighbours, FourCitiesListTheThreeOthers) {
  Lists s(4);
  for (int i = 1; i <= 4; i++)
    for (int j = 1; j <= 4; j++)
      if (i != j) s.d[i][j] = static_cast<float>(i + j);
  s.offer({3, 1, 4, 2});
  for (int i = 1; i <= 4; i++)
    for (const proxnoeud* L : {&s.tv.p1[i], &s.tv.p2[i]}) {
      // Slot order depends on the offer order, so the near cities are sorted before comparing.
      std::vector<int> near{L->nn[1], L->nn[2], L->nn[3]};
      std::sort(near.begin(), near.end());
      std::vector<int> others;
      for (int c = 1; c <= 4; c++)
        if (c != i) others.push_back(c);
      EXPECT_EQ(near, others) << i;
      // Each city has just three others here, so nothing is left for the fourth slot.
      EXPECT_EQ(L->nn[4], -1) << i;
    }
}

TEST(Neighbours, OfferedCityAndUnlistedSlotsAreLeftAlone) {
  Lists s(5);
  // Marker values on both sides of slots 1..4 show whether filling a list writes outside them.
  s.tv.p1[1].nn[0] = 77;
  s.tv.p1[1].nn[5] = 88;
  s.offer({1});
  EXPECT_EQ(s.slots(s.tv.p1[1]), (std::vector<int>{-1, -1, -1, -1}));
  EXPECT_EQ(s.tv.p1[1].leplusloin, 1);
  EXPECT_EQ(s.slots(s.tv.p2[1]), (std::vector<int>{-1, -1, -1, -1}));
  // City 1 is missing from its own lists but does enter those of city 2.
  EXPECT_EQ(s.tv.p2[2].nn[1], 1);
  s.offer({2, 3, 4, 5});
  EXPECT_EQ(s.tv.p1[1].nn[0], 77);
  EXPECT_EQ(s.tv.p1[1].nn[5], 88);
}

TEST(Neighbours, DirectionsAreKeptApartOnAnAsymmetricMatrix) {
  Lists s(5);
  // From city 1 the cheapest are 2, 3, 4; into city 1 the cheapest are 5, 4, 3.
  const float from1[] = {0, 0, 1, 2, 3, 9};
  const float into1[] = {0, 0, 9, 3, 2, 1};
  for (int c = 2; c <= 5; c++) {
    s.d[1][c] = from1[c];
    s.d[c][1] = into1[c];
  }
  s.offer({2, 3, 4, 5});
  EXPECT_EQ(s.slots(s.tv.p1[1]), (std::vector<int>{2, 3, 4, 5}));
  // Into city 1, cities 2, 3, 4 cost 9, 3, 2 and fill the near slots. City 5 at 1 then displaces 2
  // from slot 1 into slot 4.
  EXPECT_EQ(s.slots(s.tv.p2[1]), (std::vector<int>{5, 3, 4, 2}));
}

// On random matrices the near slots hold the three smallest costs and slot
// 4 the fourth smallest, whatever the offer order.
TEST(Neighbours, ListsHoldTheNearestCities) {
  std::mt19937 rng(7);
  // Five cities is the smallest size that fills all four slots, which the lookups by w and all[3]
  // rely on.
  for (int n : {5, 6, 12, 40}) {
    Lists s(n);
    std::uniform_int_distribution<int> cost(1, 30);  // small range: many ties
    for (int i = 1; i <= n; i++)
      for (int j = 1; j <= n; j++)
        if (i != j) s.d[i][j] = static_cast<float>(cost(rng));
    std::vector<int> order(n);
    for (int c = 1; c <= n; c++) order[c - 1] = c;
    std::shuffle(order.begin(), order.end(), rng);
    s.offer(order);
    for (int i = 1; i <= n; i++) {
      for (int dir = 0; dir < 2; dir++) {
        const proxnoeud& L = dir == 0 ? s.tv.p1[i] : s.tv.p2[i];
        auto w = [&](int c) { return dir == 0 ? s.d[i][c] : s.d[c][i]; };
        std::vector<float> all;
        for (int c = 1; c <= n; c++)
          if (c != i) all.push_back(w(c));
        std::sort(all.begin(), all.end());
        std::vector<float> near{w(L.nn[1]), w(L.nn[2]), w(L.nn[3])};
        std::sort(near.begin(), near.end());
        // Costs are compared, not cities, because tied cities may be listed in either's place.
        EXPECT_EQ(near, std::vector<float>(all.begin(), all.begin() + 3)) << n << " " << i;
        EXPECT_EQ(w(L.nn[4]), all[3]) << n << " " << i;
        const float far = *std::max_element(near.begin(), near.end());
        EXPECT_EQ(L.maxdist, far);
        EXPECT_EQ(w(L.nn[L.leplusloin]), far);
        // Strictly smaller costs before leplusloin mean that the lowest slot wins a tie for
        // farthest.
        for (int k = 1; k < L.leplusloin; k++) EXPECT_LT(w(L.nn[k]), far);
        // The diagonal cost is 0, below every other cost, so a city offered to itself would rank
        // nearest.
        for (int k = 1; k <= 4; k++) EXPECT_NE(L.nn[k], i);
      }
    }
  }
}

}  // namespace
