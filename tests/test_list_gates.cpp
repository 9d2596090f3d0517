// The neighbour lists built through the gates that refuse most offers come
// out as the plain twin's, built with every offer made in full
// (tests/reference/genius): every slot, the slot to replace and its cost,
// after every offer, and the slot-4 cost the gates keep; and whole local
// searches give the same tours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "colony/colony.h"
#include "environment/matrix.h"
#include "genius/list_gates.h"
#include "genius/nodral.h"
#include "genius/tourvex.h"
#include "tests/reference/genius/plain_tourvex.h"

namespace {

// Cost draws for a matrix: small whole numbers (many ties), a few values
// (mostly ties), or whole numbers with the odd value at or around the
// sentinel, infinite, not a number, signed zeros, negative or subnormal.
enum class costs { ties, few, odd };

float draw(costs kind, std::mt19937& rng) {
  const float sentinel = search_sentinel;
  const float odd[] = {sentinel,
                       std::nextafter(sentinel, 0.0f),
                       std::nextafter(sentinel, std::numeric_limits<float>::infinity()),
                       std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity(),
                       std::numeric_limits<float>::quiet_NaN(),
                       0.0f,
                       -0.0f,
                       -3.0f,
                       std::numeric_limits<float>::denorm_min()};
  switch (kind) {
    case costs::ties: return static_cast<float>(std::uniform_int_distribution<int>(1, 25)(rng));
    case costs::few: return static_cast<float>(std::uniform_int_distribution<int>(1, 3)(rng));
    case costs::odd:
      if (std::uniform_int_distribution<int>(0, 5)(rng) == 0)
        return odd[std::uniform_int_distribution<int>(0, 9)(rng)];
      return static_cast<float>(std::uniform_int_distribution<int>(1, 40)(rng));
  }
  return 0.0f;
}

struct Matrix {
  std::vector<float> cells;
  FloatMatrix d;
  Matrix(int n, costs kind, bool symmetric, unsigned seed) : cells(table_slots(n) * table_slots(n)) {
    d.cells = cells.data();
    d.stride = table_slots(n);
    std::mt19937 rng(seed);
    for (int i = 1; i <= n; i++)
      for (int j = 1; j <= n; j++)
        if (i != j && (!symmetric || j < i)) d[i][j] = draw(kind, rng);
    if (symmetric)
      for (int i = 1; i <= n; i++)
        for (int j = i + 1; j <= n; j++) d[i][j] = d[j][i];
    d.symmetric = symmetric;  // the lists are then shared
  }
};

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Where two lists differ, or "" when they do not.
std::string difference(const proxnoeud& a, const proxnoeud& b) {
  for (int s = 1; s <= 4; s++)
    if (a.nn[s] != b.nn[s]) return "slot " + std::to_string(s);
  if (a.leplusloin != b.leplusloin) return "leplusloin";
  if (!same_bits(a.maxdist, b.maxdist)) return "maxdist";
  return "";
}

// Whether a list keeps the cost of its slot-4 city (cost(c) for city c),
// or the sentinel while the slot is empty.
template <typename Cost>
bool fourth_cost_kept(const proxnoeud& L, Cost cost) {
  return same_bits(L.fourthdist, L.nn[4] == -1 ? search_sentinel : cost(L.nn[4]));
}

// The product's lists, and the plain ones (tests/reference/genius).
struct Lists {
  Tourvex tv;
  Lists(int n, const FloatMatrix& d) {
    tv.reserve(n);
    tv.initnneighbour(n, d);
  }
  ~Lists() { tv.release(); }
};
struct PlainLists {
  plain_tourvex tv;
  explicit PlainLists(int n) {
    tv.reserve(n);
    tv.initnneighbour(n);
  }
};

// The offer order: every city once, shuffled, or with repeats.
std::vector<int> offer_order(int n, bool repeats, std::mt19937& rng) {
  std::vector<int> order;
  for (int c = 0; c < n; c++) order.push_back(c);
  if (repeats)
    for (int k = 0; k < n; k++) order.push_back(std::uniform_int_distribution<int>(0, n - 1)(rng));
  std::shuffle(order.begin(), order.end(), rng);
  return order;
}

TEST(ListGates, ListsAreTheSameAfterEveryOffer) {
  struct Case {
    const char* name;
    costs kind;
    bool symmetric;
    bool repeats;
  };
  const Case cases[] = {
      {"symmetric, ties", costs::ties, true, false},
      {"symmetric, few values", costs::few, true, false},
      {"symmetric, odd values", costs::odd, true, false},
      {"asymmetric, ties", costs::ties, false, false},
      {"asymmetric, few values", costs::few, false, false},
      {"asymmetric, odd values", costs::odd, false, false},
      {"symmetric, cities offered again", costs::ties, true, true},
      {"asymmetric, odd values offered again", costs::odd, false, true},
  };
  // Sizes around the eight lists whose refusals are read together.
  for (const Case& c : cases)
    for (int n : {4, 7, 8, 9, 16, 17, 70})
      for (unsigned seed : {1u, 2u}) {
        Matrix m(n, c.kind, c.symmetric, seed * 1000 + n);
        Lists gated(n, m.d);
        PlainLists plain(n);
        ASSERT_EQ(gated.tv.p2 == gated.tv.p1, c.symmetric);
        std::mt19937 rng(seed);
        const std::vector<int> order = offer_order(n, c.repeats, rng);
        for (std::size_t k = 0; k < order.size(); k++) {
          gated.tv.ajoutenoeudprox(order[k], n, m.d);
          plain.tv.ajoutenoeudprox(order[k], n, m.d);
          for (int i = 1; i <= n; i++) {
            const auto where = [&] {
              return c.name + (" n " + std::to_string(n)) + " seed " + std::to_string(seed) +
                     " offer " + std::to_string(k) + " city " + std::to_string(i) + ": ";
            };
            ASSERT_EQ(difference(gated.tv.p1[i], plain.tv.p1[i]), "") << where() << "p1";
            ASSERT_EQ(difference(gated.tv.p2[i], plain.tv.p2[i]), "") << where() << "p2";
            ASSERT_TRUE(fourth_cost_kept(gated.tv.p1[i], [&](int c) { return m.d[i][c]; })) << where();
            ASSERT_TRUE(fourth_cost_kept(gated.tv.p2[i], [&](int c) { return m.d[c][i]; })) << where();
          }
        }
      }
}

// The gate refuses an offer only where the full offer's tests, on a list
// with those two costs, would both be false: over every pair of costs and
// every offered cost of a set of special values, not a number included.
TEST(ListGates, TheGateRefusesExactlyWhatTheOfferWouldNotTake) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float values[] = {-inf, -3.0f, -0.0f, 0.0f, std::numeric_limits<float>::denorm_min(), 1.0f,
                          7.0f, std::nextafter(search_sentinel, 0.0f), search_sentinel,
                          std::nextafter(search_sentinel, inf), inf, nan};
  for (float m : values)
    for (float f : values)
      for (float w : values) {
        proxnoeud L{};
        L.maxdist = m;
        L.fourthdist = f;
        // The full offer with slot 4 empty; with it full, a cost not below
        // the sentinel is still made in full (it may then change nothing).
        const bool taken = m > w || f > w || !(w < search_sentinel);
        EXPECT_EQ(may_change(list_gate(L), w), taken) << m << " " << f << " " << w;
        const float gate[2] = {0.0f, list_gate(L)};
        const float cost[2] = {0.0f, w};
        unsigned char flags[2 + 8];
        mark_offers(gate, cost, flags, 1);
        EXPECT_EQ(flags[1] != 0, taken) << m << " " << f << " " << w;
      }
}

