// The draws of one environment, kept packed for the later trials: one bit
// per pair of the lower triangle (row by row, diagonal included), set for a
// pair that drew a step, and the steps of those pairs in the same order.
// With traffic on a tenth of the pairs this is about a sixth of one code
// per pair, so that the draws of every environment of a trial fit the
// budget on larger instances too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct packed_draws {
  std::vector<std::uint64_t> drew;   // bit p % 64 of word p / 64: pair p drew a step
  std::vector<unsigned short> steps;  // the drawn steps in pair order, then one spare entry
};

// Packs the codes of `pairs` pairs (a step, or no_traffic for a pair
// without traffic).
packed_draws pack_draws(const unsigned short* codes, std::size_t pairs);
// The codes again, for `pairs` pairs.
void unpack_draws(const packed_draws& draws, unsigned short* codes, std::size_t pairs);
// The bytes a packed set of draws holds.
std::size_t packed_bytes(const packed_draws& draws);

// Reads packed draws pair by pair: the step of each pair, or `none` for a
// pair that drew none, without a branch (pairs with traffic fall at random).
class packed_reader {
 public:
  packed_reader(const packed_draws& draws, unsigned short none)
      : drew_(draws.drew.data()), steps_(draws.steps.data()), none_(none) {}
  unsigned next() {
    const unsigned drew = static_cast<unsigned>(drew_[pair_ >> 6] >> (pair_ & 63)) & 1u;
    // Selected by a mask, not a branch; steps_[taken_] always exists (the
    // spare entry after the last step).
    const unsigned mask = 0u - drew;
    const unsigned step = (steps_[taken_] & mask) | (none_ & ~mask);
    taken_ += drew;
    pair_++;
    return step;
  }

 private:
  const std::uint64_t* drew_;
  const unsigned short* steps_;
  unsigned none_;
  std::size_t pair_ = 0, taken_ = 0;
};
