/*
 * Builds file names purely as text, touching no file. Real names and the placeholder layout both
 * go through compose, so the layout shown to a reader keeps the field order of the names actually
 * made.
 */
#include "stats/log_names.h"

#include <cstdio>

#include "stats/run_identity.h"

namespace {

// A number in the layout's "%.2f", whatever its length (a degree far below
// 0 has hundreds of digits).
std::string two_decimals(double value) {
  // The first snprintf only measures. The extra byte takes the terminating null of the second
  // call, and pop_back then drops it: 0.1 measures 4, fills 5 bytes and returns 0.10.
  std::string text(static_cast<std::size_t>(std::snprintf(nullptr, 0, "%.2f", value)) + 1, '\0');
  std::snprintf(&text[0], text.size(), "%.2f", value);
  text.pop_back();
  return text;
}

std::string compose(const std::string& kind, const std::string& changed, const std::string& degree,
                    const std::string& period, const std::string& rate, const std::string& instance) {
  return kind + changed + "_D_" + degree + "_S_" + period + "_Evap_" + rate + "_" + instance + ".txt";
}

}  // namespace

std::string log_name(const char* kind, const run_parameters& par) {
  std::string changed;
  for (const run_setting& s : run_identity(par))
    if (s.changed()) changed += "_" + s.label() + "_" + s.value;
  return compose(kind, changed, two_decimals(par.change_degree), std::to_string(par.change_speed),
                 two_decimals(par.rho), par.problem_instance);
}

std::string log_name_layout(const char* kind) {
  return compose(kind, "", "<degree>", "<period>", "<rate>", "<instance>");
}

std::string journal_name(const std::string& performance_log) {
  const std::string ending = ".txt";
  std::string base = performance_log;
  // The size test comes first because the unsigned subtraction would wrap for a name shorter than
  // the ending.
  if (base.size() >= ending.size() && base.compare(base.size() - ending.size(), ending.size(), ending) == 0)
    base.resize(base.size() - ending.size());
  return base + ".journal";
}
