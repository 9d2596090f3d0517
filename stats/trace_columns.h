// The trace's columns, each defined once, in trace_columns.cpp: its name
// (the CSV's column row), its datatype and description (the companion's
// schema, from which the tools read the columns), and its value in a row.
#pragma once

#include <cstddef>
#include <string>

#include "stats/trial_record.h"

// What a row is made from: iteration k + 1 of a trial's record, and what
// the trace derives for it.
struct trace_place {
  const trial_record& trial;
  std::size_t k;      // the iteration, from 0
  int environment;    // the environment it ran in (environment_of)
  int best_in_trial;  // the best length of the trial up to it
};

// The column row: every column's name, comma-separated, without an end of
// line.
std::string trace_column_row();

// The companion's "tableSchema" member, ending with its end of line.
std::string trace_schema();

// Appends the row of `place` and its end of line to `out`.
void add_trace_row(std::string& out, const trace_place& place);
