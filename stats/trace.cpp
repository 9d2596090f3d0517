#include "stats/trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "build_commit.h"
#include "stats/phases.h"
#include "stats/sha256.h"
#include "stats/trace_file.h"

#ifndef QUORLAN_VERSION
#define QUORLAN_VERSION "unknown"
#endif

namespace {

void report(const std::string& message) { std::fprintf(stderr, "quorlan: %s\n", message.c_str()); }

[[noreturn]] void refuse(const std::string& message) {
  report(message);
  std::exit(2);
}

// A text as it can stand on one header line: backslashes and control
// characters written as \\ and \xNN.
std::string printable(const char* text) {
  std::string out;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; c++) {
    if (*c == '\\') {
      out += "\\\\";
    } else if (*c < 0x20 || *c == 0x7f) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", *c);
      out += escaped;
    } else {
      out += static_cast<char>(*c);
    }
  }
  return out;
}

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Refuses a trace name that cannot become a file at the end of the run.
void check_name(const char* value) {
  const std::string name = value;
  const std::string base = name.substr(name.rfind('/') + 1);
  if (name.empty()) refuse("QUORLAN_TRACE is set but empty; give the trace file, e.g. QUORLAN_TRACE=trace.csv");
  for (const char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      refuse("QUORLAN_TRACE holds a control character (\"" + printable(value) + "\"); give a plain file name");
  if (base.size() <= 4 || base.compare(base.size() - 4, 4, ".csv") != 0)
    refuse("QUORLAN_TRACE must name a .csv file (got \"" + printable(value) + "\")");
  struct stat info;
  if (stat(value, &info) == 0 && S_ISDIR(info.st_mode))
    refuse("QUORLAN_TRACE names a folder, not a file: " + printable(value));
  const std::string folder = folder_of(name);
  if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    refuse("QUORLAN_TRACE: no folder " + printable(folder.c_str()) + " to write " +
           printable(value) + " in");
  if (access(folder.c_str(), W_OK | X_OK) != 0)
    refuse("QUORLAN_TRACE: cannot write in the folder " + printable(folder.c_str()) + ": " +
           std::strerror(errno));
}

std::string utc_now() {
  const std::time_t now = std::time(nullptr);
  std::tm parts;
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

std::string header_line(const char* key, const std::string& value) {
  return std::string("# ") + key + ": " + value + "\n";
}

std::string number(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string make_header(const trace_setup& setup, const std::string& instance) {
  std::string arguments;
  for (const char* argument : setup.arguments) {
    if (!arguments.empty()) arguments += ' ';
    arguments += printable(argument);
  }
  const long long rows = static_cast<long long>(setup.trials) * setup.iterations;
  std::string header = "# quorlan trace\n";
  header += header_line("instance", printable(setup.arguments[0]));
  header += header_line("instance_bytes", std::to_string(instance.size()));
  header += header_line("instance_sha256",
                        sha256_hex(reinterpret_cast<const unsigned char*>(instance.data()), instance.size()));
  header += header_line("arguments", arguments);
  header += header_line("change_degree", number("%.17g", setup.change_degree));
  header += header_line("change_period", std::to_string(setup.change_period));
  header += header_line("evaporation_rate", number("%.17g", setup.evaporation_rate));
  header += header_line("trials", std::to_string(setup.trials));
  header += header_line("iterations", std::to_string(setup.iterations));
  header += header_line("rows", std::to_string(rows));
  header += header_line("version", QUORLAN_VERSION);
  header += header_line("commit", QUORLAN_COMMIT);
  header += header_line("threads", std::to_string(setup.threads));
  header += header_line("started", utc_now());
  header += "trial,iteration,environment,iteration_best,best_since_change,best_in_trial,diversity\n";
  return header;
}

// Writes the header and every row; false on the first failure.
bool write_rows(const trace_state& trace, whole_file& file) {
  if (!file.add(trace.header)) return false;
  char line[160];
  for (std::size_t t = 0; t < trace.rows.size(); t++) {
    const std::vector<trace_row>& trial = trace.rows[t];
    for (std::size_t k = 0; k < trial.size(); k++) {
      const trace_row& row = trial[k];
      // %.17g gives back the very double, so averages recomputed from the
      // trace equal the logs' to the last digit.
      const int length = std::snprintf(line, sizeof line, "%zu,%zu,%d,%d,%d,%d,%.17g\n", t + 1, k + 1,
                                       row.environment, row.iteration_best, row.best_since_change,
                                       row.best_in_trial, row.diversity);
      if (!file.add(line, static_cast<std::size_t>(length))) return false;
    }
  }
  return true;
}

// Whether the file starts with exactly these bytes.
bool starts_with(const std::string& path, const std::string& expected) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  std::string found(expected.size(), '\0');
  const ssize_t got = read(fd, &found[0], found.size());
  close(fd);
  return got == static_cast<ssize_t>(expected.size()) && found == expected;
}

}  // namespace

bool is_quorlan_trace(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  return starts_with(path, "# quorlan trace\n");
}

void trace_start(trace_state& trace, const trace_setup& setup, const std::string& instance) {
  const char* value = std::getenv("QUORLAN_TRACE");
  if (value == nullptr) return;
  check_name(value);
  const std::string problem = replace_target_problem(value, {setup.arguments[0]}, is_quorlan_trace);
  if (!problem.empty()) refuse("QUORLAN_TRACE: cannot write " + printable(value) + ": " + problem);
  try {
    trace.rows.assign(static_cast<std::size_t>(setup.trials), {});
    for (std::vector<trace_row>& trial : trace.rows)
      trial.resize(static_cast<std::size_t>(setup.iterations));
  } catch (const std::bad_alloc&) {
    refuse("not enough memory for a trace of " + std::to_string(setup.trials) + " x " +
           std::to_string(setup.iterations) + " rows");
  }
  trace.path = value;
  trace.instance = setup.arguments[0];
  trace.header = make_header(setup, instance);
  trace.active = true;
}

void trace_record(trace_state& trace, int trial, int iteration, int environment, int iteration_best,
                  int best_since_change, double diversity) {
  if (!trace.active) return;
  std::vector<trace_row>& rows = trace.rows[trial - 1];
  trace_row& row = rows[iteration - 1];
  row.environment = environment;
  row.iteration_best = iteration_best;
  row.best_since_change = best_since_change;
  row.best_in_trial = best_since_change;
  if (iteration > 1 && rows[iteration - 2].best_in_trial < best_since_change)
    row.best_in_trial = rows[iteration - 2].best_in_trial;
  row.diversity = diversity;
}

bool trace_finish(trace_state& trace) {
  if (!trace.active) return true;
  whole_file file(trace.path, {trace.instance});
  bool written = file.open();
  // The temporary file is made and locked, nothing is in it yet.
  if (written) at_phase("trace_write");
  written = written && write_rows(trace, file) && file.finish();
  // Every row is on the disk under the temporary name, not yet renamed.
  if (written) at_phase("trace_written");
  if (!written || !file.install()) {
    report("cannot write the trace " + printable(trace.path.c_str()) + ": " + file.error() +
           "; the logs are appended, " + printable(trace.path.c_str()) + " is left as it was");
    return false;
  }
  trace.rows.clear();
  trace.active = false;
  return true;
}
