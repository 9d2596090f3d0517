// quorlan_environments: the environments of a run as TSPLIB files, and
// tours scored as the colony scores them.
//   quorlan_environments export [options] <instance> <change degree> <environments> <folder> [--lower-diag-row]
//   quorlan_environments score [options] <instance> <change degree> <environment>   (tours on standard input)
// The options are quorlan's that shape the environments, read by its own
// parser and rules: --environment-seed and --periods.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
#include "stats/number_text.h"
#include "system/file_bytes.h"
#include "system/sha256.h"

namespace {

const char* const usage =
    "usage: quorlan_environments export [--environment-seed=N] [--periods=N] <instance> <change degree> "
    "<first>[-<last>] <folder> [--lower-diag-row]\n"
    "       quorlan_environments score [--environment-seed=N] [--periods=N] <instance> <change degree> "
    "<environment> < tours";

// Status 2 marks refused input or a failed file, apart from the 1 returned when standard output
// cannot be flushed. As it does not return, callers go on without an error path of their own.
[[noreturn]] void refuse(const std::string& message) {
  std::fprintf(stderr, "quorlan_environments: %s\n", message.c_str());
  std::exit(2);
}

// The options before a command's arguments, as quorlan reads them; where
// the command's arguments begin is returned in `first` (an index of argv).
named_options environment_options(int argc, char** argv, int& first) {
  // argv[1], the command, stands where the parser expects the program.
  const option_reading reading = read_named_options(argc - 1, argv + 1, {"environment-seed", "periods"});
  if (!reading.refusal.empty()) refuse(reading.refusal);
  first = reading.first_positional + 1;
  return reading.values;
}

// The change degree by quorlan's rules; its text in names and provenance is
// the "%.2f" of the logs.
double change_degree_of(const char* text, std::string& label) {
  double value = 0.0;
  const std::string why = change_degree_refusal(text, value);
  if (!why.empty()) refuse(why);
  if (value == 0.0) value = 0.0;  // -0 is the setting 0, as quorlan takes it
  char logged[64];
  std::snprintf(logged, sizeof logged, "%.2f", value);
  label = logged;
  return value;
}

// An environment: a whole number from 0 to `last`.
int whole_number(const char* text, const char* what, int last) {
  const long value = is_whole(text) ? std::strtol(text, nullptr, 10) : -1;
  if (value < 0 || value > last)
    refuse(std::string(what) + " must be a whole number from 0 to " + std::to_string(last) + " (got \"" + text +
           "\")");
  return static_cast<int>(value);
}

// "k" or "first-last".
void environment_range(const char* text, int last_environment, int& first, int& last) {
  const std::string range = text;
  const std::size_t dash = range.find('-', 1);
  if (dash == std::string::npos) {
    first = last = whole_number(text, "the environment", last_environment);
    return;
  }
  first = whole_number(range.substr(0, dash).c_str(), "the first environment", last_environment);
  last = whole_number(range.substr(dash + 1).c_str(), "the last environment", last_environment);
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
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name.
  name = name.substr(name.rfind('/') + 1);
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tsp") == 0) name.resize(name.size() - 4);
  // The name goes into a file name and into the blank-separated words of the COMMENT line, so a
  // blank or other special character becomes an underscore: "a b.tsp" ends as "a_b".
  for (char& c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '+' || c == '-')) c = '_';
  return name;
}

instance read_instance(const char* path) {
  instance problem = read_problem(path);
  check_input_parameters(problem);
  return problem;
}

// The file an environment is exported to.
std::string export_path(const std::string& folder, export_provenance provenance, int environment) {
  provenance.environment = environment;
  return folder + "/" + export_name(provenance) + ".tsp";
}

// Writes one environment to `path`, which must not exist: under a temporary
// name of this process's own, then linked into place, so that a file is
// whole or absent and no file the export did not make is written onto.
void write_environment(const std::string& path, const export_provenance& provenance, const environment& env,
                       int cities, matrix_format format) {
  const std::string partial = path + ".partial-" + std::to_string(getpid());
  const int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) refuse("cannot write " + partial + ": " + std::strerror(errno));
  std::FILE* file = fdopen(fd, "w");
  if (file == nullptr) {
    close(fd);
    unlink(partial.c_str());
    refuse("cannot write " + partial + ": " + std::strerror(errno));
  }
  const bool written = write_tsplib(file, provenance, env.distances, cities, format);
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    unlink(partial.c_str());
    refuse("cannot write " + path);
  }
  if (link(partial.c_str(), path.c_str()) != 0) {
    const int error = errno;
    unlink(partial.c_str());
    if (error == EEXIST) refuse(path + " exists: an export writes only files it makes");
    refuse("cannot write " + path + ": " + std::strerror(error));
  }
  unlink(partial.c_str());
}

int export_environments(int argc, char** argv) {
  int a;
  const named_options given = environment_options(argc, argv, a);
  if (argc - a < 4 || argc - a > 5) refuse(usage);
  const bool lower = argc - a == 5;
  if (lower && std::strcmp(argv[a + 4], "--lower-diag-row") != 0)
    refuse(std::string("unknown option ") + argv[a + 4] + "; the only one after the folder is --lower-diag-row");
  export_provenance provenance;
  const double degree = change_degree_of(argv[a + 1], provenance.change_degree);
  int first, last;
  environment_range(argv[a + 2], given.periods, first, last);
  const std::string folder = argv[a + 3];
  struct stat info;
  if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) refuse("no folder " + folder + " to write in");
  provenance.instance_sha256 = sha256_hex(file_bytes(argv[a]));
  provenance.instance_name = instance_name(argv[a]);
  provenance.environment_seed = given.environment_seed;
  // Every file is new, or none is written.
  for (int k = first; k <= last; k++) {
    const std::string path = export_path(folder, provenance, k);
    if (lstat(path.c_str(), &info) == 0) refuse(path + " exists: an export writes only files it makes");
  }
  const instance problem = read_instance(argv[a]);

  environment_source source(problem, degree, given);
  for (int k = first; k <= last; k++) {
    provenance.environment = k;
    const std::string path = export_path(folder, provenance, k);
    const std::shared_ptr<const environment> env = source.at(k);
    write_environment(path, provenance, *env, problem.problem_size,
                      lower ? matrix_format::lower_diag_row : matrix_format::full_matrix);
    std::printf("%s\n", path.c_str());
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// Every line of standard input a tour; prints per tour its per-edge sum
// and its length as the colony counts it.
int score_tours(int argc, char** argv) {
  int a;
  const named_options given = environment_options(argc, argv, a);
  if (argc - a != 3) refuse(usage);
  std::string label;
  const double degree = change_degree_of(argv[a + 1], label);
  const int index = whole_number(argv[a + 2], "the environment", given.periods);
  const instance problem = read_instance(argv[a]);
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
  // argc is tested before argv[1] is read; each command then checks its own number of arguments.
  if (argc >= 2 && std::strcmp(argv[1], "export") == 0) return export_environments(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "score") == 0) return score_tours(argc, argv);
  refuse(usage);
}