// Offers to more cities than the lists were emptied for are made in full
// and leave the gates behind; the gates are used again from the next
// emptying on.
TEST(ListGates, OffersBeyondTheEmptiedCitiesAreMadeInFull) {
  for (bool symmetric : {true, false}) {
    const int n = 40;
    Matrix m(n, costs::ties, symmetric, 5);
    Tourvex tv;
    tv.reserve(n);
    plain_tourvex plain_tv;
    plain_tv.reserve(n);
    tv.initnneighbour(n / 2, m.d);
    plain_tv.initnneighbour(n / 2);
    for (int round = 0; round < 2; round++) {
      for (int c = 0; c < n; c++) {
        tv.ajoutenoeudprox(c, n, m.d);
        plain_tv.ajoutenoeudprox(c, n, m.d);
      }
      for (int i = 1; i <= n; i++) {
        EXPECT_EQ(difference(tv.p1[i], plain_tv.p1[i]), "") << symmetric << " " << round << " " << i;
        EXPECT_EQ(difference(tv.p2[i], plain_tv.p2[i]), "") << symmetric << " " << round << " " << i;
      }
      tv.initnneighbour(n, m.d);
      plain_tv.initnneighbour(n);
    }
    tv.release();
  }
}

// A whole local search from a random tour over a random city table, by the
// product or by the plain twin.
struct Table {
  Nodral nodral;
  int n;
  Table(int cities, unsigned seed, bool symmetric) : n(cities) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> coordinate(0.0, 1000.0);
    std::uniform_real_distribution<double> factor(1.0, 3.0);
    for (int i = 0; i < n; i++) nodral.xyvalues(n, i, coordinate(rng), coordinate(rng));
    double** f = generate_2D_matrix_double(n, n);
    for (int i = 0; i < n; i++)
      for (int j = 0; j <= i; j++) {
        f[i][j] = factor(rng);
        f[j][i] = symmetric ? f[i][j] : factor(rng);
      }
    nodral.distances(f);
    free_2D_matrix(f);
  }
  ~Table() { nodral.release(); }
};

std::vector<int> geni_tour(const Table& t, unsigned seed, bool plain) {
  std::vector<int> tour(t.n);
  for (int c = 0; c < t.n; c++) tour[c] = c;
  std::mt19937 rng(seed);
  std::shuffle(tour.begin(), tour.end(), rng);
  tour.push_back(tour[0]);
  const FloatMatrix& d = t.nodral.d;
  float length = 0.0f;
  for (int s = 0; s < t.n; s++) length = length + d[tour[s] + 1][tour[s + 1] + 1];
  std::unique_ptr<bool[]> visited(new bool[t.n + 1]());
  ant a{tour.data(), visited.get(), static_cast<int>(length)};
  if (plain) {
    plain_tourvex tv;
    plain_geni(&a, t.n, tv, t.nodral.g, d);
    return tour;
  }
  Tourvex tv;
  tourneelem* pri = nullptr;
  geni(&a, t.n, tv, t.nodral.g, d, pri);
  tv.release();
  return tour;
}

TEST(ListGates, WholeLocalSearchesMatchThePlainForm) {
  for (bool symmetric : {true, false})
    for (int n : {13, 150})
      for (unsigned seed : {31u, 32u}) {
        Table t(n, seed, symmetric);
        ASSERT_EQ(t.nodral.d.symmetric, symmetric);
        EXPECT_EQ(geni_tour(t, seed, false), geni_tour(t, seed, true))
            << (symmetric ? "symmetric" : "asymmetric") << " n " << n << " seed " << seed;
      }
}

}  // namespace
