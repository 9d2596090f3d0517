#include "environment/swap_changes.h"

#include <cmath>
#include <cstdlib>
#include <numeric>

int swap_pair_count(double change_degree, int cities) {
  // The degree is the double nearest h / 100, so 100 * D is within a few
  // units in its last place of the whole number h.
  const long long hundredths = std::llround(change_degree * 100.0);
  long long pairs = hundredths * cities / 200;
  if (pairs < 0) pairs = 0;
  if (pairs > cities / 2) pairs = cities / 2;
  return static_cast<int>(pairs);
}

void draw_swap_pairs(int cities, int pairs, rand_mirror* stream, std::vector<int>& order) {
  order.resize(static_cast<std::size_t>(cities));
  std::iota(order.begin(), order.end(), 0);
  for (int i = 0; i < 2 * pairs; i++) {
    const int value = stream != nullptr ? stream->next() : std::rand();
    const int j = i + value % (cities - i);
    const int held = order[i];
    order[i] = order[j];
    order[j] = held;
  }
}

void swap_places(const std::vector<int>& order, int pairs, std::vector<int>& placed_at) {
  for (int p = 0; p < pairs; p++) {
    const int a = order[2 * p], b = order[2 * p + 1];
    const int held = placed_at[a];
    placed_at[a] = placed_at[b];
    placed_at[b] = held;
  }
}

swap_placements::swap_placements(int cities, double change_degree, unsigned seed, bool draw_from_copy)
    : cities_(cities),
      pairs_(swap_pair_count(change_degree, cities)),
      seed_(seed),
      draw_from_copy_(draw_from_copy),
      stream_(seed) {
  std::vector<int> identity(static_cast<std::size_t>(cities));
  std::iota(identity.begin(), identity.end(), 0);
  kept_.push_back(std::move(identity));
}

const std::vector<int>& swap_placements::placement(int index) {
  while (static_cast<int>(kept_.size()) <= index) draw_next();
  return kept_[static_cast<std::size_t>(index)];
}

void swap_placements::draw_next() {
  if (draw_from_copy_) {
    draw_swap_pairs(cities_, pairs_, &stream_, order_);
  } else {
    // Someone else may have drawn from rand since: the stream again from
    // its start, past the draws already taken (2k per environment).
    std::srand(seed_);
    for (long taken = 0; taken < draws_taken_; taken++) std::rand();
    draw_swap_pairs(cities_, pairs_, nullptr, order_);
  }
  draws_taken_ += 2L * pairs_;
  std::vector<int> next = kept_.back();
  swap_places(order_, pairs_, next);
  kept_.push_back(std::move(next));
}
