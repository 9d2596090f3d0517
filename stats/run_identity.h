// The run's identity: every parameter of the run, the four arguments and
// each fixed constant of the design, with the design's value beside it.
// The log names, the journal's identity, the trace's companion, the memory
// estimate and --help take the parameters from here and from nothing else,
// so that a parameter added to the table in run_identity.cpp reaches every
// one of them.
#pragma once

#include <string>
#include <vector>

#include "driver/quorlan.h"

// One parameter of the run, as the outputs write it.
struct run_setting {
  // The journal's and the companion's key ("environment_seed"); a log name
  // and --help write it with '-' between its words (label()).
  const char* name;
  std::string value;    // written exactly: the text gives the value back
  std::string design;   // the design's value, written the same way; empty for an argument
  const char* meaning;  // what it sets, for --help
  bool number;          // the value is a number (else a word or the instance path)

  bool argument() const { return design.empty(); }
  // A fixed parameter at another value than the design's: it goes into the
  // log names.
  bool changed() const { return !argument() && value != design; }
  std::string label() const;
};

// Every parameter of `par`, in the canonical order: the instance, the change
// degree, the change period and the evaporation rate, then the fixed ones.
std::vector<run_setting> run_identity(const run_parameters& par);

// The design's parameter set: every fixed constant at the design's value,
// the four arguments left unset.
run_parameters design_parameters();

// The identity as text: one "name: value" line per parameter, in the
// canonical order. Two runs with the same text are the same experiment.
std::string canonical_text(const std::vector<run_setting>& identity);

// A finite double written exactly: the shortest "%.*g" form that reads back
// as the same value (1, 0.05, 1.00001, 1e-05); -0 is written 0.
std::string exact_text(double value);
