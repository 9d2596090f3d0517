#include "driver/random.h"

#include <cstdint>
#include <cstdlib>

int env_random_step() { return std::rand() % 10000; }

double env_step_value(int k, double low, double high) {
  const double u = k / 10000.0;
  return (high - low) * u + low;
}

double env_random_number(double low, double high) { return env_step_value(env_random_step(), low, high); }

int colony_stream_start(int seed_block, int trials, int trial) {
  constexpr std::int64_t states = colony_stream_states;
  const std::int64_t offset = (static_cast<std::int64_t>(seed_block) - 1) * trials + (trial - 1);
  return static_cast<int>(1 + offset % states);
}

namespace {

constexpr std::uint64_t modulus = 2147483647;  // 2^31 - 1
constexpr int most_at_once = 256;

// x mod (2^31 - 1) for x < 2^62, by folding the bits above 31 back in.
inline std::uint64_t reduce(std::uint64_t x) {
  x = (x & modulus) + (x >> 31);
  x = (x & modulus) + (x >> 31);
  return x >= modulus ? x - modulus : x;
}

// 16807^i mod (2^31 - 1), i = 0 .. most_at_once: one table for the process,
// built before main and read-only after.
struct multiplier_powers {
  std::uint64_t value[most_at_once + 1];
  multiplier_powers() {
    value[0] = 1;
    for (int i = 1; i <= most_at_once; i++) value[i] = reduce(value[i - 1] * 16807);
  }
};
const multiplier_powers powers;

}  // namespace

// For a state in [1, 2^31 - 2], Schrage's step is exactly 16807 * state
// mod (2^31 - 1), so the i-th state from here is 16807^i * state mod
// (2^31 - 1): each draw is computed on its own instead of after the one
// before it, with the same values. Other states take the steps one by one.
void alg_random_numbers(int* state, int count, double* draws) {
  if (*state < 1 || *state >= static_cast<int>(modulus) || count > most_at_once) {
    for (int i = 0; i < count; i++) draws[i] = alg_random_number(state);
    return;
  }
  const std::uint64_t start = static_cast<std::uint64_t>(*state);
  int value = *state;
  for (int i = 0; i < count; i++) {
    value = static_cast<int>(reduce(powers.value[i + 1] * start));
    draws[i] = value * 4.656612875245797e-10;
  }
  *state = value;
}
