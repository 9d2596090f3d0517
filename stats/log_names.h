// The names of the files a run appends to and keeps beside them, made from
// the run's identity alone:
//
//   <kind><changed>_D_<degree>_S_<period>_Evap_<rate>_<instance>.txt
//
// <kind> is Performance or Diversity. <changed> is empty for the design's
// experiment; otherwise it holds "_<label>_<value>" for every fixed
// parameter not at the design's value, in the identity's order, the value
// written exactly (Performance_ants_25_D_0.10_S_10_Evap_0.02_eil51.tsp.txt),
// so that a reader knowing only the design's names refuses such a log
// instead of misreading its instance. The degree and the rate have two
// decimals (the command line is checked to give them exactly so), the
// period is in decimal and the instance argument stands as it was given.
//
// The journal is the performance log's name with ".journal" for ".txt". The
// append's rollback records, the log's name with ".rollback" added, are the
// longest names the run makes beside its logs: the check that they fit the
// file system (check_log_targets) covers the journal's name too.
#pragma once

#include <string>

#include "driver/quorlan.h"

// The log of `kind` ("Performance" or "Diversity") for the run of `par`.
std::string log_name(const char* kind, const run_parameters& par);

// The log names' layout for the design's experiment, with the settings as
// placeholders: Performance_D_<degree>_S_<period>_Evap_<rate>_<instance>.txt.
std::string log_name_layout(const char* kind);

// The journal kept beside the performance log `performance_log`.
std::string journal_name(const std::string& performance_log);
