#include <cstdint>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <vector>

#include "colony/colony.h"
#include "environment/instance.h"
#include "stats/stats.h"

double distance_between(const ant* a, const ant* b) {
  std::vector<int> position(static_cast<std::size_t>(problem_size));
  for (int i = 0; i < problem_size; i++) position[b->tour[i]] = i;
  int shared = 0;
  for (int i = 0; i < problem_size; i++) {
    const int c = a->tour[i];
    const int d = a->tour[i + 1];
    const int p = position[c];
    const int q = p == 0 ? problem_size - 1 : p - 1;
    if (b->tour[p + 1] == d)
      shared++;
    else if (b->tour[q] == d)
      shared++;
  }
  return 1.0 - static_cast<double>(shared) / problem_size;
}

namespace {

// Per ant and city, the next and the previous city of its tour, held in
// the narrowest type that numbers every city, so that a pair's comparison
// covers as many cities per vector instruction as possible.
std::vector<std::uint8_t> successor8, predecessor8;
std::vector<std::uint16_t> successor16, predecessor16;
std::vector<std::int32_t> successor32, predecessor32;
std::vector<double> pair_distance;
std::vector<double> distance_of_shared;

// Edges of a that b holds in either direction: the count distance_between
// makes, from arrays built once per ant instead of an index per pair.
template <typename City>
int shared_edges(const City* succ_a, const City* succ_b, const City* pred_b, int cities) {
  int shared = 0;
  for (int c = 0; c < cities; c++) shared += (succ_a[c] == succ_b[c]) | (succ_a[c] == pred_b[c]);
  return shared;
}

#ifdef __SSE2__
// The same count for cities numbered in bytes, 16 cities per instruction;
// byte rows hold at most 256 cities, so a lane counts at most 16 matches
// and a byte holds its count.
template <>
int shared_edges(const std::uint8_t* succ_a, const std::uint8_t* succ_b,
                 const std::uint8_t* pred_b, int cities) {
  __m128i matches = _mm_setzero_si128();
  for (int c = 0; c < cities; c += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(succ_a + c));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(succ_b + c));
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pred_b + c));
    matches = _mm_sub_epi8(matches, _mm_or_si128(_mm_cmpeq_epi8(a, b), _mm_cmpeq_epi8(a, p)));
  }
  const __m128i sums = _mm_sad_epu8(matches, _mm_setzero_si128());
  return _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
}
#endif

// Fills pair_distance[i * n + j] for every pair of distinct ants. Each
// ant's rows are padded to a whole number of vectors (16 byte cities, else
// 64 cities) with one value, which matches itself in every pair: the
// padding adds exactly its own length to every count, and the loop needs
// no scalar tail.
template <typename City>
void pair_distances(int n, std::vector<City>& successor, std::vector<City>& predecessor) {
  const int unit = sizeof(City) == 1 ? 16 : 64;
  const int padded = (problem_size + unit - 1) / unit * unit;
  const std::size_t row = static_cast<std::size_t>(padded);
  successor.assign(static_cast<std::size_t>(n) * row, 0);
  predecessor.assign(static_cast<std::size_t>(n) * row, 0);
  for (int k = 0; k < n; k++) {
    const int* tour = ant_population[k].tour;
    City* succ = &successor[k * row];
    City* pred = &predecessor[k * row];
    for (int i = 0; i < problem_size; i++) {
      succ[tour[i]] = static_cast<City>(tour[i + 1]);
      pred[tour[i]] = static_cast<City>(i == 0 ? tour[problem_size - 1] : tour[i - 1]);
    }
  }
  // 1.0 - shared / n for every possible count: the same doubles as dividing
  // pair by pair.
  distance_of_shared.resize(static_cast<std::size_t>(problem_size) + 1);
  for (int shared = 0; shared <= problem_size; shared++)
    distance_of_shared[shared] = 1.0 - static_cast<double>(shared) / problem_size;
  const int padding = padded - problem_size;
  for (int i = 0; i < n; i++)
    for (int j = i + 1; j < n; j++) {
      const int shared =
          shared_edges(&successor[i * row], &successor[j * row], &predecessor[j * row], padded) -
          padding;
      pair_distance[i * n + j] = distance_of_shared[shared];
      pair_distance[j * n + i] = distance_of_shared[shared];
    }
}

template <typename City>
void release(std::vector<City>& values) {
  std::vector<City>().swap(values);
}

}  // namespace

void free_diversity_buffers() {
  release(successor8);
  release(predecessor8);
  release(successor16);
  release(predecessor16);
  release(successor32);
  release(predecessor32);
  release(pair_distance);
  release(distance_of_shared);
}

// The same double as summing distance_between(i, j) over i, then j != i:
// a pair's count is symmetric, so it is computed once, and the sum is still
// taken in that order.
double calc_diversity(int n) {
  pair_distance.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
  if (problem_size <= 256)
    pair_distances(n, successor8, predecessor8);
  else if (problem_size <= 65536)
    pair_distances(n, successor16, predecessor16);
  else
    pair_distances(n, successor32, predecessor32);
  double sum = 0.0;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++)
      if (i != j) sum += pair_distance[i * n + j];
  return (1.0 / static_cast<double>(n * (n - 1))) * sum;
}
