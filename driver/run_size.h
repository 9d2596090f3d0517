// Whether a run fits the machine, judged before its first trial: the memory
// its tables take on the threads asked for, and the file descriptors its end
// needs.
#pragma once

#include <string>
#include <vector>

#include "driver/quorlan.h"

// Bytes the run's shared tables need at most, whatever its thread count:
// the records of its trials by its iterations, the end-of-run averages and
// the two formatted log blocks, the environment sequence's matrices for
// `cities` cities, and room for everything smaller.
double run_bytes_needed(const run_parameters& par, int cities);

// Bytes each thread running trials needs on top: its colony's matrices and
// ants, and the matrices of the environment its trial is in.
double thread_bytes_needed(const run_parameters& par, int cities);

// What this process may use.
struct memory_room {
  double bytes = 0;          // memory: the machine's, or less by RLIMIT_DATA or the control group (0: unknown)
  double address_space = 0;  // RLIMIT_AS (0: unlimited)
};
memory_room memory_room_available();

// How many of `threads` threads fit the room: the most whose trials' tables
// (and, under an address-space limit, each thread's stack and allocator
// reserve) fit; 0 when not even one does. `needed` is then what one thread
// needs, `room` the figure it is more than.
int threads_that_fit(double shared_bytes, double per_thread_bytes, int threads, const memory_room& room,
                     double& needed, double& room_bytes);

// A number of bytes for a message, in KiB, MiB or GiB with three significant
// digits: `up` rounds up (a need), else down (a room), so that the figures
// never show a need within a room it does not fit.
std::string bytes_text(double bytes, bool up);

// File descriptors held from start-up to the end of the trials, so that the
// end (the log append and the trace) finds free the ones it needs, whatever
// the limit on open files.
struct descriptor_reserve {
  std::vector<int> held;
};

// Holds `count` descriptors. False when the limit on open files does not
// leave that many: `limit` is then the limit (-1 when unknown).
bool reserve_descriptors(descriptor_reserve& reserve, int count, long& limit);

// Frees them all, for the end to use.
void release_descriptors(descriptor_reserve& reserve);
