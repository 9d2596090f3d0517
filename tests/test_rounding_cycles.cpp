// The passes through a rounding cycle of the US loop, taken in strokes,
// against the same passes taken one step at a time.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "genius/rounding_cycles.h"

namespace {

// The plain form: passes one step at a time while every decision repeats.
float pass_by_pass(const std::vector<cycle_step>& cycle, float exc, long& passes) {
  passes = 0;
  for (;;) {
    float e = exc;
    for (const cycle_step& s : cycle) {
      const float coutt = s.sum + e;
      const bool take = (0 > s.sum) && (e > coutt);
      if (take != s.taken) return exc;
      if (take) e = coutt;
    }
    exc = e;
    passes++;
  }
}

// A cycle as the loop records it: each step decided from the running cost.
std::vector<cycle_step> recorded(const std::vector<float>& sums, float exc) {
  std::vector<cycle_step> cycle;
  for (float s : sums) {
    const float coutt = s + exc;
    const bool take = (0 > s) && (exc > coutt);
    cycle.push_back({s, take});
    if (take) exc = coutt;
  }
  return cycle;
}

// Sums of a few units in the last place of the running cost, halves
// included (ties), some positive or not a number; running costs near the
// edges of a float range, on both sides of zero.
TEST(RoundingCycles, StrokesGiveTheSameCostAndPassesAsSingleSteps) {
  std::mt19937 rng(7);
  const float starts[] = {27114.9609f, 8191.98633f, 8192.0f, 16384.0039f, 3.0e-3f, 1.0e-4f,
                          -8192.01758f, -4095.99951f, 220.0f, 1.0e-36f};
  int cases = 0, with_strokes = 0;
  for (const float start : starts) {
    for (int trial = 0; trial < 24; trial++) {
      const float unit = std::ldexp(1.0f, std::ilogb(start) - 23);
      std::uniform_int_distribution<int> halves(-9, 4);
      std::uniform_int_distribution<int> length(1, 6);
      std::vector<float> sums;
      const int k = length(rng);
      for (int i = 0; i < k; i++) sums.push_back(0.5f * unit * static_cast<float>(halves(rng)));
      if (trial % 7 == 0) sums.push_back(std::nanf(""));
      if (trial % 5 == 0) sums.push_back(-unit * 0.25f);  // always absorbed
      const std::vector<cycle_step> cycle = recorded(sums, start);
      bool any_taken = false;
      for (const cycle_step& s : cycle) any_taken = any_taken || s.taken;
      if (!any_taken) continue;  // no cycle: exc could not fall
      // The loop meets the state again with the cost after the recorded pass.
      float again = start;
      long ignored = 0;
      for (const cycle_step& s : cycle)
        if (s.taken) again = s.sum + again;
      const float plain = pass_by_pass(cycle, again, ignored);
      long plain_passes = ignored;
      long passes = 0;
      const float fast = pass_through_cycle(cycle.data(), cycle.size(), again, passes);
      SCOPED_TRACE(::testing::Message() << "start " << start << " trial " << trial);
      EXPECT_EQ(fast, plain);
      EXPECT_EQ(passes, plain_passes);
      cases++;
      if (plain_passes > 3) with_strokes++;
    }
  }
  EXPECT_GT(cases, 60);
  EXPECT_GT(with_strokes, 30);
}

}  // namespace
