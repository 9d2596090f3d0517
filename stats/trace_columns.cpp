/*
 * One table drives the CSV's column row, its data rows and the companion's schema, so a column
 * added, dropped or moved there changes all three together and they keep the same order. Each
 * entry pairs its texts with a function that appends its value, and the three public functions
 * walk the table from front to back.
 */
#include "stats/trace_columns.h"

#include <cstdio>

namespace {

void put_whole(std::string& out, long long value) { out += std::to_string(value); }

// %.17g gives back the very double, so averages recomputed from the trace
// equal the logs' to the last digit.
void put_real(std::string& out, double value) {
  char text[32];
  // The return value serves as the length, which holds only while nothing is truncated: a double
  // needs at most 24 characters here, as in -1.7976931348623157e+308.
  out.append(text, static_cast<std::size_t>(std::snprintf(text, sizeof text, "%.17g", value)));
}

// Names and descriptions are copied into the JSON unescaped, and names into the CSV unquoted, so
// they must hold no quote, backslash or control character, and names no comma.
struct trace_column {
  const char* name;
  const char* datatype;  // as the schema names it
  const char* description;
  void (*put)(std::string& out, const trace_place& at);
};

// The columns in the CSV's order.
const trace_column columns[] = {
    {"trial", "integer", "the trial, from 1",
     [](std::string& out, const trace_place& at) { put_whole(out, at.trial.trial); }},
    {"iteration", "integer", "the iteration of the trial, from 1",
     [](std::string& out, const trace_place& at) { put_whole(out, static_cast<long long>(at.k) + 1); }},
    {"environment", "integer", "the environment the iteration ran in, from 0",
     [](std::string& out, const trace_place& at) { put_whole(out, at.environment); }},
    {"iteration_best", "integer",
     "the shortest ant of the iteration, after the local search of the ant it refines",
     [](std::string& out, const trace_place& at) { put_whole(out, at.trial.iteration_best[at.k]); }},
    {"best_since_change", "integer",
     "the best length since the last environment change: what the performance log averages",
     [](std::string& out, const trace_place& at) { put_whole(out, at.trial.best_since_change[at.k]); }},
    {"best_in_trial", "integer", "the best length of the trial so far",
     [](std::string& out, const trace_place& at) { put_whole(out, at.best_in_trial); }},
    {"diversity", "double", "the colony's diversity: what the diversity log averages",
     [](std::string& out, const trace_place& at) { put_real(out, at.trial.diversity[at.k]); }},
};

}  // namespace

std::string trace_column_row() {
  std::string row;
  for (const trace_column& column : columns) row += (row.empty() ? "" : ",") + std::string(column.name);
  return row;
}

std::string trace_schema() {
  std::string out = "  \"tableSchema\": {\n    \"columns\": [\n";
  bool first = true;
  for (const trace_column& column : columns) {
    out += std::string(first ? "" : ",\n") + "      {\"name\": \"" + column.name + "\", \"datatype\": \"" +
           column.datatype + "\", \"dc:description\": \"" + column.description + "\"}";
    first = false;
  }
  // No comma follows the closing brace because make_metadata puts this member last. The key
  // repeats two column names by hand, so renaming either means changing it here too.
  return out + "\n    ],\n    \"primaryKey\": [\"trial\", \"iteration\"]\n  }\n";
}

// The caller bounds k by best_since_change alone, so iteration_best and diversity must be at least
// as long.
void add_trace_row(std::string& out, const trace_place& place) {
  bool first = true;
  for (const trace_column& column : columns) {
    // A flag, not out.empty(), decides the comma, since out may already hold earlier text.
    if (!first) out += ',';
    column.put(out, place);
    first = false;
  }
  out += '\n';
}
