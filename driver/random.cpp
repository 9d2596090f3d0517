#include "driver/random.h"

#include <cstdlib>

double env_random_number(double low, double high) {
  const int r = std::rand();
  const int k = r % 10000;
  const double u = k / 10000.0;
  return (high - low) * u + low;
}

// Minimal standard generator, multiplier 16807, modulus 2^31 - 1, with
// Schrage's factorisation so that nothing leaves 32-bit signed range.
double alg_random_number(int* state) {
  const int k = *state / 127773;
  *state = 16807 * (*state - k * 127773) - 2836 * k;
  if (*state < 0) *state += 2147483647;
  return *state * 4.656612875245797e-10;
}
