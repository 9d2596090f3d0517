/*
 * Reads the named options, turns them back into text and copies them into the run's parameters,
 * all driven by one table. Each entry pairs a name with two functions: one checks a text and
 * stores its value in named_options, the other writes the stored value as text. read_named_options
 * finds the entry for each option and stops at the first refusal, leaving it to the caller to
 * report. option_settings later goes through the same table, so an option added there is parsed
 * and listed without further code, but apply_named_options must copy its field by hand.
 */
#include "driver/options.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "driver/number_text.h"
#include "stats/run_identity.h"

namespace {

// The diversity measure keeps a distance for every ordered pair of ants,
// indexed by an int: ants^2 must stay an int.
constexpr int most_ants = 46340;
// Trial numbers run from 1 to the count, and a loop over them one past it.
constexpr int most_trials = 2147483646;

// A whole number from `lowest` to `highest`, logged in decimal digits.
option_entry whole_option(const char* name, const char* meaning, int named_options::*field, int lowest,
                          int highest) {
  // Worded to follow the option's name: "--ants must be a whole number from 1 to 46340 (got "0")".
  const std::string rule =
      "must be a whole number from " + std::to_string(lowest) + " to " + std::to_string(highest);
  // Captures by copy, because the function lives on in the static table after this call has
  // returned.
  auto read = [=](const char* text, named_options& into) -> std::string {
    if (!is_whole(text)) return rule;
    // strtoll saturates a value too large for it, which is out of range too.
    const long long value = std::strtoll(text, nullptr, 10);
    // Compared as a long long, so 2147483648 is refused before the cast to int could alter it.
    if (value < lowest || value > highest) return rule;
    into.*field = static_cast<int>(value);
    return {};
  };
  auto logged = [=](const named_options& values) { return std::to_string(values.*field); };
  return {name, "N", meaning, read, logged};
}

// A decimal number from `lowest` to `highest` (infinity: no upper bound),
// logged in the shortest text that gives it back (exact_text). A text
// whose value a double cannot hold is refused rather than rounded to
// infinity or to 0: the run would be another experiment than the one
// written.
option_entry decimal_option(const char* name, const char* meaning, double named_options::*field, double lowest,
                            double highest) {
  const std::string rule = std::isinf(highest) ? "must be a decimal number of at least " + exact_text(lowest)
                                               : "must be a decimal number from " + exact_text(lowest) + " to " +
                                                     exact_text(highest);
  auto read = [=](const char* text, named_options& into) -> std::string {
    if (!is_decimal(text)) return rule;
    double value = std::strtod(text, nullptr);
    if (std::isinf(value)) return "is too large for a double";
    // The exponent is cut off first, as its digits say nothing about whether the number is 0:
    // "0e5" is a true 0 and passes, while "1e-400" also converts to 0 but has a 1 in its mantissa
    // and is refused.
    const char* mantissa_end = std::strpbrk(text, "eE");
    const std::string mantissa(text, mantissa_end != nullptr ? mantissa_end : text + std::strlen(text));
    if (value == 0.0 && mantissa.find_first_of("123456789") != std::string::npos)
      return "is nearer 0 than a double can hold";
    if (!(value >= lowest && value <= highest)) return rule;
    if (value == 0.0) value = 0.0;  // -0 is the value 0, logged as 0
    into.*field = value;
    return {};
  };
  auto logged = [=](const named_options& values) { return exact_text(values.*field); };
  return {name, "X", meaning, read, logged};
}

// One of a few words, each for one value; logged as its word.
template <class T>
option_entry choice_option(const char* name, const char* value_form, const char* meaning, T named_options::*field,
                           std::vector<std::pair<const char*, T>> words) {
  // Two words give "must be genius or none"; three would be joined as "a, b or c".
  std::string rule = "must be ";
  for (std::size_t w = 0; w < words.size(); w++)
    rule += std::string(w == 0 ? "" : w + 1 == words.size() ? " or " : ", ") + words[w].first;
  auto read = [=](const char* text, named_options& into) -> std::string {
    for (const std::pair<const char*, T>& word : words)
      if (std::strcmp(text, word.first) == 0) {
        into.*field = word.second;
        return {};
      }
    // The match is exact, so "Genius" and an empty value both end here.
    return rule;
  };
  auto logged = [=](const named_options& values) -> std::string {
    for (const std::pair<const char*, T>& word : words)
      if (values.*field == word.second) return word.first;
    return "?";  // never: every value is one of the words
  };
  return {name, value_form, meaning, read, logged};
}

}  // namespace

