// One finished trial as the run keeps it. The trial fills its record once,
// as it runs (or the journal gives a resumed run the record back whole);
// the log blocks, the trace's rows and the journal's records are each made
// from it, and from nothing else.
#pragma once

#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

struct trial_record {
  int trial = 0;  // from 1
  // The carries (colony::carry_fits): the u_gb the trial started from, whether
  // that carry changed its first deposit, and the u_gb it left.
  int assumed_u_gb = 0;
  bool carry_matters = false;
  int left_u_gb = 0;
  // Per iteration, index k - 1 for iteration k (for_each_iteration_value).
  std::vector<int> best_since_change;  // the best length since the last change: the performance table's row
  std::vector<int> iteration_best;     // the iteration's shortest ant, once the one it refines is refined
  std::vector<double> diversity;       // the colony's diversity: the diversity table's row
  // Every console line the trial printed, kept while a journal needs it.
  std::string console;
};

// The values a trial records at every iteration, each once, in the order
// the journal keeps them: visit(name, member) for each, with the name the
// journal and the trace give it and the record's member that holds it.
template <class Visit>
void for_each_iteration_value(Visit&& visit) {
  visit("best_since_change", &trial_record::best_since_change);
  visit("iteration_best", &trial_record::iteration_best);
  visit("diversity", &trial_record::diversity);
}

// The bytes a record holds per iteration, over all its values.
inline std::size_t bytes_per_iteration() {
  std::size_t bytes = 0;
  for_each_iteration_value([&](const char*, auto member) {
    bytes += sizeof(typename std::remove_reference_t<decltype(trial_record{}.*member)>::value_type);
  });
  return bytes;
}

// A record of `trial` with room for `iterations` iterations, every value 0.
inline trial_record empty_record(int trial, int iterations) {
  trial_record record;
  record.trial = trial;
  for_each_iteration_value(
      [&](const char*, auto member) { (record.*member).assign(static_cast<std::size_t>(iterations), {}); });
  return record;
}

// The environment that iteration `iteration` (from 1) of a trial runs in,
// from 0: one more after every change period.
inline int environment_of(int iteration, int change_period) { return (iteration - 1) / change_period; }
