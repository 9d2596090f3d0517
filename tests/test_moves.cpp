// The two moves of a local-search step: unstringing removal (oterx) and GENI
// insertion (ajoutx). Every move must leave a consistent ring whose real
// cost change is the value the move reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "environment/matrix.h"
#include "environment/traffic.h"
#include "genius/nodral.h"
#include "genius/tourvex.h"
#include "tests/local_tables.h"

namespace {

// A local-search state over its own city table and matrix.
struct Instance : LocalTables {
  using LocalTables::LocalTables;

  // Random coordinates and symmetric random traffic factors, through the
  // program's own city table.
  void euclidean(std::mt19937& rng) {
    std::uniform_real_distribution<double> coordinate(0.0, 1000.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Nodral table;
    for (int i = 0; i < n; i++) table.xyvalues(n, i, coordinate(rng), coordinate(rng));
    double** factors = generate_2D_matrix_double(n, n);
    for (int i = 0; i < n; i++)
      for (int j = 0; j <= i; j++) {
        factors[i][j] = unit(rng) < 0.5 ? 1.0 + 2.0 * unit(rng) : 1.0;
        factors[j][i] = factors[i][j];
      }
    table.distances(factors);
    free_2D_matrix(factors);
    for (int i = 1; i <= n; i++) {
      g[i].x = table.g[i].x;
      g[i].y = table.g[i].y;
      for (int j = 1; j <= n; j++) d[i][j] = table.d[i][j];
    }
    table.release();
  }

  // Independent random costs in each direction.
  void asymmetric(std::mt19937& rng) {
    std::uniform_real_distribution<float> cost(1.0f, 100.0f);
    for (int i = 1; i <= n; i++)
      for (int j = 1; j <= n; j++)
        if (i != j) d[i][j] = cost(rng);
  }

  // The ring's cost, summed in double as a reference.
  double cost() const {
    double c = 0.0;
    const tourneelem* e = tv.t.ptr;
    do {
      c += d[e->noeud][e->prochain->noeud];
      e = e->prochain;
    } while (e != tv.t.ptr);
    return c;
  }
};

std::vector<int> random_tour(int n, std::mt19937& rng) {
  std::vector<int> tour(n);
  std::iota(tour.begin(), tour.end(), 1);
  std::shuffle(tour.begin(), tour.end(), rng);
  return tour;
}

// The ring holds every city 1..n except `absent` (0: none), exactly once,
// consistently linked and flagged, with current ranks from the entry.
void expect_valid_ring(Instance& s, int absent, const std::string& where) {
  const int count = absent == 0 ? s.n : s.n - 1;
  testing::internal::CaptureStdout();
  const bool ok = s.tv.numerote_tourne();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << where;
  ASSERT_TRUE(ok) << where;
  EXPECT_EQ(s.tv.t.nbredenoeuds, count) << where;
  std::vector<int> seen(s.g.size(), 0);
  const tourneelem* e = s.tv.t.ptr;
  for (int rank = 1; rank <= count; rank++) {
    ASSERT_EQ(e->rang, rank) << where;
    ASSERT_EQ(s.g[e->noeud].ptrtourne, e) << where;
    ASSERT_EQ(e->prochain->precedent, e) << where;
    seen[e->noeud]++;
    e = e->prochain;
  }
  ASSERT_EQ(e, s.tv.t.ptr) << where;
  for (int c = 0; c < s.tv.slots; c++) {
    const int expected = (c >= 1 && c <= s.n && c != absent) ? 1 : 0;
    ASSERT_EQ(s.tv.t.noeudinterne[c], expected) << where << " flag " << c;
    if (c < static_cast<int>(seen.size())) {
      ASSERT_EQ(seen[c], expected) << where << " city " << c;
    }
  }
  EXPECT_EQ(s.tv.live_elements(), count) << where;
}

// A move's reported change against the real change of the ring's cost: the
// float sums agree with the exact change up to rounding.
void expect_change(double before, double after, float reported, const std::string& where) {
  const double tolerance = 1e-5 * std::max(1.0, before);
  EXPECT_NEAR(after - before, static_cast<double>(reported), tolerance) << where;
}

std::uint32_t bits(float f) {
  std::uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

struct Kind {
  const char* name;
  bool symmetric;
};

// Removes and reinserts every city in turn, on random instances of several
// sizes, checking every intermediate ring and every reported change.
TEST(Moves, EveryRemovalAndInsertionKeepsTheRingAndItsCost) {
  std::set<int> removal_types[2], insertion_types[2];
  const Kind kinds[] = {{"euclidean", true}, {"asymmetric", false}};
  std::mt19937 rng(2024);
  for (const Kind& kind : kinds)
    for (int n : {4, 5, 6, 7, 9, 13, 25, 60}) {
      for (int trial = 0; trial < 6; trial++) {
        Instance s(n);
        if (kind.symmetric)
          s.euclidean(rng);
        else
          s.asymmetric(rng);
        s.build(random_tour(n, rng));
        for (int round = 0; round < 3; round++)
          for (int x = 1; x <= n; x++) {
            const std::string where = std::string(kind.name) + " n=" + std::to_string(n) +
                                      " trial " + std::to_string(trial) + " x=" + std::to_string(x);
            const bool x_at_entry = s.tv.t.ptr == s.g[x].ptrtourne;
            const tourneelem* entry = s.tv.t.ptr;
            double before = s.cost();
            s.tv.oterx(x, 3, s.g.data(), s.d);
            if (x_at_entry) {
              EXPECT_EQ(s.tv.t.ptr->noeud, x == 1 ? 2 : 1) << where;
            } else {
              EXPECT_EQ(s.tv.t.ptr, entry) << where;
            }
            expect_valid_ring(s, x, where + " after removal");
            if (HasFatalFailure()) return;
            double after = s.cost();
            expect_change(before, after, s.tv.deltaout, where + " removal");
            removal_types[kind.symmetric].insert(s.tv.last_typeretrait);

            entry = s.tv.t.ptr;
            before = after;
            s.tv.ajoutx(x, 4, s.g.data(), s.d);
            EXPECT_EQ(s.tv.t.ptr, entry) << where;
            EXPECT_NE(s.tv.t.ptr->noeud, x) << where;
            expect_valid_ring(s, 0, where + " after insertion");
            if (HasFatalFailure()) return;
            expect_change(before, s.cost(), s.tv.deltain, where + " insertion");
            insertion_types[kind.symmetric].insert(s.tv.last_typeajout);
          }
      }
    }
  for (int sym = 0; sym < 2; sym++) {
    EXPECT_EQ(removal_types[sym], (std::set<int>{1, 2, 3, 4})) << sym;
    EXPECT_EQ(insertion_types[sym], (std::set<int>{1, 2, 3, 4})) << sym;
  }
}

// The scans only look: each returns its winning move as a record and leaves
// the ring as it was; applying the record is the whole move, as oterx and
// ajoutx make it on a twin ring.
TEST(Moves, ScansReturnTheMoveTheirApplyMakes) {
  const Kind kinds[] = {{"euclidean", true}, {"asymmetric", false}};
  std::mt19937 rng(99);
  for (const Kind& kind : kinds)
    for (int n : {5, 9, 25, 60}) {
      Instance s(n), twin(n);
      if (kind.symmetric)
        s.euclidean(rng);
      else
        s.asymmetric(rng);
      twin.cells = s.cells;
      const std::vector<int> tour = random_tour(n, rng);
      s.build(tour);
      twin.build(tour);
      for (int x = 1; x <= n; x++) {
        const std::string where = std::string(kind.name) + " n=" + std::to_string(n) +
                                  " x=" + std::to_string(x);
        // The entry is moved off x first, as oterx does.
        if (s.tv.t.ptr == s.g[x].ptrtourne) {
          s.tv.t.ptr = s.g[x == 1 ? 2 : 1].ptrtourne;
          s.tv.numerote_tourne();
        }
        const std::vector<int> ring = s.from_entry();
        // Scanned and applied on the ring tracked for the move, as oterx does.
        s.tv.begin_tracking(s.g.data(), s.d);
        const removal_move out = s.tv.best_removal(x, s.g.data(), s.d);
        ASSERT_EQ(s.from_entry(), ring) << where;
        EXPECT_EQ(out.x, x) << where;
        EXPECT_EQ(out.i, prec(x, s.g.data())) << where;
        EXPECT_EQ(out.i2, suiv(x, s.g.data())) << where;
        s.tv.apply_removal(out, s.g.data());
        s.tv.keep_step();
        s.tv.end_tracking();
        s.tv.numerote_tourne();
        twin.tv.oterx(x, 3, twin.g.data(), twin.d);
        ASSERT_EQ(s.from_entry(), twin.from_entry()) << where;
        EXPECT_EQ(bits(s.tv.deltaout), bits(twin.tv.deltaout)) << where;
        EXPECT_EQ(bits(out.delta), bits(twin.tv.deltaout)) << where;
        EXPECT_EQ(type_number(out.type), twin.tv.last_typeretrait) << where;

        const std::vector<int> removed = s.from_entry();
        s.tv.begin_tracking(s.g.data(), s.d);
        const insertion_move in = s.tv.best_insertion(x, 4, s.g.data(), s.d);
        ASSERT_EQ(s.from_entry(), removed) << where;
        EXPECT_EQ(in.x, x) << where;
        s.tv.apply_insertion(in, s.g.data());
        s.tv.keep_step();
        s.tv.end_tracking();
        twin.tv.ajoutx(x, 4, twin.g.data(), twin.d);
        ASSERT_EQ(s.from_entry(), twin.from_entry()) << where;
        EXPECT_EQ(bits(in.delta), bits(twin.tv.deltain)) << where;
        EXPECT_EQ(type_number(in.type), twin.tv.last_typeajout) << where;
        s.tv.numerote_tourne();
        twin.tv.numerote_tourne();
      }
    }
}

}  // namespace

namespace {

// With every cost 0 all candidates tie and the first one in scan order is
// kept. The results were traced by hand through the scans.
TEST(Moves, TiesKeepTheFirstCandidateInScanOrder) {
  Instance s(5);
  s.build({1, 2, 3, 4, 5});
  // Removing 3: the first scan's first admissible pair is nj = 4 (p1[2]
  // = 1, 3, 4 | 5; 1 fits no type-2 stretch, 3 is x) with nl = 1, a type-1
  // removal that reverses 5 .. 1.
  s.tv.oterx(3, 3, s.g.data(), s.d);
  EXPECT_EQ(s.tv.last_typeretrait, 1);
  EXPECT_EQ(s.tv.deltaout, 0.0f);
  EXPECT_EQ(s.from_entry(), (std::vector<int>{1, 5, 2, 4}));
  expect_valid_ring(s, 3, "removal");
  // Reinserting 3: ni = 1, and the first admissible triple is nj = 5, the
  // successor of 1, with nl = 2: the plain insertion between 1 and 5.
  s.tv.ajoutx(3, 4, s.g.data(), s.d);
  EXPECT_EQ(s.tv.last_typeajout, 1);
  EXPECT_EQ(s.tv.deltain, 0.0f);
  EXPECT_EQ(s.from_entry(), (std::vector<int>{1, 3, 5, 2, 4}));
  expect_valid_ring(s, 0, "insertion");
}

// A removal at the entry moves the entry to the lowest-numbered other city
// before the search, so the ring is ranked from there afterwards.
TEST(Moves, RemovalAtTheEntryMovesTheEntry) {
  struct Case {
    std::vector<int> tour;
    int x;
    int entry;
  };
  const Case cases[] = {{{1, 4, 2, 5, 3}, 1, 2}, {{3, 5, 2, 4, 1}, 3, 1}, {{5, 1, 2, 3, 4}, 5, 1}};
  std::mt19937 rng(5);
  for (const Case& c : cases) {
    Instance s(5);
    s.euclidean(rng);
    s.build(c.tour);
    s.tv.oterx(c.x, 3, s.g.data(), s.d);
    EXPECT_EQ(s.tv.t.ptr->noeud, c.entry);
    EXPECT_EQ(ordre(c.entry, s.g.data()), 1);
    expect_valid_ring(s, c.x, "entry");
  }
}

// The plain moves are float sums left to right: pinned bit for bit on a
// square with fractional costs where they are the best choice.
TEST(Moves, PlainMovesAreSummedLeftToRight) {
  Instance s(5);
  // A square 1-2-3-4 of side about 10 and city 5 just outside edge 1-2.
  const float c[6][6] = {{0, 0, 0, 0, 0, 0},
                         {0, 0, 10.1f, 14.3f, 10.7f, 5.3f},
                         {0, 10.1f, 0, 10.3f, 14.9f, 5.9f},
                         {0, 14.3f, 10.3f, 0, 10.7f, 13.1f},
                         {0, 10.7f, 14.9f, 10.7f, 0, 12.7f},
                         {0, 5.3f, 5.9f, 13.1f, 12.7f, 0}};
  for (int i = 1; i <= 5; i++)
    for (int j = 1; j <= 5; j++) s.d[i][j] = c[i][j];
  s.build({1, 5, 2, 3, 4});
  const auto& d = s.d;
  s.tv.oterx(5, 3, s.g.data(), s.d);
  EXPECT_EQ(s.from_entry(), (std::vector<int>{1, 2, 3, 4}));
  // ni = 1, x = 5, ni2 = 2. The plain removal is reached twice: first as
  // type 1 (nj = ni2 = 2, nl = 3), then as type 3 (nj = ni = 1, nl = 4).
  // Their float sums differ in the last bit and the lower one wins.
  const float type1 = d[2][3] + d[1][2] + d[3][4] - d[1][5] - d[5][2] - d[2][3] - d[3][4];
  const float type3 = d[4][1] + d[1][2] + d[3][4] - d[1][5] - d[5][2] - d[4][1] - d[3][4];
  ASSERT_LT(type3, type1);
  EXPECT_EQ(s.tv.last_typeretrait, 3);
  EXPECT_EQ(s.tv.deltaout, type3);
  s.tv.ajoutx(5, 4, s.g.data(), s.d);
  EXPECT_EQ(s.from_entry(), (std::vector<int>{1, 5, 2, 3, 4}));
  EXPECT_EQ(s.tv.last_typeajout, 1);
  // ni = 1, nj = suivni = 2, nl = suivnj = 3, suivnl = 4.
  const float in = d[5][2] + d[1][5] + d[2][3] + d[3][4] - d[1][2] - d[2][3] - d[3][4];
  EXPECT_EQ(s.tv.deltain, in);
}

// Fewer cities than the moves need: the plain removal and insertion.
TEST(Moves, TinyRingsFallBackToPlainMoves) {
  std::mt19937 rng(3);
  Instance s(3);
  s.euclidean(rng);
  s.build({1, 2, 3});
  s.tv.oterx(2, 3, s.g.data(), s.d);
  EXPECT_EQ(s.tv.last_typeretrait, 0);
  EXPECT_EQ(s.from_entry(), (std::vector<int>{1, 3}));
  expect_valid_ring(s, 2, "three-city removal");
  s.tv.oterx(3, 3, s.g.data(), s.d);
  EXPECT_EQ(s.from_entry(), (std::vector<int>{1}));
  EXPECT_EQ(s.tv.deltaout, -(s.d[1][3] + s.d[3][1]));
  s.tv.ajoutx(2, 4, s.g.data(), s.d);
  EXPECT_EQ(s.tv.last_typeajout, 0);
  EXPECT_EQ(s.from_entry(), (std::vector<int>{1, 2}));
  s.tv.ajoutx(3, 4, s.g.data(), s.d);
  EXPECT_EQ(s.tv.t.nbredenoeuds, 3);
  expect_valid_ring(s, 0, "three-city insertion");
}

}  // namespace

namespace {

// Skipping the walks of candidates that cannot win must not change any
// choice: the same moves as the plain twin's, which walks every candidate,
// bit for bit. On rings of two and three cities, the plain moves, whose
// values the scans give with their records.
TEST(Moves, WalkBoundsChangeNoResult) {
  std::mt19937 rng(99);
  long compared = 0;
  for (bool symmetric : {true, false})
    for (int n : {2, 3, 4, 5, 8, 17, 40, 120}) {
      Instance fast(n);
      PlainTables exact(n);
      if (symmetric)
        fast.euclidean(rng);
      else
        fast.asymmetric(rng);
      exact.cells = fast.cells;
      exact.d.cells = exact.cells.data();
      const std::vector<int> tour = random_tour(n, rng);
      fast.build(tour);
      exact.build(tour);
      for (int round = 0; round < 4; round++)
        for (int x = 1; x <= n; x++) {
          fast.tv.oterx(x, 3, fast.g.data(), fast.d);
          exact.tv.oterx(x, 3, exact.g.data(), exact.d);
          ASSERT_EQ(bits(fast.tv.deltaout),
                    bits(exact.tv.deltaout))
              << n << " " << x;
          ASSERT_EQ(fast.from_entry(), exact.from_entry()) << n << " " << x;
          fast.tv.ajoutx(x, 4, fast.g.data(), fast.d);
          exact.tv.ajoutx(x, 4, exact.g.data(), exact.d);
          ASSERT_EQ(bits(fast.tv.deltain),
                    bits(exact.tv.deltain))
              << n << " " << x;
          ASSERT_EQ(fast.from_entry(), exact.from_entry()) << n << " " << x;
          fast.tv.numerote_tourne();
          exact.tv.numerote_tourne();
          compared += 2;
        }
    }
  EXPECT_GT(compared, 0);
}

}  // namespace
