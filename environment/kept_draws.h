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
// The bytes a packed set of draws holds.
std::size_t packed_bytes(const packed_draws& draws);
// How many of the drawn steps give a factor other than 1.0
// (factor_of_step[k] is the factor of step k): the pairs whose heuristic
// power needs pow.
std::size_t busy_pairs(const packed_draws& draws, const double* factor_of_step);

// Reads packed draws as factors, a row of the lower triangle at a time
// (row i: its i + 1 pairs, diagonal included), rows in order. Only the
// pairs that drew a step are visited, through the set bits of each word:
// the row is set to 1.0 first and those pairs' factors put in their cells.
class packed_row_reader {
 public:
  packed_row_reader(const packed_draws& draws, const double* factor_of_step)
      : drew_(draws.drew.data()), steps_(draws.steps.data()), factor_of_step_(factor_of_step) {}
  // The factors of the next row, `row` (0 first), into factors[0..row];
  // the columns whose factor is not 1.0 into `busy`, in column order.
  // Returns how many there are.
  int next_row(int row, double* factors, int* busy) {
    const std::size_t first = pair_, end = pair_ + static_cast<std::size_t>(row) + 1;
    for (int j = 0; j <= row; j++) factors[j] = 1.0;
    int count = 0;
    for (std::size_t w = first >> 6; w <= (end - 1) >> 6; w++) {
      std::uint64_t bits = drew_[w];
      const std::size_t base = w << 6;
      if (base < first) bits &= ~std::uint64_t{0} << (first - base);
      if (end - base < 64) bits &= (std::uint64_t{1} << (end - base)) - 1;
      while (bits != 0) {
        const int j = static_cast<int>(base + static_cast<std::size_t>(__builtin_ctzll(bits)) - first);
        bits &= bits - 1;
        const double factor = factor_of_step_[steps_[taken_++]];
        factors[j] = factor;
        busy[count] = j;  // kept only when the factor is not 1.0: without a branch
        count += factor != 1.0;
      }
    }
    pair_ = end;
    return count;
  }

 private:
  const std::uint64_t* drew_;
  const unsigned short* steps_;
  const double* factor_of_step_;
  std::size_t pair_ = 0, taken_ = 0;
};