// Built at the first call and kept until the program ends, so references to it stay valid. Its
// order is the order of the names in the unknown-option message and of option_settings.
const std::vector<option_entry>& option_table() {
  constexpr double no_bound = std::numeric_limits<double>::infinity();
  static const std::vector<option_entry> table = {
      whole_option("ants", "ants per iteration", &named_options::n_ants, 1, most_ants),
      decimal_option("alpha", "pheromone exponent", &named_options::alpha, 0.0, no_bound),
      decimal_option("beta", "heuristic exponent", &named_options::beta, 0.0, no_bound),
      decimal_option("q0", "probability of the greedy choice in a construction step", &named_options::q_0, 0.0,
                     1.0),
      whole_option("candidates", "candidate-list length (a list holds every city of a smaller instance)",
                   &named_options::depth, 2, INT_MAX),
      choice_option<bool>("local-search", "genius|none", "the refinement of improving ants, or none",
                          &named_options::ls_flag, {{"genius", true}, {"none", false}}),
      whole_option("trials", "trials", &named_options::trials, 1, most_trials),
      whole_option("periods", "change periods per trial", &named_options::periods, 1, most_iterations),
      whole_option("seed", "seed block: trial t's colony stream starts from 1 + ((N - 1) trials + t - 1) mod "
                   "(2^31 - 2)", &named_options::seed_block, 1, INT_MAX),
      whole_option("environment-seed", "the environment stream's seed, the same at every trial",
                   &named_options::environment_seed, 1, INT_MAX),
  };
  return table;
}

namespace {

std::string option_names() {
  std::string names;
  const std::vector<option_entry>& table = option_table();
  for (std::size_t e = 0; e < table.size(); e++)
    names += std::string(e == 0 ? "" : e + 1 == table.size() ? " and " : ", ") + "--" + table[e].name;
  return names;
}

}  // namespace

// Stops at the first argument that does not begin with two dashes, so a change degree of -0.5 is
// taken as positional. After a refusal, first_positional and the values reflect a reading broken
// off midway; the caller must look at the refusal first.
option_reading read_named_options(int argc, const char* const* argv) {
  option_reading reading;
  const std::vector<option_entry>& table = option_table();
  std::vector<bool> given(table.size(), false);
  int a = 1;
  for (; a < argc && std::strncmp(argv[a], "--", 2) == 0; a++) {
    if (argv[a][2] == '\0') {  // "--": the positional arguments follow
      a++;
      break;
    }
    const char* const name = argv[a] + 2;
    const char* const equals = std::strchr(name, '=');
    // Only the first "=" separates name from value; any later one belongs to the value.
    const std::string key = equals != nullptr ? std::string(name, static_cast<std::size_t>(equals - name)) : name;
    std::size_t e = 0;
    while (e < table.size() && key != table[e].name) e++;
    if (e == table.size()) {
      reading.refusal = "unknown option \"" + std::string(argv[a]) + "\"; the options are " + option_names();
      break;
    }
    const std::string option = "--" + key;
    // Only the last argument can lack a value this way. Elsewhere the next argument is taken as
    // the value whatever it looks like: in "--ants --beta" the text "--beta" goes to the reader of
    // ants, which refuses it.
    if (equals == nullptr && a + 1 == argc) {
      reading.refusal = option + " needs a value: " + option + "=" + table[e].value_form;
      break;
    }
    // Checked before the value is read, so even a repeat of the same value is refused.
    if (given[e]) {
      reading.refusal = option + " is given twice";
      break;
    }
    // The form without "=" uses up two arguments, hence the extra step of a.
    const char* const value = equals != nullptr ? equals + 1 : argv[++a];
    const std::string why = table[e].read(value, reading.values);
    if (!why.empty()) {
      reading.refusal = option + " " + why + " (got \"" + value + "\")";
      break;
    }
    given[e] = true;
  }
  reading.first_positional = a;
  return reading;
}

// For callers with nothing to add to the refusal; check_command_line instead calls
// read_named_options and appends its hint to --help.
option_reading named_options_or_refuse(int argc, const char* const* argv) {
  option_reading reading = read_named_options(argc, argv);
  if (!reading.refusal.empty()) {
    std::fprintf(stderr, "quorlan: %s\n", reading.refusal.c_str());
    std::exit(2);
  }
  return reading;
}

std::vector<option_setting> option_settings(const named_options& values) {
  // A default-constructed named_options holds the design's values.
  const named_options design;
  std::vector<option_setting> settings;
  for (const option_entry& entry : option_table()) {
    std::string text = entry.logged(values);
    // Texts are compared rather than fields, which works for every type of option; it must come
    // before the text is moved away below.
    const bool design_value = text == entry.logged(design);
    settings.push_back({entry.name, std::move(text), design_value});
  }
  return settings;
}

std::string trial_length_refusal(int change_period, int periods) {
  // Widened before multiplying: 21474837 iterations times 100 periods is 2147483700, more than an
  // int holds.
  const long long iterations = static_cast<long long>(change_period) * periods;
  if (iterations <= most_iterations) return {};
  return "a trial of " + std::to_string(periods) + " periods of " + std::to_string(change_period) +
         " iterations is " + std::to_string(iterations) + " iterations, more than the " +
         std::to_string(most_iterations) + " a trial may have";
}

void apply_named_options(const named_options& values, run_parameters& par) {
  par.n_ants = values.n_ants;
  par.alpha = values.alpha;
  par.beta = values.beta;
  par.q_0 = values.q_0;
  par.depth = values.depth;
  par.ls_flag = values.ls_flag;
  par.max_trials = values.trials;
  // Needs par.change_speed set beforehand: a period of 10 with 100 periods gives 1000 iterations.
  // The product is an int, so lengths trial_length_refusal turns down must not reach it.
  par.max_iterations = par.change_speed * values.periods;
  par.seed_block = values.seed_block;
  par.environment_seed = values.environment_seed;
}
