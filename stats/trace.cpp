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
#include "stats/sha256.h"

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

// The instance file's bytes, read again for its size and checksum.
std::vector<unsigned char> read_instance(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr)
    refuse("cannot read the instance " + printable(path) + " for the trace: " + std::strerror(errno));
  std::vector<unsigned char> bytes;
  unsigned char buffer[65536];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  const bool failed = std::ferror(file);
  std::fclose(file);
  if (failed) refuse("cannot read the instance " + printable(path) + " for the trace");
  return bytes;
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

std::string make_header(const trace_setup& setup, const std::vector<unsigned char>& instance) {
  std::string arguments;
  for (const char* argument : setup.arguments) {
    if (!arguments.empty()) arguments += ' ';
    arguments += printable(argument);
  }
  const long long rows = static_cast<long long>(setup.trials) * setup.iterations;
  std::string header = "# quorlan trace\n";
  header += header_line("instance", printable(setup.arguments[0]));
  header += header_line("instance_bytes", std::to_string(instance.size()));
  header += header_line("instance_sha256", sha256_hex(instance.data(), instance.size()));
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

// Writes the header and every row to an open file; false on a write error.
bool write_rows(const trace_state& trace, std::FILE* file) {
  if (std::fputs(trace.header.c_str(), file) == EOF) return false;
  for (std::size_t t = 0; t < trace.rows.size(); t++) {
    const std::vector<trace_row>& trial = trace.rows[t];
    for (std::size_t k = 0; k < trial.size(); k++) {
      const trace_row& row = trial[k];
      // %.17g gives back the very double, so averages recomputed from the
      // trace equal the logs' to the last digit.
      if (std::fprintf(file, "%zu,%zu,%d,%d,%d,%d,%.17g\n", t + 1, k + 1, row.environment,
                       row.iteration_best, row.best_since_change, row.best_in_trial,
                       row.diversity) < 0)
        return false;
    }
  }
  return std::fflush(file) == 0 && !std::ferror(file);
}

}  // namespace

void trace_start(trace_state& trace, const trace_setup& setup) {
  const char* value = std::getenv("QUORLAN_TRACE");
  if (value == nullptr) return;
  check_name(value);
  const std::vector<unsigned char> instance = read_instance(setup.arguments[0]);
  try {
    trace.rows.assign(static_cast<std::size_t>(setup.trials), {});
    for (std::vector<trace_row>& trial : trace.rows)
      trial.resize(static_cast<std::size_t>(setup.iterations));
  } catch (const std::bad_alloc&) {
    refuse("not enough memory for a trace of " + std::to_string(setup.trials) + " x " +
           std::to_string(setup.iterations) + " rows");
  }
  trace.path = value;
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
  std::string temporary = trace.path + ".partial-XXXXXX";
  const int descriptor = mkstemp(&temporary[0]);
  if (descriptor < 0) {
    report("cannot write the trace " + printable(trace.path.c_str()) + ": " + std::strerror(errno));
    return false;
  }
  // mkstemp makes the file private; a trace is as readable as the logs.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(descriptor, 0666 & ~mask);
  std::FILE* file = fdopen(descriptor, "w");
  bool written = file != nullptr && write_rows(trace, file) && fsync(descriptor) == 0;
  int error = errno;
  if (file != nullptr) {
    if (std::fclose(file) != 0 && written) written = false, error = errno;
  } else {
    close(descriptor);
  }
  if (written && std::rename(temporary.c_str(), trace.path.c_str()) != 0) written = false, error = errno;
  if (!written) {
    unlink(temporary.c_str());
    report("cannot write the trace " + printable(trace.path.c_str()) + ": " + std::strerror(error));
    return false;
  }
  // The rename itself reaches the disk with the folder.
  const int folder = open(folder_of(trace.path).c_str(), O_RDONLY | O_DIRECTORY);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  trace.rows.clear();
  trace.active = false;
  return true;
}
