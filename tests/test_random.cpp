// The two random streams: the colony's minimal standard generator over
// `seed`, and the environment's draws from rand mapped onto an interval.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/rand_mirror.h"
#include "driver/random.h"

namespace {

// The state after one step, computed in 64-bit arithmetic as the plain
// product 16807 * state mod (2^31 - 1), with nothing to overflow.
int reference_step(int state) {
  return static_cast<int>(static_cast<std::int64_t>(state) * 16807 % 2147483647);
}

// The first `count` values of rand after srand(1).
std::vector<int> raw_rand_after_srand1(int count) {
  std::srand(1);
  std::vector<int> values(count);
  for (int& v : values) v = std::rand();
  return values;
}

// ---- colony stream ---------------------------------------------------------

TEST(ColonyStream, FirstStatesFromEachTrialSeed) {
  struct Case {
    int seed;
    int state_after;
  };
  const Case cases[] = {{1, 16807}, {2, 33614}, {30, 504210}};
  for (const Case& c : cases) {
    int state = c.seed;
    const double value = alg_random_number(&state);
    EXPECT_EQ(state, c.state_after) << "seed " << c.seed;
    EXPECT_EQ(value, c.state_after * 4.656612875245797e-10) << "seed " << c.seed;
  }
}

TEST(ColonyStream, SequenceFromSeedOne) {
  int state = 1;
  EXPECT_EQ(alg_random_number(&state), 7.826369259425611e-06);
  EXPECT_EQ(state, 16807);
  EXPECT_EQ(alg_random_number(&state), 0.13153778814316625);
  EXPECT_EQ(state, 282475249);
  alg_random_number(&state);
  EXPECT_EQ(state, 1622650073);
  for (int k = 4; k <= 10000; k++) alg_random_number(&state);
  EXPECT_EQ(state, 1043618065);
}

// The value is the state times the double nearest 1/(2^31 - 1); a quotient
// by 2147483647.0 differs in the last bit for some states, the 145th state
// from seed 1 among them.
TEST(ColonyStream, ValueIsAProductWithTheConstantNotAQuotient) {
  int state = 1;
  double value = 0.0;
  for (int k = 1; k <= 145; k++) value = alg_random_number(&state);
  ASSERT_EQ(state, 2111631616);
  EXPECT_EQ(value, 0.9833050970841688);
  EXPECT_NE(value, 2111631616 / 2147483647.0);
}

// Schrage's method must agree with the exact modular product at the states
// where its two terms are largest or change sign, without overflowing.
TEST(ColonyStream, AgreesWithTheModularProductAtExtremeStates) {
  const int states[] = {1, 127772, 127773, 127774, 2836 * 127773, 1043618065,
                        2147483645, 2147483646};
  for (int s : states) {
    int state = s;
    const double value = alg_random_number(&state);
    EXPECT_EQ(state, reference_step(s)) << "from " << s;
    EXPECT_GT(value, 0.0) << "from " << s;
    EXPECT_LT(value, 1.0) << "from " << s;
  }
}

TEST(ColonyStream, StateZeroStaysZero) {
  int state = 0;
  for (int k = 0; k < 3; k++) {
    EXPECT_EQ(alg_random_number(&state), 0.0);
    EXPECT_EQ(state, 0);
  }
}

// The colony stream never touches rand, so it cannot shift the environments.
TEST(ColonyStream, DoesNotDrawFromTheEnvironmentStream) {
  const std::vector<int> expected = raw_rand_after_srand1(3);
  std::srand(1);
  int state = 7;
  for (int k = 0; k < 1000; k++) alg_random_number(&state);
  for (int v : expected) EXPECT_EQ(std::rand(), v);
}

// Many draws at once give the values and the final state of one draw after
// another: from ordinary states, from the ends of the state range, from
// states the generator never reaches (0, negative, 2^31 - 1), and for
// counts up to and beyond what is computed at once.
TEST(ColonyStream, DrawsAtOnceMatchDrawsOneByOne) {
  const int states[] = {1, 2, 30, 16807, 1043618065, 2147483646, 2147483645, 0, -5, 2147483647};
  const int counts[] = {0, 1, 2, 50, 256, 257};
  for (int start : states)
    for (int count : counts) {
      int one_by_one = start;
      std::vector<double> expected(static_cast<std::size_t>(count));
      for (double& v : expected) v = alg_random_number(&one_by_one);
      int at_once = start;
      std::vector<double> drawn(static_cast<std::size_t>(count), -1.0);
      alg_random_numbers(&at_once, count, drawn.data());
      EXPECT_EQ(at_once, one_by_one) << "state " << start << ", " << count << " draws";
      EXPECT_EQ(drawn, expected) << "state " << start << ", " << count << " draws";
    }
  std::uint32_t lcg = 12345;
  for (int trial = 0; trial < 2000; trial++) {
    lcg = lcg * 1664525u + 1013904223u;
    const int start = 1 + static_cast<int>(lcg % 2147483646u);
    int one_by_one = start;
    int at_once = start;
    double expected[50];
    double drawn[50];
    for (double& v : expected) v = alg_random_number(&one_by_one);
    alg_random_numbers(&at_once, 50, drawn);
    ASSERT_EQ(at_once, one_by_one) << "state " << start;
    ASSERT_TRUE(std::equal(drawn, drawn + 50, expected)) << "state " << start;
  }
}

// ---- environment stream ----------------------------------------------------

#ifdef __GLIBC__
// The platform's sequence after srand(1) starts 1804289383, 846930886.
TEST(EnvironmentStream, FirstDrawsOnThisPlatform) {
  std::srand(1);
  EXPECT_EQ(env_random_number(0.0, 1.0), 0.9383);
  EXPECT_EQ(env_random_number(0.0, 2.0), 2.0 * 0.0886);
}
#endif

// Each draw is one rand value r, k = r mod 10000, and (high - low) * (k /
// 10000.0) + low in that order, for any interval.
TEST(EnvironmentStream, MapsEachRandValueOntoTheInterval) {
  struct Interval {
    double low;
    double high;
  };
  const Interval intervals[] = {{0.0, 1.0}, {0.0, 2.0}, {0.1, 0.7}, {-3.0, 5.5}};
  const std::vector<int> raw = raw_rand_after_srand1(2000);
  for (const Interval& in : intervals) {
    std::srand(1);
    for (std::size_t n = 0; n < raw.size(); n++) {
      const double u = (raw[n] % 10000) / 10000.0;
      ASSERT_EQ(env_random_number(in.low, in.high), (in.high - in.low) * u + in.low)
          << "draw " << n + 1 << " on [" << in.low << ", " << in.high << ")";
    }
  }
}

// On [0, 1): 0.0 when rand returns a multiple of 10000, never 1.0, at most
// 0.9999. On [0, 2): 0.0 to 1.9998 in steps of 0.0002.
TEST(EnvironmentStream, RangeAndStepOfTheDraws) {
  const int draws = 200000;
  const std::vector<int> raw = raw_rand_after_srand1(draws);

  std::srand(1);
  double smallest = 1.0, largest = 0.0;
  bool saw_multiple = false;
  for (int n = 0; n < draws; n++) {
    const double v = env_random_number(0.0, 1.0);
    if (raw[n] % 10000 == 0) {
      saw_multiple = true;
      EXPECT_EQ(v, 0.0) << "draw " << n + 1;
    }
    smallest = std::min(smallest, v);
    largest = std::max(largest, v);
  }
  ASSERT_TRUE(saw_multiple);
  EXPECT_EQ(smallest, 0.0);
  EXPECT_EQ(largest, 0.9999);

  std::srand(1);
  smallest = 2.0;
  largest = 0.0;
  for (int n = 0; n < draws; n++) {
    const double v = env_random_number(0.0, 2.0);
    const double steps = v / 0.0002;
    ASSERT_NEAR(steps, static_cast<double>(static_cast<long>(steps + 0.5)), 1e-6) << v;
    smallest = std::min(smallest, v);
    largest = std::max(largest, v);
  }
  EXPECT_EQ(smallest, 0.0);
  EXPECT_EQ(largest, 1.9998);
}

TEST(EnvironmentStream, SrandOneRestartsTheSameSequence) {
  std::srand(1);
  std::vector<double> first(500);
  for (double& v : first) v = env_random_number(0.0, 2.0);
  std::srand(1);
  for (double v : first) EXPECT_EQ(env_random_number(0.0, 2.0), v);
}

}  // namespace

