#include "driver/random.h"

#include <cstdlib>

double env_random_number(double low, double high) {
  const int r = std::rand();
  const int k = r % 10000;
  const double u = k / 10000.0;
  return (high - low) * u + low;
}
