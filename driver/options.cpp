#include "driver/options.h"

#include <cstring>

#include "driver/random.h"
#include "stats/run_identity.h"

namespace {

bool is_taken(const parameter_entry& e, const std::vector<std::string>& taken) {
  if (!e.option()) return false;
  if (taken.empty()) return true;
  for (const std::string& label : taken)
    if (label == e.label()) return true;
  return false;
}

// "--ants, --alpha, ... and --environment-seed".
std::string option_names(const std::vector<std::string>& taken) {
  std::vector<std::string> names;
  for (const parameter_entry& e : parameter_table())
    if (is_taken(e, taken)) names.push_back("--" + e.label());
  std::string text;
  for (std::size_t n = 0; n < names.size(); n++)
    text += std::string(n == 0 ? "" : n + 1 == names.size() ? " and " : ", ") + names[n];
  return text;
}

// The seed block's colony streams must not wrap around: with the trials
// given, the block can be at most most_seed_block(trials).
std::string seed_block_refusal(const named_options& v, const char* seed_text) {
  const int most = most_seed_block(v.trials);
  if (v.seed_block <= most) return {};
  return "--seed must be at most " + std::to_string(most) + " with " + std::to_string(v.trials) +
         (v.trials == 1 ? " trial" : " trials") + " (got \"" + seed_text +
         "\"), so that no two seed blocks share a colony stream";
}

}  // namespace

option_reading read_named_options(int argc, const char* const* argv, const std::vector<std::string>& taken) {
  option_reading reading;
  const std::vector<parameter_entry>& table = parameter_table();
  std::vector<bool> given(table.size(), false);
  const char* seed_text = nullptr;
  int a = 1;
  for (; a < argc && std::strncmp(argv[a], "--", 2) == 0; a++) {
    if (argv[a][2] == '\0') {  // "--": the positional arguments follow
      a++;
      break;
    }
    const char* const name = argv[a] + 2;
    const char* const equals = std::strchr(name, '=');
    const std::string key =
        equals != nullptr ? std::string(name, static_cast<std::size_t>(equals - name)) : std::string(name);
    std::size_t e = 0;
    while (e < table.size() && !(is_taken(table[e], taken) && key == table[e].label())) e++;
    if (e == table.size()) {
      if (key == "help" || key == "version")
        reading.refusal = "--" + key + " is taken only as the sole argument";
      else
        reading.refusal =
            "unknown option \"" + std::string(argv[a]) + "\"; the options are " + option_names(taken);
      break;
    }
    const std::string option = "--" + key;
    if (equals == nullptr && a + 1 == argc) {
      reading.refusal = option + " needs a value: " + option + "=" + table[e].value_form;
      break;
    }
    if (given[e]) {
      reading.refusal = option + " is given twice";
      break;
    }
    const char* const value = equals != nullptr ? equals + 1 : argv[++a];
    const std::string why = table[e].read(value, reading.values);
    if (!why.empty()) {
      reading.refusal = option + " " + why;
      break;
    }
    if (key == "seed") seed_text = value;
    given[e] = true;
  }
  reading.first_positional = a;
  if (reading.refusal.empty() && seed_text != nullptr)
    reading.refusal = seed_block_refusal(reading.values, seed_text);
  return reading;
}