// The program's copy of the environment stream gives rand's values after
// srand of any environment seed (the library takes 0 for 1), far beyond
// the draws checked at start-up, and a copy of its state goes on from where
// it was taken.
TEST(EnvironmentStream, TheProgramsCopyIsRandForEverySeed) {
  for (const unsigned seed : {1u, 2u, 0u, 12345u, 2147483646u, 2147483647u}) {
    SCOPED_TRACE(seed);
    ASSERT_TRUE(rand_mirror::mirrors_library(seed));
    rand_mirror mirror(seed);
    std::srand(seed);
    for (int i = 0; i < 3 * rand_mirror::checked_draws; i++) ASSERT_EQ(mirror.next(), std::rand()) << "draw " << i;
    rand_mirror saved = mirror;
    std::vector<int> after;
    for (int i = 0; i < 1000; i++) after.push_back(mirror.next());
    for (int i = 0; i < 1000; i++) ASSERT_EQ(saved.next(), after[i]) << "draw " << i << " after the copy";
    for (int v : after) ASSERT_EQ(std::rand(), v);
  }
  rand_mirror one(1), two(2);
  EXPECT_NE(one.next(), two.next());
}

// Trial t's colony stream start under seed block N: block 1 is the trial
// numbers, each block goes on where the one before ended, a single trial
// starts at its block's number, and the starts wrap within the stream's
// 2^31 - 2 states, never at 0 or 2^31 - 1, also where the product leaves
// an int.
TEST(ColonyStream, StartOfEachTrialUnderASeedBlock) {
  struct Case {
    int block, trials, trial, start;
  } cases[] = {
      {1, 30, 1, 1},
      {1, 30, 30, 30},
      {2, 30, 1, 31},
      {2, 30, 30, 60},
      {3, 10, 4, 24},
      {1, 1, 1, 1},
      {7, 1, 1, 7},
      {2147483646, 1, 1, 2147483646},
      {2147483647, 1, 1, 1},  // 2^31 - 1 is a state the stream would stand still at
      {2147483647, 30, 30, 30},  // block 2^31 - 1 wraps onto block 1
      {71582789, 30, 1, 2147483641},
      {71582789, 30, 6, 2147483646},
      {71582789, 30, 7, 1},
      {2, 2147483646, 2147483646, 2147483646},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.block) + " " + std::to_string(c.trials) + " " + std::to_string(c.trial));
    EXPECT_EQ(colony_stream_start(c.block, c.trials, c.trial), c.start);
  }
  for (int t = 1; t <= 30; t++) EXPECT_EQ(colony_stream_start(1, 30, t), t);
}
