/*
 * Turns one code per pair into a bitmap and a dense list of steps, both in pair order, which
 * packed_row_reader walks together.
 */
#include "environment/kept_draws.h"

#include "environment/traffic.h"

packed_draws pack_draws(const unsigned short* codes, std::size_t pairs) {
  packed_draws draws;
  // Rounded up to whole words: 65 pairs take two.
  draws.drew.assign((pairs + 63) / 64, 0);
  std::size_t steps = 0;
  for (std::size_t p = 0; p < pairs; p++) steps += codes[p] != no_traffic;
  draws.steps.reserve(steps + 1);
  for (std::size_t p = 0; p < pairs; p++)
    if (codes[p] != no_traffic) {
      draws.drew[p / 64] |= std::uint64_t{1} << (p % 64);
      draws.steps.push_back(codes[p]);
    }
  draws.steps.push_back(0);  // the spare entry, read but never used
  return draws;
}

std::size_t packed_bytes(const packed_draws& draws) {
  return draws.drew.size() * sizeof(std::uint64_t) + draws.steps.size() * sizeof(unsigned short);
}

std::size_t busy_pairs(const packed_draws& draws, const double* factor_of_step) {
  std::size_t busy = 0;
  // Stops before the spare entry, whose 0 would count as a drawn step.
  for (std::size_t s = 0; s + 1 < draws.steps.size(); s++) busy += factor_of_step[draws.steps[s]] != 1.0;
  return busy;
}
