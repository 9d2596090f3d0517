// One set of neighbour lists for both directions: the city table marks the
// float matrix it fills as symmetric only when every pair holds the same
// bits both ways, and on such a matrix the lists read from p1 as p2 (and
// so whole local searches) come out as the plain twin's two lists
// (tests/reference/genius).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "colony/colony.h"
#include "environment/matrix.h"
#include "environment/traffic.h"
#include "genius/nodral.h"
#include "genius/tourvex.h"
#include "tests/reference/genius/plain_tourvex.h"

namespace {

// A city table of n random cities whose float matrix is filled from
// factors that are symmetric unless `broken_pair` names a pair (0-based)
// whose two directions get different factors, or is every_pair: each
// direction of every pair then gets a factor of its own.
const std::pair<int, int> every_pair{-2, -2};
struct Table {
  Nodral nodral;
  int n;
  Table(int cities, unsigned seed, bool traffic, std::pair<int, int> broken_pair = {-1, -1})
      : n(cities) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> coordinate(0.0, 1000.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < n; i++) nodral.xyvalues(n, i, coordinate(rng), coordinate(rng));
    double** f = generate_2D_matrix_double(n, n);
    for (int i = 0; i < n; i++)
      for (int j = 0; j <= i; j++)
        f[i][j] = f[j][i] = traffic && unit(rng) < 0.5 ? 1.0 + 2.0 * unit(rng) : 1.0;
    if (broken_pair.first >= 0) f[broken_pair.first][broken_pair.second] += 0.25;
    if (broken_pair == every_pair)
      for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) f[i][j] = 1.0 + 2.0 * unit(rng);
    nodral.distances(f);
    free_2D_matrix(f);
  }
  ~Table() { nodral.release(); }
};

std::vector<int> shuffled_cities(int n, unsigned seed) {
  std::vector<int> order(n);
  for (int c = 0; c < n; c++) order[c] = c;
  std::mt19937 rng(seed);
  std::shuffle(order.begin(), order.end(), rng);
  return order;
}

// Everything of a list that a reader or a later offer sees.
bool same_list(const proxnoeud& a, const proxnoeud& b) {
  for (int s = 1; s <= 4; s++)
    if (a.nn[s] != b.nn[s]) return false;
  return a.leplusloin == b.leplusloin && std::memcmp(&a.maxdist, &b.maxdist, sizeof(float)) == 0;
}

TEST(SharedLists, TheFillMarksTheMatrixSymmetricOnlyWhenItIs) {
  struct Case {
    const char* name;
    int n;
    bool traffic;
    std::pair<int, int> broken;
    bool symmetric;
  };
  const Case cases[] = {
      {"no traffic", 60, false, {-1, -1}, true},
      {"symmetric traffic", 60, true, {-1, -1}, true},
      {"one pair's factors differ", 60, true, {17, 3}, false},
      {"the pair in the last corner", 70, true, {68, 69}, false},  // a partial tile
      {"across the first tile", 70, true, {0, 40}, false},
  };
  for (const Case& c : cases) {
    Table t(c.n, 11, c.traffic, c.broken);
    EXPECT_EQ(t.nodral.d.symmetric, c.symmetric) << c.name;
  }
}

TEST(SharedLists, AMatrixNotFilledIsNotMarked) {
  Table t(30, 5, true);
  // Marked once, then filled again from asymmetric factors.
  ASSERT_TRUE(t.nodral.d.symmetric);
  double** f = generate_2D_matrix_double(30, 30);
  for (int i = 0; i < 30; i++)
    for (int j = 0; j < 30; j++) f[i][j] = 1.0 + (i < j ? 0.5 : 0.0);
  t.nodral.distances(f);
  EXPECT_FALSE(t.nodral.d.symmetric);
  free_2D_matrix(f);

  // An environment whose float matrix the table cannot fill (other size).
  environment env(30, 5);
  env.d.symmetric = true;
  initialize_traffic_factors(env);
  int** lengths = generate_2D_matrix_int(30, 30);
  Nodral other;
  other.xyvalues(20, 0, 0.0, 0.0);
  compute_distances(env, lengths, other);
  EXPECT_FALSE(env.d.symmetric);
  free_2D_matrix(lengths);
  other.release();

  // A hand-written matrix claims nothing.
  EXPECT_FALSE(FloatMatrix{}.symmetric);
}

