// Packed draws give back every pair's code, at the word boundaries of the
// bits too, with traffic nowhere, everywhere, and at random.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "environment/kept_draws.h"
#include "environment/traffic.h"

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
    unpack_draws(packed, back.data(), c.pairs);
    EXPECT_EQ(back.back(), 1234) << c.name << ": wrote past the pairs";
    back.pop_back();
    EXPECT_EQ(back, codes) << c.name;
    // The reader gives a chosen value for a pair without traffic.
    packed_reader reader(packed, traffic_steps);
    for (std::size_t p = 0; p < c.pairs; p++)
      ASSERT_EQ(reader.next(), codes[p] == no_traffic ? unsigned{traffic_steps} : codes[p]) << c.name << ", pair " << p;
  }
}

}  // namespace
