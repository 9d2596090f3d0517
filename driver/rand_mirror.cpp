#include "driver/rand_mirror.h"

#include <cstdlib>

rand_mirror::rand_mirror() {
  // Seed 1 spread over the words by the minimal standard multiplier, then
  // ten rounds of the words thrown away, as the library does.
  std::int64_t word = 1;
  words_[0] = 1;
  for (int i = 1; i < words; i++) {
    word = (16807 * word) % 2147483647;
    words_[i] = static_cast<std::uint32_t>(word);
  }
  for (int i = 0; i < 10 * words; i++) next();
}

bool rand_mirror::mirrors_library() {
  // Checked once, on first use (a thread-safe initialisation); the
  // environment sequence asks before its first draw.
  static const bool same = [] {
    if (RAND_MAX != 2147483647) return false;
    rand_mirror mirror;
    std::srand(1);
    bool equal = true;
    for (int i = 0; i < checked_draws && equal; i++) equal = std::rand() == mirror.next();
    std::srand(1);
    return equal;
  }();
  return same;
}
