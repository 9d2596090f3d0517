#include <cstdint>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QUORLAN_AVX2_COUNT 1
#endif
#include <vector>

#include "stats/stats.h"

double distance_between(const ant* a, const ant* b, int problem_size) {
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

#ifdef QUORLAN_AVX2_COUNT
// The byte count 32 cities per instruction, on processors that have the
// instructions (integer compares only: the count is the same).
__attribute__((target("avx2"))) int shared_edges_32(const std::uint8_t* succ_a,
                                                     const std::uint8_t* succ_b,
                                                     const std::uint8_t* pred_b, int cities) {
  __m256i matches = _mm256_setzero_si256();
  for (int c = 0; c < cities; c += 32) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(succ_a + c));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(succ_b + c));
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pred_b + c));
    matches = _mm256_sub_epi8(matches, _mm256_or_si256(_mm256_cmpeq_epi8(a, b), _mm256_cmpeq_epi8(a, p)));
  }
  const __m256i sums = _mm256_sad_epu8(matches, _mm256_setzero_si256());
  return _mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) +
         _mm256_extract_epi64(sums, 2) + _mm256_extract_epi64(sums, 3);
}

// The same for cities numbered in 16 bits, 16 cities per instruction; a
// lane counts at most 65536 / 16 matches, which its 16 bits hold, and the
// lanes are summed in pairs into 32 bits.
__attribute__((target("avx2"))) int shared_edges_16_wide(const std::uint16_t* succ_a,
                                                          const std::uint16_t* succ_b,
                                                          const std::uint16_t* pred_b, int cities) {
  __m256i matches = _mm256_setzero_si256();
  for (int c = 0; c < cities; c += 16) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(succ_a + c));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(succ_b + c));
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pred_b + c));
    matches = _mm256_sub_epi16(matches, _mm256_or_si256(_mm256_cmpeq_epi16(a, b), _mm256_cmpeq_epi16(a, p)));
  }
  const __m256i pairs = _mm256_madd_epi16(matches, _mm256_set1_epi16(1));
  const __m128i quads = _mm_add_epi32(_mm256_castsi256_si128(pairs), _mm256_extracti128_si256(pairs, 1));
  const __m128i halves = _mm_add_epi32(quads, _mm_shuffle_epi32(quads, 0x4e));
  return _mm_cvtsi128_si32(_mm_add_epi32(halves, _mm_shuffle_epi32(halves, 0xb1)));
}

// Whether the wide comparisons are to be used: the work's choice, where the
// processor has their instructions (asked once per process, by whichever
// thread comes first; never changes).
bool wide_counts(const diversity_work& work) {
  static const bool present = __builtin_cpu_supports("avx2");
  return present && work.wide_vectors;
}
#endif

// Fills pair_distance[i * n + j] for every pair of distinct ants. Each
// ant's rows are padded to a whole number of vectors (32 byte cities, else
// 64 cities) with one value, which matches itself in every pair: the
// padding adds exactly its own length to every count, and the loop needs
// no scalar tail.
template <typename City, typename Count>
void pair_distances(const ant* ant_population, int n, int problem_size, diversity_work& work,
                    std::vector<City>& successor, std::vector<City>& predecessor,
                    Count shared_edges) {
  std::vector<double>& distance_of_shared = work.distance_of_shared;
  std::vector<double>& pair_distance = work.pair_distance;
  const int unit = sizeof(City) == 1 ? 32 : 64;
  const int padded = (problem_size + unit - 1) / unit * unit;
  const std::size_t row = static_cast<std::size_t>(padded);
  successor.assign(static_cast<std::size_t>(n) * row, 0);
  predecessor.assign(static_cast<std::size_t>(n) * row, 0);
  const int cities = problem_size;
  for (int k = 0; k < n; k++) {
    const int* const tour = ant_population[k].tour;
    City* const succ = &successor[k * row];
    City* const pred = &predecessor[k * row];
    // A tour names every city once: each entry is written once.
    for (int i = 0; i + 1 < cities; i++) {
      const int c = tour[i];
      const int next = tour[i + 1];
      succ[c] = static_cast<City>(next);
      pred[next] = static_cast<City>(c);
    }
    succ[tour[cities - 1]] = static_cast<City>(tour[cities]);
    pred[tour[0]] = static_cast<City>(tour[cities - 1]);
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

}  // namespace

// The same double as summing distance_between(i, j) over i, then j != i:
// a pair's count is symmetric, so it is computed once, and the sum is still
// taken in that order.
double calc_diversity(const ant* ants, int n, int problem_size, diversity_work& work) {
  std::vector<double>& pair_distance = work.pair_distance;
  pair_distance.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
  if (problem_size <= 256) {
#ifdef QUORLAN_AVX2_COUNT
    if (wide_counts(work))
      pair_distances(ants, n, problem_size, work, work.successor8, work.predecessor8, shared_edges_32);
    else
#endif
      pair_distances(ants, n, problem_size, work, work.successor8, work.predecessor8, shared_edges<std::uint8_t>);
  } else if (problem_size <= 65536) {
#ifdef QUORLAN_AVX2_COUNT
    if (wide_counts(work))
      pair_distances(ants, n, problem_size, work, work.successor16, work.predecessor16, shared_edges_16_wide);
    else
#endif
      pair_distances(ants, n, problem_size, work, work.successor16, work.predecessor16, shared_edges<std::uint16_t>);
  } else {
    pair_distances(ants, n, problem_size, work, work.successor32, work.predecessor32, shared_edges<std::int32_t>);
  }
  double sum = 0.0;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++)
      if (i != j) sum += pair_distance[i * n + j];
  return (1.0 / static_cast<double>(n * (n - 1))) * sum;
}
