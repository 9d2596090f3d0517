// Packed draws read back pair by pair, the plain form of the row reader
// (packed_row_reader) that a build uses.
#pragma once

#include <cstddef>
#include <cstdint>

#include "environment/kept_draws.h"

namespace reference {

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

// The codes again, for `pairs` pairs (no_traffic for a pair without one).
void unpack_draws(const packed_draws& draws, unsigned short* codes, std::size_t pairs);

}  // namespace reference
