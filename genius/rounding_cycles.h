// Exact fast-forward through rounding cycles of the US loop (route_copy).
//
// A step of route_copy is taken when its float sum s = deltain + deltaout is
// negative and lowers the running cost: 0 > s and exc > s + exc, in single
// precision. The running cost exc therefore strictly decreases and the loop
// always ends; but float rounding can make a removal and reinsertion that
// give back the same tour sum below zero, so on tiny instances the loop can
// go round the same few tours for millions of steps while exc creeps down.
//
// Why skipping is exact. The working state at the start of a step is the
// ring (equal to the best tour after every restore), the current city x and
// the count cpt; a step's sum and resulting ring depend on the ring and x
// only (the cost matrix and the neighbour lists do not change during the
// call), and exc is read in one place: the decision. So when a state comes
// back after k steps, the loop from there repeats the same k steps, with
// the same sums, as long as every decision comes out the same under the
// new exc. The cycle is recorded (each step's sum and decision) and exc is
// advanced through it again and again with the same float operations; at
// the first pass in which a decision would differ, the loop resumes from the
// state at the start of that pass with the exc it would have there, and
// takes the diverging step itself. No cpt of the skipped steps reaches n
// (the recorded pass did not end the loop, and the counts repeat), so the
// loop run step by step would have gone through exactly those steps and
// stopped where this one stops.
//
// A cycle always holds a taken step (without one cpt only grows and no
// state repeats), so exc falls at every pass and the skipping ends.
#pragma once

#include <vector>

#include "genius/tourvex.h"

// One step of a recorded cycle: its float sum and whether it was taken.
struct cycle_step {
  float sum;
  bool taken;
};

// The running cost after as many whole passes through the `length` steps of
// `cycle` from `exc`
// as come out with the recorded decisions, each step decided and applied
// as the loop does (0 > sum, then exc > sum + exc in single precision);
// `passes` is how many.
float pass_through_cycle(const cycle_step* cycle, std::size_t length, float exc, long& passes);

// Watches one route_copy call, step by step.
class rounding_cycle_skip {
 public:
  rounding_cycle_skip(int n, float exc);

  // After each step: `x` and `cpt` are those of the next step, the working
  // ring has been restored, `sum` is the step's deltain + deltaout and
  // `exc` the running cost after it; links_reversed, whether the ring's
  // links run against it (Tourvex::links_reversed). May lower exc to skip
  // whole cycles.
  void after_step(coord* g, bool links_reversed, int x, int cpt, float sum, float& exc);
  // Steps passed over so far in this call.
  long steps_skipped() const { return skipped_; }

 private:
  void read_state(coord* g, bool links_reversed, int x, int cpt);
  void forget();

  int n_;
  long watch_after_;  // steps that pass before the watch starts
  long steps_ = 0;
  long skipped_ = 0;
  float last_exc_;
  std::vector<int> saved_;    // a state seen: the ring from city 1, x, cpt
  std::vector<int> current_;  // the state now
  std::vector<cycle_step> since_saved_;
  std::size_t period_ = 1;    // the saved state is replaced after this many steps
  std::vector<std::size_t> returns_;  // where the recording met the saved state again
};
