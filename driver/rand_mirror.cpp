#include "driver/rand_mirror.h"

#include <cstdlib>
#include <mutex>

rand_mirror::rand_mirror(unsigned seed) {
  // The seed spread over the words by the minimal standard multiplier,
  // then ten rounds of the words thrown away, as the library does.
  std::int64_t word = seed == 0 ? 1 : seed;
  words_[0] = static_cast<std::uint32_t>(word);
  for (int i = 1; i < words; i++) {
    word = (16807 * word) % 2147483647;
    words_[i] = static_cast<std::uint32_t>(word);
  }
  for (int i = 0; i < 10 * words; i++) next();
}

bool rand_mirror::mirrors_library(unsigned seed) {
  // Checked on first use for a seed, under a lock of its own (a run asks
  // for its one environment seed before its first draw); the answers for
  // the last few seeds are remembered, in static storage. The check draws
  // from rand, which nothing else draws from then.
  static std::mutex lock;
  struct answer {
    unsigned seed;
    bool same;
  };
  static answer remembered[8];
  static int filled = 0, next = 0;
  std::lock_guard<std::mutex> hold(lock);
  for (int a = 0; a < filled; a++)
    if (remembered[a].seed == seed) return remembered[a].same;
  bool same = RAND_MAX == 2147483647;
  if (same) {
    rand_mirror mirror(seed);
    std::srand(seed);
    for (int i = 0; i < checked_draws && same; i++) same = std::rand() == mirror.next();
    std::srand(seed);
  }
  remembered[next] = answer{seed, same};
  next = (next + 1) % 8;
  if (filled < 8) filled++;
  return same;
}
