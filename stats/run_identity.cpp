#include "stats/run_identity.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "driver/random.h"
#include "stats/number_text.h"

namespace {

// Trial numbers run from 1 to the count, and a loop over them one past it.
constexpr int most_trials = 2147483646;

std::string whole(int value) { return std::to_string(value); }

// A parameter no option sets: an argument, or a constant of the design.
parameter_entry fixed(const char* name, const char* meaning, bool number,
                      std::function<std::string(const run_parameters&)> logged) {
  parameter_entry e;
  e.name = name;
  e.meaning = meaning;
  e.number = number;
  e.logged = std::move(logged);
  return e;
}

// A whole number from `lowest` to `highest`, written in decimal digits.
// `note`, when not empty, follows the refusal and says why the range is so.
parameter_entry whole_option(const char* name, const char* meaning, int named_options::*given,
                             int run_parameters::*set, int lowest, int highest, std::string note = "") {
  parameter_entry e = fixed(name, meaning, true, [=](const run_parameters& p) { return whole(p.*set); });
  e.value_form = "N";
  e.range = std::to_string(lowest) + " to " + std::to_string(highest);
  e.accepted = "a whole number from " + e.range;
  const std::string rule = "must be " + e.accepted;
  e.read = [=](const char* text, named_options& into) -> std::string {
    const std::string refused = rule + " (got \"" + text + "\")" + note;
    if (!is_whole(text)) return refused;
    // strtoll saturates a value too large for it, which is out of range too.
    const long long value = std::strtoll(text, nullptr, 10);
    if (value < lowest || value > highest) return refused;
    into.*given = static_cast<int>(value);
    return {};
  };
  return e;
}

// A decimal number from `lowest` to `highest` (infinity: no upper bound),
// written in the shortest text that gives it back (exact_text). A text
// whose value a double cannot hold is refused rather than rounded to
// infinity or to 0: the run would be another experiment than the one
// written.
parameter_entry decimal_option(const char* name, const char* meaning, double named_options::*given,
                               double run_parameters::*set, double lowest, double highest) {
  parameter_entry e = fixed(name, meaning, true, [=](const run_parameters& p) { return exact_text(p.*set); });
  e.value_form = "X";
  e.range = std::isinf(highest) ? "at least " + exact_text(lowest)
                                : exact_text(lowest) + " to " + exact_text(highest);
  e.accepted = std::string("a decimal number ") + (std::isinf(highest) ? "of " : "from ") + e.range;
  const std::string rule = "must be " + e.accepted;
  e.read = [=](const char* text, named_options& into) -> std::string {
    const std::string got = std::string(" (got \"") + text + "\")";
    if (!is_decimal(text)) return rule + got;
    double value = std::strtod(text, nullptr);
    if (std::isinf(value)) return "is too large for a double" + got;
    const char* mantissa_end = std::strpbrk(text, "eE");
    const std::string mantissa(text, mantissa_end != nullptr ? mantissa_end : text + std::strlen(text));
    if (value == 0.0 && mantissa.find_first_of("123456789") != std::string::npos)
      return "is nearer 0 than a double can hold" + got;
    if (!(value >= lowest && value <= highest)) return rule + got;
    if (value == 0.0) value = 0.0;  // -0 is the value 0, written 0
    into.*given = value;
    return {};
  };
  return e;
}

// One of two words, one for each value of a flag; written as its word.
parameter_entry choice_option(const char* name, const char* meaning, bool named_options::*given,
                              bool run_parameters::*set, const char* on, const char* off) {
  parameter_entry e =
      fixed(name, meaning, false, [=](const run_parameters& p) { return std::string(p.*set ? on : off); });
  e.value_form = std::string(on) + "|" + off;
  e.range = e.accepted = std::string(on) + " or " + off;
  e.read = [=](const char* text, named_options& into) -> std::string {
    if (std::strcmp(text, on) == 0 || std::strcmp(text, off) == 0) {
      into.*given = std::strcmp(text, on) == 0;
      return {};
    }
    return "must be " + std::string(on) + " or " + off + " (got \"" + text + "\")";
  };
  return e;
}

// The canonical order. The first four are the command line's arguments.
std::vector<parameter_entry> make_table() {
  constexpr double no_bound = HUGE_VAL;
  using o = named_options;
  using p = run_parameters;
  return {
      fixed("instance", "the TSPLIB instance file, as given", false,
            [](const p& par) { return std::string(par.problem_instance ? par.problem_instance : ""); }),
      fixed("change_degree", "share of city pairs with traffic after each change", true,
            [](const p& par) { return exact_text(par.change_degree); }),
      fixed("change_period", "iterations between changes", true,
            [](const p& par) { return whole(par.change_speed); }),
      fixed("evaporation_rate", "pheromone evaporation rate", true,
            [](const p& par) { return exact_text(par.rho); }),
      whole_option("ants", "ants per iteration", &o::n_ants, &p::n_ants, 2, most_ants,
                   ": the diversity log averages over pairs of ants, so a run needs two"),
      decimal_option("alpha", "pheromone exponent", &o::alpha, &p::alpha, 0.0, no_bound),
      decimal_option("beta", "heuristic exponent", &o::beta, &p::beta, 0.0, no_bound),
      decimal_option("q0", "probability of the greedy choice in a construction step", &o::q_0, &p::q_0, 0.0,
                     1.0),
      whole_option("candidates", "candidate-list length; a list holds every city of a smaller instance",
                   &o::depth, &p::depth, 2, INT_MAX),
      choice_option("local_search", "the local search of improving ants: genius, or none", &o::ls_flag,
                    &p::ls_flag, "genius", "none"),
      whole_option("trials", "independent trials", &o::trials, &p::max_trials, 1, most_trials),
      whole_option("periods", "change periods per trial", &o::periods, &p::periods, 1, most_iterations),
      whole_option("seed",
                   "seed block: trial t's colony stream starts from (N - 1) trials + t; N at most "
                   "2147483646 / trials, so that blocks never share a stream",
                   &o::seed_block, &p::seed_block, 1, colony_stream_states),
      whole_option("environment_seed", "the environment stream's seed, the same at every trial",
                   &o::environment_seed, &p::environment_seed, 1, INT_MAX),
      fixed("lambda_l", "lower bound of the traffic increment", true,
            [](const p& par) { return exact_text(par.lambda_l); }),
      fixed("lambda_u", "upper bound of the traffic increment", true,
            [](const p& par) { return exact_text(par.lambda_u); }),
      fixed("branch_fac", "stagnation threshold of the branching factor", true,
            [](const p& par) { return exact_text(par.branch_fac); }),
  };
}
constexpr std::size_t arguments = 4;

// A value as it can stand on one line: backslashes and control characters
// as \xNN, so that no two values share a text.
std::string one_line(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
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

std::string dashed(const char* name) {
  std::string out = name;
  for (char& c : out)
    if (c == '_') c = '-';
  return out;
}

}  // namespace

const std::vector<parameter_entry>& parameter_table() {
  static const std::vector<parameter_entry> table = make_table();
  return table;
}

// Seventeen significant digits always give a double back, so the search
// ends by then.
std::string exact_text(double value) {
  if (value == 0.0) return "0";
  char text[40];
  for (int digits = 1; digits <= 17; digits++) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  return text;
}

std::string parameter_entry::label() const { return dashed(name); }
std::string run_setting::label() const { return dashed(name); }

run_parameters design_parameters() {
  run_parameters design;
  design.set_counts_and_flags();
  design.set_algorithm_parameters();
  return design;
}

std::vector<run_setting> run_identity(const run_parameters& par) {
  const run_parameters design = design_parameters();
  const std::vector<parameter_entry>& table = parameter_table();
  std::vector<run_setting> identity;
  for (std::size_t i = 0; i < table.size(); i++) {
    const parameter_entry& e = table[i];
    identity.push_back(
        {e.name, e.logged(par), i < arguments ? std::string() : e.logged(design), e.meaning, e.number});
  }
  return identity;
}

std::string canonical_text(const std::vector<run_setting>& identity) {
  std::string text;
  for (const run_setting& s : identity) text += std::string(s.name) + ": " + one_line(s.value) + "\n";
  return text;
}
