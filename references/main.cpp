// quorlan_environments: the environments of a run as TSPLIB files, and
// tours scored as the colony scores them.
//   quorlan_environments export [options] <instance> <change degree> <environments> <folder> [--lower-diag-row]
//   quorlan_environments score [options] <instance> <change degree> <environment>   (tours on standard input)
// The options are quorlan's that shape the environments (--periods,
// --environment-seed, --change, --cycle), read as quorlan reads them.
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/options.h"
#include "environment/instance.h"
#include "references/environment_export.h"
#include "references/environment_source.h"
#include "references/tour_scoring.h"
#include "system/file_bytes.h"
#include "stats/run_identity.h"
#include "system/sha256.h"

namespace {

const char* const usage =
    "usage: quorlan_environments export [options] <instance> <change degree> <first>[-<last>] <folder> "
    "[--lower-diag-row]\n"
    "       quorlan_environments score [options] <instance> <change degree> <environment> < tours\n"
    "options: --periods=N --environment-seed=N --change=traffic|swap --cycle=M|none, as quorlan takes them";

[[noreturn]] void refuse(const std::string& message) {
  std::fprintf(stderr, "quorlan_environments: %s\n", message.c_str());
  std::exit(2);
}

// The change degree as the program takes it: a finite decimal number of at
// most two decimals, at most 1; below 0 is the static problem, except under
// swaps, where it is a share of the cities. Its text in names and
// provenance is the "%.2f" of the logs.
double change_degree_of(const char* text, const named_options& given, std::string& label) {
  char* end;
  errno = 0;
  const double value = std::strtod(text, &end);
  const bool decimal = end != text && *end == '\0' && std::strpbrk(text, "xXnNiI") == nullptr;
  if (!decimal || errno == ERANGE || !std::isfinite(value))
    refuse(std::string("the change degree must be a decimal number (got \"") + text + "\")");
  char logged[64];
  std::snprintf(logged, sizeof logged, "%.2f", value);
  if (std::strtod(logged, nullptr) != value)
    refuse(std::string("the change degree ") + text + " has more than two decimals, as no run takes it");
  if (value > 1.0) refuse(std::string("the change degree must be at most 1 (got \"") + text + "\")");
  const std::string swap_refusal = swap_degree_refusal(text, value, given.kind_of_change);
  if (!swap_refusal.empty()) refuse(swap_refusal);
  label = logged;
  return value;
}

// An environment a trial sees: 0 to the periods.
int whole_number(const char* text, const char* what, int periods) {
  char* end;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno == ERANGE || value < 0 || value > periods)
    refuse(std::string(what) + " must be a whole number from 0 to " + std::to_string(periods) +
           " (got \"" + text + "\")");
  return static_cast<int>(value);
}

// "k" or "first-last".
void environment_range(const char* text, int periods, int& first, int& last) {
  const std::string range = text;
  const std::size_t dash = range.find('-', 1);
  if (dash == std::string::npos) {
    first = last = whole_number(text, "the environment", periods);
    return;
  }
  first = whole_number(range.substr(0, dash).c_str(), "the first environment", periods);
  last = whole_number(range.substr(dash + 1).c_str(), "the last environment", periods);
  if (last < first) refuse("the environments " + range + " are given last first");
}

std::string file_bytes(const char* path) {
  std::string bytes;
  if (!read_file(path, bytes, SIZE_MAX, true))
    refuse(std::string("cannot read the instance ") + path + ": " + std::strerror(errno));
  return bytes;
}

// The file's name without its folder and without a final ".tsp".
std::string instance_name(const char* path) {
  std::string name = path;
  name = name.substr(name.rfind('/') + 1);
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tsp") == 0) name.resize(name.size() - 4);
  for (char& c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '+' || c == '-')) c = '_';
  return name;
}

instance read_instance(const char* path) {
  instance problem = read_problem(path);
  check_input_parameters(problem);
  return problem;
}

