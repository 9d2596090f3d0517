// Packed draws give back every pair's code, at the word boundaries of the
// bits too, with traffic nowhere, everywhere, and at random; read a row of
// the lower triangle at a time, they give every pair's factor and the
// columns whose factor is not 1.0.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "environment/kept_draws.h"
#include "environment/traffic.h"
#include "tests/reference/kept_draws.h"

namespace {

TEST(KeptDraws, PackedCodesComeBackPairByPair) {
  struct Case {
    const char* name;
    std::size_t pairs;
    int busy_per_hundred;  // pairs with a step, per hundred
  };
  const Case cases[] = {
      {"no pairs", 0, 50},          {"one pair without traffic", 1, 0}, {"one pair with traffic", 1, 100},
      {"one word, all traffic", 64, 100}, {"a word and one", 65, 100},   {"none of 129", 129, 0},
      {"a tenth of 5000", 5000, 10}, {"nine tenths of 5000", 5000, 90},
  };
  std::mt19937 rng(5);
  for (const Case& c : cases) {
    std::vector<unsigned short> codes(c.pairs);
    for (unsigned short& code : codes) {
      const bool drew = static_cast<int>(rng() % 100) < c.busy_per_hundred;
      code = drew ? static_cast<unsigned short>(rng() % traffic_steps) : no_traffic;
    }
    if (c.pairs > 1) codes.back() = traffic_steps - 1;  // the largest step, last
    std::size_t busy = 0;
    for (unsigned short code : codes) busy += code != no_traffic;
    const packed_draws packed = pack_draws(codes.data(), codes.size());
    EXPECT_EQ(packed.steps.size(), busy + 1) << c.name;
    EXPECT_EQ(packed_bytes(packed), (c.pairs + 63) / 64 * 8 + (busy + 1) * 2) << c.name;
    std::vector<unsigned short> back(c.pairs + 1, 1234);
    reference::unpack_draws(packed, back.data(), c.pairs);
    EXPECT_EQ(back.back(), 1234) << c.name << ": wrote past the pairs";
    back.pop_back();
    EXPECT_EQ(back, codes) << c.name;
    // The reader gives a chosen value for a pair without traffic.
    reference::packed_reader reader(packed, traffic_steps);
    for (std::size_t p = 0; p < c.pairs; p++)
      ASSERT_EQ(reader.next(), codes[p] == no_traffic ? unsigned{traffic_steps} : codes[p]) << c.name << ", pair " << p;
  }
}

// Rows of 1, 2, 8 (36 pairs), 11 (66: the first word ends inside row 10)
// and 120 cities, the steps of a third of them giving 1.0: the row reader
// gives the factor the pair by pair reader gives, and as busy columns just
// those whose factor is not 1.0.
TEST(KeptDraws, RowsGiveEveryFactorAndTheBusyColumns) {
  std::vector<double> factor_of_step(traffic_steps + 1);
  for (int k = 0; k < traffic_steps; k++) factor_of_step[k] = k % 3 == 0 ? 1.0 : 1.0 + k / 8192.0;
  factor_of_step[traffic_steps] = 1.0;
  std::mt19937 rng(9);
  for (int rows : {1, 2, 8, 11, 120})
    for (int busy_per_hundred : {0, 30, 100}) {
      const std::string where = std::to_string(rows) + " rows, " + std::to_string(busy_per_hundred) + "% traffic";
      std::vector<unsigned short> codes(static_cast<std::size_t>(rows) * (rows + 1) / 2);
      for (unsigned short& code : codes)
        code = static_cast<int>(rng() % 100) < busy_per_hundred ? static_cast<unsigned short>(rng() % traffic_steps)
                                                                 : no_traffic;
      const packed_draws packed = pack_draws(codes.data(), codes.size());
      reference::packed_reader pairs(packed, traffic_steps);
      packed_row_reader reader(packed, factor_of_step.data());
      std::size_t busy_total = 0;
      for (int i = 0; i < rows; i++) {
        std::vector<double> factors(static_cast<std::size_t>(i) + 2, -1.0);
        std::vector<int> busy(static_cast<std::size_t>(i) + 1, -1);
        const int count = reader.next_row(i, factors.data(), busy.data());
        std::vector<int> want_busy;
        for (int j = 0; j <= i; j++) {
          const double want = factor_of_step[pairs.next()];
          ASSERT_EQ(factors[j], want) << where << ", row " << i << ", column " << j;
          if (want != 1.0) want_busy.push_back(j);
        }
        EXPECT_EQ(factors[i + 1], -1.0) << where << ", row " << i << ": wrote past the row";
        busy.resize(static_cast<std::size_t>(count));
        ASSERT_EQ(busy, want_busy) << where << ", row " << i;
        busy_total += want_busy.size();
      }
      EXPECT_EQ(busy_pairs(packed, factor_of_step.data()), busy_total) << where;
    }
}

}  // namespace
