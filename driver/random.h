// The two random streams: the environment's and the colony's.
// The environment stream is the C library's rand after srand of the run's
// environment seed, whose state is the process's: in the program only the
// environment sequence draws from it (under its lock), restarting it with
// that srand whenever it draws an environment from the start, so that
// every trial sees the same ones; where the program's own copy of that
// stream gives the same values (rand_mirror.h), the sequence draws from the
// copy instead. Each colony's stream is its own Park-Miller state (`seed`),
// which the trial sets (colony_stream_start) and its draws advance.
#pragma once

// One draw from rand, mapped onto [low, high) in steps of (high - low) / 10000.
double env_random_number(double low, double high);
// The same in two parts: the draw's step k (rand() % 10000), and its value.
int env_random_step();
double env_step_value(int k, double low, double high);

// Advances the Park-Miller state by one step; returns a value in (0, 1).
// Minimal standard generator, multiplier 16807, modulus 2^31 - 1, with
// Schrage's factorisation so that nothing leaves 32-bit signed range. Inline:
// every move of every ant draws from it.
inline double alg_random_number(int* state) {
  const int k = *state / 127773;
  *state = 16807 * (*state - k * 127773) - 2836 * k;
  if (*state < 0) *state += 2147483647;
  return *state * 4.656612875245797e-10;
}

// The next `count` draws at once, into draws[0 .. count - 1], leaving the
// state after the last: the same values as `count` calls one after another.
void alg_random_numbers(int* state, int count, double* draws);

// Where trial `trial` (1 .. trials) of a run of `trials` trials starts its
// colony stream under seed block `seed_block` (at least 1):
// 1 + ((seed_block - 1) * trials + trial - 1) mod (2^31 - 2). Block 1 is
// 1, 2, ..., trials; block N goes on where block N - 1 ended, so blocks
// share no start until they wrap around the 2^31 - 2 states the stream
// can be in. The start is never 0 or 2^31 - 1, where the stream would
// stand still. Worked in 64 bits: the product can pass 2^31.
int colony_stream_start(int seed_block, int trials, int trial);

// The states the colony stream can start from, 1 .. 2^31 - 2.
constexpr int colony_stream_states = 2147483646;
// The largest seed block whose trials' starts do not wrap around those
// states, for runs of `trials` trials (at least 1): below it no two blocks
// share a start.
constexpr int most_seed_block(int trials) { return colony_stream_states / trials; }