// The options after the command word (argv[1]), read as quorlan reads
// them; `argv` then holds the command word and the positional arguments
// from argv[1] on.
named_options read_options(int& argc, char**& argv) {
  const option_reading reading = read_named_options(argc - 1, argv + 1, environment_options);
  if (!reading.refusal.empty()) refuse(reading.refusal);
  argc -= reading.first_positional;
  argv += reading.first_positional;
  return reading.values;
}

int export_environments(int argc, char** argv) {
  const named_options given = read_options(argc, argv);
  if (argc < 5 || argc > 6) refuse(usage);
  const bool lower = argc == 6;
  if (lower && std::strcmp(argv[5], "--lower-diag-row") != 0)
    refuse(std::string("unknown option ") + argv[5] + "; the only one after the arguments is --lower-diag-row");
  export_provenance provenance;
  const double degree = change_degree_of(argv[2], given, provenance.change_degree);
  int first, last;
  environment_range(argv[3], given.periods, first, last);
  const std::string folder = argv[4];
  struct stat info;
  if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) refuse("no folder " + folder + " to write in");
  provenance.instance_sha256 = sha256_hex(file_bytes(argv[1]));
  provenance.instance_name = instance_name(argv[1]);
  const instance problem = read_instance(argv[1]);

  environment_source source(problem, degree, given);
  // The settings that shape the environments: all in the provenance, those
  // not at the design's value in the name, as in the logs' names.
  for (const run_setting& s : run_identity(source.parameters()))
    for (const char* shaping : {"environment-seed", "change", "cycle"})
      if (s.label() == shaping) {
        provenance.settings += " " + std::string(s.name) + "=" + s.value;
        if (s.changed()) provenance.changed += "_" + s.label() + "_" + s.value;
      }
  for (int k = first; k <= last; k++) {
    provenance.environment = k;
    const std::string path = folder + "/" + provenance.instance_name + provenance.changed + "_D_" +
                             provenance.change_degree + "_E_" + std::to_string(k) + ".tsp";
    // Written under a temporary name, then renamed: a file is whole or absent.
    const std::string partial = path + ".partial";
    std::FILE* file = std::fopen(partial.c_str(), "w");
    if (file == nullptr) refuse("cannot write " + partial + ": " + std::strerror(errno));
    const std::shared_ptr<const environment> env = source.at(k);
    const bool written = write_tsplib(file, provenance, env->distances, problem.problem_size,
                                      lower ? matrix_format::lower_diag_row : matrix_format::full_matrix);
    if (std::fclose(file) != 0 || !written || std::rename(partial.c_str(), path.c_str()) != 0) {
      std::remove(partial.c_str());
      refuse("cannot write " + path);
    }
    std::printf("%s\n", path.c_str());
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// Every line of standard input a tour; prints per tour its per-edge sum
// and its length as the colony counts it.
int score_tours(int argc, char** argv) {
  const named_options given = read_options(argc, argv);
  if (argc != 4) refuse(usage);
  std::string label;
  const double degree = change_degree_of(argv[2], given, label);
  const int index = whole_number(argv[3], "the environment", given.periods);
  const instance problem = read_instance(argv[1]);
  environment_source source(problem, degree, given);
  const std::shared_ptr<const environment> env = source.at(index);
  std::string line;
  std::vector<int> tour;
  int count = 0;
  while (std::getline(std::cin, line)) {
    count++;
    std::string problem_text;
    if (!parse_tour(line, problem.problem_size, tour, problem_text))
      refuse("tour " + std::to_string(count) + ": " + problem_text);
    const tour_score score = score_tour(tour, *env);
    std::printf("%lld %lld\n", score.per_edge_length, score.program_length);
  }
  if (count == 0) refuse("no tour on standard input");
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "export") == 0) return export_environments(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "score") == 0) return score_tours(argc, argv);
  refuse(usage);
}