// Lists built for one offer order, by the product or by the plain twin.
template <class LocalSearch>
struct Built {
  LocalSearch tv;
  Built(const Table& t, const FloatMatrix& d, const std::vector<int>& order) {
    tv.reserve(t.n);
    tv.initnneighbour(t.n, d);
    for (int c : order) tv.ajoutenoeudprox(c, t.n, d);
  }
  ~Built() { tv.release(); }
};

TEST(SharedLists, ListsAreThePlainOnes) {
  struct Case {
    const char* name;
    int n;
    bool traffic;
    std::pair<int, int> broken;
    bool shared;  // the product reads p1 as p2
  };
  const Case cases[] = {
      {"few cities, no traffic", 5, false, {-1, -1}, true},
      {"symmetric traffic", 90, true, {-1, -1}, true},
      {"one asymmetric pair", 90, true, {4, 9}, false},
      {"asymmetric traffic", 90, true, every_pair, false},
  };
  for (const Case& c : cases)
    for (unsigned seed : {1u, 2u, 3u}) {
      Table t(c.n, seed, c.traffic, c.broken);
      const std::vector<int> order = shuffled_cities(c.n, seed + 100);
      Built<Tourvex> on(t, t.nodral.d, order);
      Built<plain_tourvex> off(t, t.nodral.d, order);
      EXPECT_EQ(on.tv.p2 == on.tv.p1, c.shared) << c.name;
      for (int i = 1; i <= c.n; i++) {
        EXPECT_TRUE(same_list(on.tv.p1[i], off.tv.p1[i])) << c.name << " city " << i;
        EXPECT_TRUE(same_list(on.tv.p2[i], off.tv.p2[i])) << c.name << " city " << i;
      }
    }
}

TEST(SharedLists, TheFormWithoutAMatrixKeepsTheListsApart) {
  Table t(12, 4, true);
  Built<Tourvex> shared(t, t.nodral.d, shuffled_cities(12, 4));
  ASSERT_EQ(shared.tv.p2, shared.tv.p1);
  shared.tv.initnneighbour(12);
  EXPECT_NE(shared.tv.p2, shared.tv.p1);
  for (int i = 1; i <= 12; i++) EXPECT_EQ(shared.tv.p2[i].nn[1], -1);
}

TEST(SharedListsDeathTest, SharedListsRefuseAnAsymmetricMatrix) {
  Table t(12, 4, true);
  Table skew(12, 4, true, {2, 3});
  Tourvex tv;
  tv.reserve(12);
  tv.initnneighbour(12, t.nodral.d);
  EXPECT_DEATH(tv.ajoutenoeudprox(0, 12, skew.nodral.d), "asymmetric");
  tv.release();
}

// A whole local search from a random tour, by the product (sharing the
// lists where the matrix is marked symmetric) or by the plain twin.
std::vector<int> geni_tour(const Table& t, const FloatMatrix& d, unsigned seed, bool product) {
  std::vector<int> tour = shuffled_cities(t.n, seed);
  tour.push_back(tour[0]);
  float length = 0.0f;
  for (int s = 0; s < t.n; s++) length = length + d[tour[s] + 1][tour[s + 1] + 1];
  std::unique_ptr<bool[]> visited(new bool[t.n + 1]());
  ant a{tour.data(), visited.get(), static_cast<int>(length)};
  if (!product) {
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

TEST(SharedLists, WholeLocalSearchesAreThePlainOnes) {
  struct Case {
    const char* name;
    int n;
    std::pair<int, int> broken;
  };
  const Case cases[] = {
      {"symmetric, 60 cities", 60, {-1, -1}},
      {"symmetric, 200 cities", 200, {-1, -1}},
      {"asymmetric, 60 cities", 60, every_pair},
  };
  for (const Case& c : cases)
    for (unsigned seed : {21u, 22u}) {
      Table t(c.n, seed, true, c.broken);
      const std::vector<int> on = geni_tour(t, t.nodral.d, seed, true);
      const std::vector<int> off = geni_tour(t, t.nodral.d, seed, false);
      EXPECT_EQ(on, off) << c.name << " seed " << seed;
      std::vector<int> start = shuffled_cities(c.n, seed);
      start.push_back(start[0]);
      EXPECT_NE(on, start) << c.name << ": the search changed nothing";
    }
}

}  // namespace
