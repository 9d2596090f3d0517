// The run's identity: every parameter of the run, the four arguments and
// each fixed constant of the design, with the design's value beside it.
// One table (run_identity.cpp) holds each parameter once: its name, what it
// sets, how its value is written, and for a named option the form of its
// value and how the command line's text is read and checked. The option
// parser, the log names, the journal's identity, the trace's companion, the
// memory estimate and --help take the parameters from it and from nothing
// else, so that a parameter added to the table reaches every one of them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "driver/quorlan.h"

// One parameter of the table.
struct parameter_entry {
  // The journal's and the companion's key ("environment_seed"); an option,
  // a log name and --help write it with '-' between its words (label()).
  const char* name = nullptr;
  const char* meaning = nullptr;  // what it sets, for --help
  bool number = false;            // the value is a number (else a word or the instance path)
  // The value as the outputs write it: the same text for the same value,
  // and a text that gives the value back.
  std::function<std::string(const run_parameters& par)> logged;

  // For a named option (--<label>=<value_form>); empty for an argument or a
  // constant no option sets.
  std::string value_form;            // N, X, or the words it takes (genius|none)
  std::string range;                 // the values it takes: "2 to 46340", "at least 0", "genius or none"
  std::string accepted;              // the same with their kind: "a whole number from 2 to 46340"
  // Reads the option's text into `into`: an empty text when the value is
  // accepted, else why not ("must be a whole number from 1 to 46340"),
  // `into` then left as it was.
  std::function<std::string(const char* text, named_options& into)> read;

  bool option() const { return !value_form.empty(); }
  std::string label() const;
};

// Every parameter in the canonical order: the instance, the change degree,
// the change period and the evaporation rate, then the named options in the
// order the log names list them, then the constants.
const std::vector<parameter_entry>& parameter_table();

// One parameter of a run, as the outputs write it.
struct run_setting {
  const char* name;     // parameter_entry::name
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

// Every parameter of `par`, in the table's order.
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

// The most ants a run takes: the diversity measure keeps a distance for
// every ordered pair of ants, indexed by an int.
constexpr int most_ants = 46340;
