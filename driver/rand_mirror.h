// A copy of the environment stream that the program holds itself. The C
// library's rand after srand(seed) is, on the usual C library, an additive
// feedback generator over 31 words: each output adds the word three places
// back to the word 31 places back (modulo 2^32), keeps the sum, and returns
// it shifted right by one. Its whole state is those 31 words, so a copy of
// the state taken before an environment's draws lets that environment be
// drawn again without replaying the stream from its start.
//
// The copy is used only where it gives the library's own values: at its
// first use in a process for a seed, the first outputs of both after
// srand(seed) are compared (mirrors_library). Where they differ, the
// program draws from rand itself and replays from the start as before.
#pragma once

#include <cstdint>

class rand_mirror {
 public:
  // The state srand(seed) sets, before any draw, for a seed from 1 to
  // 2^31 - 1 (the library takes 0 for 1).
  explicit rand_mirror(unsigned seed);
  // The next value, as the library's rand would give it.
  int next() {
    words_[front_] += words_[rear_];
    const int value = static_cast<int>(words_[front_] >> 1);
    front_ = front_ == last ? 0 : front_ + 1;
    rear_ = rear_ == last ? 0 : rear_ + 1;
    return value;
  }

  // Whether the library's rand gives this copy's values after srand(seed),
  // checked once per process and seed over the first `checked_draws`
  // outputs. The check reseeds the library's rand with srand(seed) when it
  // is done.
  static bool mirrors_library(unsigned seed);
  static constexpr int checked_draws = 100000;

 private:
  static constexpr int words = 31;
  static constexpr int last = words - 1;
  std::uint32_t words_[words];
  int front_ = 3;  // the word the next output updates
  int rear_ = 0;   // the word added to it
};
