// The passes through a rounding cycle of the US loop, taken in strokes,
// against the same passes taken one step at a time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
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

// Random cycles of 1 to 20 steps: running costs across many binades, on and
// beside their edges, some below zero; sums from a few half units of the
// last place (ties) to a thousand times the cost, a few positive, zero or
// not a number; decisions recorded from the cost itself, now and then one
// of them turned over (a cycle that came another way round). Each case
// is compared with the passes one step at a time, bit for bit, where those
// end within a bounded number of passes.
TEST(RoundingCycles, RandomCyclesPassedInStrokesAsStepByStep) {
  std::mt19937_64 rng(2027);
  std::uniform_real_distribution<double> u01(0.0, 1.0);
  auto below = [&](int k) { return static_cast<int>(u01(rng) * k); };
  constexpr long most_passes = 30000;  // the step-by-step form is run only below this
  int compared = 0, many_passes = 0, turned = 0;
  for (int trial = 0; trial < 4000; trial++) {
    float exc = std::ldexp(1.0f, below(60) - 25);
    if (u01(rng) < 0.3) {
      const int off = below(9) - 4;  // a power of two or a few floats beside it
      for (int i = 0; i < std::abs(off); i++) exc = std::nextafter(exc, off > 0 ? INFINITY : 0.0f);
    } else {
      exc = static_cast<float>(exc * (1.0 + u01(rng)));
    }
    if (u01(rng) < 0.05) exc = -exc;
    const float unit = std::ldexp(1.0f, std::ilogb(exc) - 23);
    const bool halves_only = u01(rng) < 0.25;
    std::vector<float> sums;
    for (int i = below(20); i >= 0; i--) {
      float s = 0.0f;
      if (halves_only || u01(rng) < 0.3)
        s = std::ldexp(0.5f * unit * static_cast<float>(below(14) - 10), below(5) - 2);
      else
        s = static_cast<float>(-std::pow(10.0, -8.0 + 11.0 * u01(rng)) * std::fabs(exc) *
                               (u01(rng) < 0.85 ? 1.0 : -1.0));
      if (u01(rng) < 0.02) s = 0.0f;
      if (u01(rng) < 0.01) s = std::nanf("");
      sums.push_back(s);
    }
    std::vector<cycle_step> cycle = recorded(sums, exc);
    float again = exc;  // the cost after the recorded pass
    bool any_taken = false;
    for (const cycle_step& s : cycle)
      if (s.taken) {
        again = s.sum + again;
        any_taken = true;
      }
    if (!any_taken) continue;  // no cycle: exc could not fall
    if (u01(rng) < 0.1) {
      cycle[below(static_cast<int>(cycle.size()))].taken ^= true;
      turned++;
    }
    const float start = u01(rng) < 0.8 ? again : exc;
    long passes = 0;
    const float fast = pass_through_cycle(cycle.data(), cycle.size(), start, passes);
    if (passes > most_passes) continue;
    long plain_passes = 0;
    const float plain = pass_by_pass(cycle, start, plain_passes);
    SCOPED_TRACE(::testing::Message() << "trial " << trial << " from " << std::hexfloat << start);
    EXPECT_EQ(std::memcmp(&fast, &plain, sizeof fast), 0) << std::hexfloat << fast << " " << plain;
    EXPECT_EQ(passes, plain_passes);
    compared++;
    if (plain_passes > 100) many_passes++;
  }
  EXPECT_GT(compared, 2000);
  EXPECT_GT(many_passes, 100);
  EXPECT_GT(turned, 100);
}

}  // namespace
