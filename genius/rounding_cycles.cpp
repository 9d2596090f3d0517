#include "genius/rounding_cycles.h"

#include <cmath>

namespace {

// Calls of a few times n steps are the rule; only longer ones are watched.
long watch_after(int n) { return 4L * n + 16; }
// The longest cycle looked for; beyond it the watch stops (memory stays small).
constexpr std::size_t longest_cycle = std::size_t{1} << 20;
// How long a recording through a state met again may grow while no pass
// through it repeats.
constexpr std::size_t longest_retry = std::size_t{1} << 16;
// The most ways round through one state combined into a cycle.
constexpr std::size_t longest_pattern = 64;

// The floats whose spacing is that of `e`, as the closed range [lo, hi] of
// exact values whose nearest float is found with that spacing `unit`.
// False for 0, subnormal numbers and infinities.
bool same_spacing_range(float e, double& lo, double& hi, double& unit) {
  if (!std::isnormal(e)) return false;
  int k = 0;
  std::frexp(static_cast<double>(e), &k);  // |e| in [2^(k-1), 2^k)
  unit = std::ldexp(1.0, k - 24);
  if (e > 0) {
    lo = std::ldexp(1.0, k - 1);
    hi = std::ldexp(1.0, k) - unit;
  } else {
    lo = -std::ldexp(1.0, k) + unit;
    hi = -std::ldexp(1.0, k - 1);
  }
  return true;
}

}  // namespace

// One pass is run exactly; when it is "even" it is repeated in one stroke
// as often as it stays even. A pass is even when, for each step with a
// negative sum s, the running cost e and the exact e + s lie in one range
// of equal float spacing u. Then e is a multiple of u and s + e rounds to
// e + u * round(s / u), the same for every e in the range, except at a tie
// (s / u an odd multiple of 1/2), which rounds to the even multiple of u
// and so depends on the parity of e / u alone. The pass lowers e by some D,
// a multiple of u; if no step ties, or D / u is even, the next pass's values
// are this one's minus D with the same parities, so its decisions and its D
// are the same. Passes are repeated so while every value stays in the
// range; the new e, a multiple of u inside it, is exact in double and in
// float. Steps with a sum of 0 or more (or not a number) are refused
// whatever e is.
float pass_through_cycle(const cycle_step* cycle, std::size_t length, float exc, long& passes) {
  float at_start = exc;
  passes = 0;
  for (;;) {
    double lo = 0.0, hi = 0.0, unit = 0.0;
    bool even = same_spacing_range(at_start, lo, hi, unit);
    double lowest = at_start;
    bool tie = false;
    float e = at_start;
    for (const cycle_step* step = cycle; step != cycle + length; step++) {
      const cycle_step& s = *step;
      const float coutt = s.sum + e;
      const bool take = (0 > s.sum) && (e > coutt);
      if (take != s.taken) return at_start;
      if (even && 0 > s.sum) {
        const double exact = static_cast<double>(e) + static_cast<double>(s.sum);
        const double twice = 2.0 * static_cast<double>(s.sum) / unit;
        tie = tie || (twice == std::floor(twice) && std::fmod(twice, 2.0) != 0.0);
        even = exact >= lo && exact <= hi;
        if (exact < lowest) lowest = exact;
      }
      if (take) e = coutt;
    }
    passes++;
    const double drop = static_cast<double>(at_start) - static_cast<double>(e);
    at_start = e;
    // A tie rounds to the even multiple of u: the same again only when the
    // pass moves e by an even number of units.
    if (tie) even = even && std::fmod(drop / unit, 2.0) == 0.0;
    if (even && drop > 0.0) {
      const double more = std::floor((lowest - drop - lo) / drop) + 1.0;
      if (more >= 1.0 && more < 1e15) {
        passes += static_cast<long>(more);
        at_start = static_cast<float>(static_cast<double>(at_start) - more * drop);
      }
    }
  }
}

rounding_cycle_skip::rounding_cycle_skip(int n, float exc) : n_(n), watch_after_(watch_after(n)), last_exc_(exc) {}

void rounding_cycle_skip::read_state(coord* g, bool links_reversed, int x, int cpt) {
  current_.clear();
  int c = 1;
  for (int i = 0; i < n_; i++) {
    current_.push_back(c);
    c = next_on_ring(c, g, links_reversed);
  }
  current_.push_back(x);
  current_.push_back(cpt);
}

void rounding_cycle_skip::forget() {
  returns_.clear();
  saved_.clear();
  since_saved_.clear();
  period_ = 1;
}

void rounding_cycle_skip::after_step(coord* g, bool links_reversed, int x, int cpt, float sum,
                                     float& exc) {
  // A taken step always changes exc (it must fall), a refused one never.
  const bool taken = exc != last_exc_;
  last_exc_ = exc;
  if (++steps_ <= watch_after_ || since_saved_.size() >= longest_cycle) return;

  since_saved_.push_back({sum, taken});
  // The tour is read only when the city and the count already match.
  const bool back = !saved_.empty() && saved_[n_] == x && saved_[n_ + 1] == cpt &&
                    (read_state(g, links_reversed, x, cpt), current_ == saved_);
  if (back) {
    // The way round from the saved state can depend on exc (the parity of
    // its last bit, say), so the loop may go round it several ways in turn:
    // the cycle tried is made of the last one, two, ... ways round.
    returns_.push_back(since_saved_.size());
    for (std::size_t j = returns_.size(); j-- > 0 && returns_.size() - j <= longest_pattern;) {
      const std::size_t from = j == 0 ? 0 : returns_[j - 1];
      long passes = 0;
      exc = pass_through_cycle(since_saved_.data() + from, since_saved_.size() - from, exc, passes);
      if (passes > 0) {
        skipped_ += passes * static_cast<long>(since_saved_.size() - from);
        last_exc_ = exc;
        forget();
        return;
      }
    }
    return;
  }
  if (!returns_.empty()) {
    if (since_saved_.size() >= longest_retry) forget();
    return;
  }
  // Brent's scheme: the saved state moves on after 1, 2, 4, ... steps, so a
  // cycle of any length is met once the period has grown past it.
  if (saved_.empty() || since_saved_.size() == period_) {
    if (!saved_.empty()) period_ *= 2;
    read_state(g, links_reversed, x, cpt);
    saved_.swap(current_);
    since_saved_.clear();
  }
}
