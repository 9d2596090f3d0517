// Every cell of one built environment as bytes, for comparisons that also
// tell 0.0 from -0.0: the tables a trial reads (distances, heuristic
// powers, candidate lists, the float matrix and whether it is marked
// symmetric) and, under swaps, where each city stands.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "environment/traffic.h"

struct snapshot {
  std::vector<unsigned char> distances, powers, lists, costs;
  bool symmetric = false;
  std::vector<int> placed_at;
};

template <typename T>
void append(std::vector<unsigned char>& to, const T* from, std::size_t count) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(from);
  to.insert(to.end(), bytes, bytes + count * sizeof(T));
}

inline snapshot take(const environment& e) {
  snapshot s;
  const std::size_t n = static_cast<std::size_t>(e.cities);
  for (std::vector<unsigned char>* table : {&s.distances, &s.powers}) table->reserve(n * n * sizeof(double));
  for (std::size_t i = 0; i < n; i++) {
    append(s.distances, e.distances[i], n);
    append(s.powers, e.heuristic_power[i], n);
    append(s.lists, e.nn_list[i], static_cast<std::size_t>(e.nn_depth));
  }
  append(s.costs, e.d.cells, static_cast<std::size_t>(e.d.stride) * static_cast<std::size_t>(e.d.stride));
  s.symmetric = e.d.symmetric;
  s.placed_at = e.placed_at;
  return s;
}

inline void expect_same(const snapshot& plain, const snapshot& fast, const std::string& where) {
  EXPECT_TRUE(plain.distances == fast.distances) << where << ": distances";
  EXPECT_TRUE(plain.powers == fast.powers) << where << ": heuristic powers";
  EXPECT_TRUE(plain.lists == fast.lists) << where << ": candidate lists";
  EXPECT_TRUE(plain.costs == fast.costs) << where << ": float matrix";
  EXPECT_EQ(plain.symmetric, fast.symmetric) << where << ": float matrix marked symmetric";
  EXPECT_EQ(plain.placed_at, fast.placed_at) << where << ": placement";
}
