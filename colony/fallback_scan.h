// The scan over all cities of a move whose candidates are all on the tour
// (choose_best_next): the unvisited city of largest weight in a row of
// `total`, the lowest-numbered on equal weights. Included by the
// construction and its tests.
//
// The plain form tests the unvisited cities one by one in increasing
// order: a city is taken when its weight is strictly greater than the best
// so far, which starts at -1.0. The wide form gives the same city without a
// branch per city; it reads every city's weight where the plain form reads
// only the unvisited cities', so it pays while many cities are unvisited.
#pragma once

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

#include <cstdint>
#include <cstring>
#define QUORLAN_WIDE_FALLBACK_SCAN 1
#endif

namespace fallback_scan {

// Bit i set when city base + i is unvisited, for the `count` (at most 16)
// cities from base.
inline unsigned unvisited_bits(const bool* visited, int base, int count) {
#ifdef __SSE2__
  if (count == 16) {
    const __m128i flags = _mm_loadu_si128(reinterpret_cast<const __m128i*>(visited + base));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(flags, _mm_setzero_si128())));
  }
#endif
  unsigned bits = 0;
  for (int i = 0; i < count; i++) bits |= static_cast<unsigned>(!visited[base + i]) << i;
  return bits;
}

// The plain form over cities from..n-1, carrying on from the best so far
// (next_city, value_best). It looks only at unvisited cities, sixteen flags
// at a time, in increasing order: a visited city never passes the test, so
// the choice is that of testing every city.
inline void best_unvisited_from(const bool* visited, const double* weights, int from, int n,
                                int& next_city, double& value_best) {
  for (int base = from; base < n; base += 16) {
    const int count = n - base < 16 ? n - base : 16;
    for (unsigned bits = unvisited_bits(visited, base, count); bits != 0; bits &= bits - 1) {
      const int city = base + __builtin_ctz(bits);
      if (weights[city] > value_best) {
        next_city = city;
        value_best = weights[city];
      }
    }
  }
}

// The plain form: the unvisited city of largest weight above -1.0, or n
// when there is none.
inline int best_unvisited(const bool* visited, const double* weights, int n) {
  int next_city = n;
  double value_best = -1.0;
  best_unvisited_from(visited, weights, 0, n, next_city, value_best);
  return next_city;
}

#ifdef QUORLAN_WIDE_FALLBACK_SCAN
// The wide form. City c is scanned in lane c mod 8, each lane in increasing
// order with the plain strict test from -1.0, so a lane ends on the first
// of its cities with the lane's largest weight (a NaN passes no test, as in
// the plain form). The plain scan ends on the first city of all with the
// largest weight of all: that is the lowest-numbered lane result among the
// lanes whose weight equals the largest lane weight (+0.0 and -0.0 compare
// equal, as in the plain test). The cities after the last whole group of
// eight continue the plain scan from there.
__attribute__((target("avx2"))) inline int best_unvisited_wide(const bool* visited,
                                                                const double* weights, int n) {
  __m256d best_low = _mm256_set1_pd(-1.0), best_high = best_low;
  __m256d city_low = _mm256_castsi256_pd(_mm256_set1_epi64x(n)), city_high = city_low;
  __m256i at_low = _mm256_setr_epi64x(0, 1, 2, 3);
  __m256i at_high = _mm256_setr_epi64x(4, 5, 6, 7);
  const __m256i eight = _mm256_set1_epi64x(8);
  const __m256i zero = _mm256_setzero_si256();
  int c = 0;
  for (; c + 8 <= n; c += 8) {
    std::uint64_t flags;
    std::memcpy(&flags, visited + c, sizeof flags);
    const __m128i bytes = _mm_cvtsi64_si128(static_cast<long long>(flags));
    const __m256d open_low = _mm256_castsi256_pd(_mm256_cmpeq_epi64(_mm256_cvtepu8_epi64(bytes), zero));
    const __m256d open_high =
        _mm256_castsi256_pd(_mm256_cmpeq_epi64(_mm256_cvtepu8_epi64(_mm_srli_si128(bytes, 4)), zero));
    const __m256d w_low = _mm256_loadu_pd(weights + c);
    const __m256d w_high = _mm256_loadu_pd(weights + c + 4);
    const __m256d take_low = _mm256_and_pd(_mm256_cmp_pd(w_low, best_low, _CMP_GT_OQ), open_low);
    const __m256d take_high = _mm256_and_pd(_mm256_cmp_pd(w_high, best_high, _CMP_GT_OQ), open_high);
    best_low = _mm256_blendv_pd(best_low, w_low, take_low);
    best_high = _mm256_blendv_pd(best_high, w_high, take_high);
    city_low = _mm256_blendv_pd(city_low, _mm256_castsi256_pd(at_low), take_low);
    city_high = _mm256_blendv_pd(city_high, _mm256_castsi256_pd(at_high), take_high);
    at_low = _mm256_add_epi64(at_low, eight);
    at_high = _mm256_add_epi64(at_high, eight);
  }
  double value[8];
  long long city[8];
  _mm256_storeu_pd(value, best_low);
  _mm256_storeu_pd(value + 4, best_high);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(city), _mm256_castpd_si256(city_low));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(city + 4), _mm256_castpd_si256(city_high));
  int next_city = n;
  double value_best = -1.0;
  for (int lane = 0; lane < 8; lane++) {
    if (city[lane] == n) continue;  // no city of the lane passed
    if (value[lane] > value_best || (value[lane] == value_best && city[lane] < next_city)) {
      next_city = static_cast<int>(city[lane]);
      value_best = value[lane];
    }
  }
  best_unvisited_from(visited, weights, c, n, next_city, value_best);
  return next_city;
}

// Whether the processor has the wide form's instructions (asked once, by
// whichever thread comes first; never changes).
inline bool wide_form_available() {
  static const bool present = __builtin_cpu_supports("avx2");
  return present;
}
#endif

}  // namespace fallback_scan
