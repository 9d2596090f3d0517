/*
 * Turns a parameter set into an ordered list of named text values, driven by one table whose rows
 * each carry a function that formats one parameter. run_identity applies the fixed rows to both
 * the given run and a fresh design set, and changed() later compares the two texts. The comparison
 * is therefore only as fine as the formatting, which is why doubles go through exact_text.
 */
#include "stats/run_identity.h"

#include <cstdio>
#include <cstdlib>

namespace {

std::string whole(int value) { return std::to_string(value); }

// One parameter: its name, how its value is written, and what it sets. The
// design's value is the same text of design_parameters().
struct parameter {
  const char* name;
  // A plain function pointer is enough because the table's lambdas capture nothing; the same row
  // can then format the run's set and the design's.
  std::string (*text)(const run_parameters& par);
  const char* meaning;
  bool number;
};

// The canonical order. The first four are the command line's arguments.
const parameter parameters[] = {
    {"instance",
     [](const run_parameters& p) { return std::string(p.problem_instance ? p.problem_instance : ""); },
     "the TSPLIB instance file, as given", false},
    {"change_degree", [](const run_parameters& p) { return exact_text(p.change_degree); },
     "share of city pairs with traffic after each change", true},
    {"change_period", [](const run_parameters& p) { return whole(p.change_speed); },
     "iterations between changes", true},
    {"evaporation_rate", [](const run_parameters& p) { return exact_text(p.rho); },
     "pheromone evaporation rate", true},
    {"ants", [](const run_parameters& p) { return whole(p.n_ants); }, "ants per iteration", true},
    {"alpha", [](const run_parameters& p) { return exact_text(p.alpha); }, "pheromone exponent", true},
    {"beta", [](const run_parameters& p) { return exact_text(p.beta); }, "heuristic exponent", true},
    {"q0", [](const run_parameters& p) { return exact_text(p.q_0); },
     "probability of the greedy choice in the construction", true},
    {"candidates", [](const run_parameters& p) { return whole(p.depth); }, "candidate-list length", true},
    {"local_search", [](const run_parameters& p) { return std::string(p.ls_flag ? "genius" : "none"); },
     "the local search of improving ants: genius, or none", false},
    {"trials", [](const run_parameters& p) { return whole(p.max_trials); }, "independent trials", true},
    {"periods", [](const run_parameters& p) { return whole(p.periods); }, "change periods per trial", true},
    {"seed", [](const run_parameters& p) { return whole(p.seed_block); },
     "seed block: with 1, trial t's colony stream starts from t", true},
    {"environment_seed", [](const run_parameters& p) { return whole(p.environment_seed); },
     "the environment stream's seed, the same at every trial", true},
    {"lambda_l", [](const run_parameters& p) { return exact_text(p.lambda_l); },
     "lower bound of the traffic increment", true},
    {"lambda_u", [](const run_parameters& p) { return exact_text(p.lambda_u); },
     "upper bound of the traffic increment", true},
    {"branch_fac", [](const run_parameters& p) { return exact_text(p.branch_fac); },
     "stagnation threshold of the branching factor", true},
};
// Must equal the number of leading argument rows. A fixed parameter placed among them would get an
// empty design text, and changed() would then be false for it at every value.
constexpr int arguments = 4;

// A value as it can stand on one line: backslashes and control characters
// as \xNN, so that no two values share a text.
std::string one_line(const std::string& text) {
  std::string out;
  for (const char c : text) {
    // Without the cast, a byte from 0x80 up could be negative where char is signed and pass the
    // test below 0x20; as it is, such bytes are copied unchanged.
    const unsigned char byte = static_cast<unsigned char>(c);
    // The backslash is escaped as well, since otherwise a real newline and the four typed
    // characters \x0a would both come out as \x0a.
    if (byte < 0x20 || byte == 0x7f || c == '\\') {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

// Seventeen significant digits always give a double back, so the search
// ends by then.
std::string exact_text(double value) {
  // Negative zero compares equal to 0.0, so it leaves here too, before "%g" could write it as -0.
  if (value == 0.0) return "0";
  char text[40];
  // Starting from one digit finds the shortest text: 0.05 reads back at once, while 1.00001 prints
  // as 1 up to five digits and matches at six.
  for (int digits = 1; digits <= 17; digits++) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  return text;
}

std::string run_setting::label() const {
  std::string out = name;
  // Underscores separate the fields of a log name, so local_search becomes local-search and stays
  // one field.
  for (char& c : out)
    if (c == '_') c = '-';
  return out;
}

run_parameters design_parameters() {
  run_parameters design;
  design.set_algorithm_parameters();
  return design;
}

std::vector<run_setting> run_identity(const run_parameters& par) {
  const run_parameters design = design_parameters();
  std::vector<run_setting> identity;
  int position = 0;
  for (const parameter& p : parameters) {
    // The position is compared before it is incremented, so rows 0 to 3 are the arguments. Their
    // empty design text is what argument() tests.
    const bool argument = position++ < arguments;
    identity.push_back({p.name, p.text(par), argument ? std::string() : p.text(design), p.meaning, p.number});
  }
  return identity;
}

std::string canonical_text(const std::vector<run_setting>& identity) {
  std::string text;
  // Escaping happens only here, and the settings keep their raw values. With line breaks escaped,
  // each setting takes exactly one line.
  for (const run_setting& s : identity) text += std::string(s.name) + ": " + one_line(s.value) + "\n";
  return text;
}
