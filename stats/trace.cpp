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
#include <string>
#include <vector>

#include "build_commit.h"
#include "stats/run_identity.h"
#include "stats/trace_columns.h"
#include "system/folders.h"
#include "system/phases.h"
#include "system/sha256.h"

#ifndef QUORLAN_VERSION
#define QUORLAN_VERSION "unknown"
#endif

namespace {

void report(const std::string& message) { std::fprintf(stderr, "quorlan: %s\n", message.c_str()); }

// For trace_start and its checks only. trace_finish reports and returns false instead, because by
// then the logs hold the run's results.
[[noreturn]] void refuse(const std::string& message) {
  report(message);
  std::exit(2);
}

// A text as it can stand in a one-line message: backslashes and control
// characters written as \\ and \xNN.
std::string printable(const char* text) {
  std::string out;
  // Read as unsigned char, so that bytes from 0x80 up are not taken as negative and pass through
  // unchanged; a tab becomes \x09.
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

// Refuses a trace name that cannot become a file at the end of the run.
void check_name(const char* value) {
  const std::string name = value;
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is the base.
  const std::string base = name.substr(name.rfind('/') + 1);
  if (name.empty()) refuse("QUORLAN_TRACE is set but empty; give the trace file, e.g. QUORLAN_TRACE=trace.csv");
  for (const char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      refuse("QUORLAN_TRACE holds a control character (\"" + printable(value) + "\"); give a plain file name");
  // A bare .csv is refused too, with or without a folder before it, and the case counts: t.csv
  // passes, t.CSV does not.
  if (base.size() <= 4 || base.compare(base.size() - 4, 4, ".csv") != 0)
    refuse("QUORLAN_TRACE must name a .csv file (got \"" + printable(value) + "\")");
  struct stat info;
  if (stat(value, &info) == 0 && S_ISDIR(info.st_mode))
    refuse("QUORLAN_TRACE names a folder, not a file: " + printable(value));
  const std::string metadata = trace_metadata_path(name);
  if (stat(metadata.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
    refuse("QUORLAN_TRACE: the trace's companion " + printable(metadata.c_str()) +
           " is a folder, not a file");
  const std::string folder = folder_of(name);
  if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    refuse("QUORLAN_TRACE: no folder " + printable(folder.c_str()) + " to write " +
           printable(value) + " in");
  // Making or renaming a file in a folder needs both write and search permission on it.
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

// The length of the UTF-8 sequence that starts at c, or 0 if none does.
std::size_t utf8_length(const unsigned char* c) {
  std::size_t length;
  if (*c < 0x80) return 1;
  if (*c >= 0xc2 && *c <= 0xdf) length = 2;
  else if (*c >= 0xe0 && *c <= 0xef) length = 3;
  else if (*c >= 0xf0 && *c <= 0xf4) length = 4;
  else return 0;
  // A terminating null is no continuation byte, so the loop stops there and never reads past the
  // end of the text. 0xc3 0xa9 gives 2, 0xc3 0x28 gives 0.
  for (std::size_t i = 1; i < length; i++)
    if ((c[i] & 0xc0) != 0x80) return 0;
  // No overlong forms, no surrogates, nothing above U+10FFFF.
  if ((*c == 0xe0 && c[1] < 0xa0) || (*c == 0xed && c[1] > 0x9f) || (*c == 0xf0 && c[1] < 0x90) ||
      (*c == 0xf4 && c[1] > 0x8f))
    return 0;
  return length;
}

// A text as a JSON string. A byte that is not part of valid UTF-8 (an
// argument is whatever bytes the shell passed) is written as the six
// characters \\xNN, since JSON holds text, not bytes.
std::string json_string(const char* text) {
  std::string out = "\"";
  // The loop header does not advance c; each branch moves it past what it wrote, by one byte or by
  // a whole sequence.
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c;) {
    char escaped[8];
    if (*c == '"' || *c == '\\') {
      out += '\\';
      out += static_cast<char>(*c++);
    } else if (*c < 0x20 || *c == 0x7f) {
      std::snprintf(escaped, sizeof escaped, "\\u%04x", *c++);
      out += escaped;
    } else if (const std::size_t length = utf8_length(c)) {
      out.append(reinterpret_cast<const char*>(c), length);
      c += length;
    } else {
      // The backslash is itself escaped, so a reader of the JSON gets a backslash followed by xff
      // for the byte 0xff.
      std::snprintf(escaped, sizeof escaped, "\\\\x%02x", *c++);
      out += escaped;
    }
  }
  return out + "\"";
}

// value must already be JSON, quotes included. JSON allows no comma after an object's final
// member, so the closing field is made with last set.
std::string field(const char* key, const std::string& value, bool last = false) {
  return std::string("    \"") + key + "\": " + value + (last ? "\n" : ",\n");
}

// The provenance object: what the run read, every parameter of its
// identity, and how it was built.
std::string make_provenance(const trace_setup& setup, const std::string& instance) {
  std::string options = "[";
  for (const std::string& option : setup.options) {
    if (options.size() > 1) options += ", ";
    options += json_string(option.c_str());
  }
  options += "]";
  std::string arguments = "[";
  for (int a = 0; a < 4; a++) {
    if (arguments.size() > 1) arguments += ", ";
    arguments += json_string(setup.arguments[a]);
  }
  arguments += "]";
  const long long rows = static_cast<long long>(setup.par.max_trials) * setup.par.max_iterations;
  std::string out = "{\n";
  out += field("instance", json_string(setup.arguments[0]));
  out += field("instance_bytes", std::to_string(instance.size()));
  out += field("instance_sha256", "\"" + sha256_hex(reinterpret_cast<const unsigned char*>(instance.data()), instance.size()) + "\"");
  out += field("options", options);
  out += field("arguments", arguments);
  for (const run_setting& s : run_identity(setup.par))
    if (std::string(s.name) != "instance")
      out += field(s.name, s.number ? s.value : json_string(s.value.c_str()));
  out += field("iterations", std::to_string(setup.par.max_iterations));
  out += field("rows", std::to_string(rows));
  out += field("version", json_string(QUORLAN_VERSION));
  out += field("commit", json_string(QUORLAN_COMMIT));
  out += field("threads", std::to_string(setup.threads));
  out += field("started", json_string(utc_now().c_str()), true);
  return out + "  }";
}

std::string base_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The companion of a written CSV, with the CSV's size and checksum, so that
// a companion paired with another CSV is told.
std::string make_metadata(const trace_state& trace, const std::vector<trial_record>& trials, std::size_t csv_bytes,
                          const std::string& csv_sha256) {
  std::string out = trace_metadata_mark;
  out += "  \"url\": " + json_string(base_name(trace.path).c_str()) + ",\n";
  out += "  \"dc:format\": \"text/csv\",\n";
  out += "  \"csv_bytes\": " + std::to_string(csv_bytes) + ",\n";
  out += "  \"csv_sha256\": \"" + csv_sha256 + "\",\n";
  out += "  \"provenance\": " + trace.provenance + ",\n";
  out += trace_per_trial(trials);
  out += trace_schema();
  return out + "}\n";
}

// Writes the column row and every row; false on the first failure.
bool write_rows(const trace_state& trace, const std::vector<trial_record>& trials, whole_file& file) {
  if (!file.add(trace_column_row() + "\n")) return false;
  std::string line;
  for (const trial_record& trial : trials) {
    int best_in_trial = 0;
    for (std::size_t k = 0; k < trial.best_since_change.size(); k++) {
      if (k == 0 || trial.best_since_change[k] < best_in_trial) best_in_trial = trial.best_since_change[k];
      line.clear();
      add_trace_row(line,
                    {trial, k, environment_of(static_cast<int>(k) + 1, trace.change_period), best_in_trial});
      if (!file.add(line)) return false;
    }
  }
  return true;
}

// Whether the file starts with exactly these bytes.
bool starts_with(const std::string& path, const std::string& expected) {
  // O_NONBLOCK keeps the open from waiting for a writer should the path be a FIFO.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  std::string found(expected.size(), '\0');
  const ssize_t got = read(fd, &found[0], found.size());
  close(fd);
  return got == static_cast<ssize_t>(expected.size()) && found == expected;
}

// The file's first line, without its end of line; "" when it has none
// within its first 4096 bytes or cannot be read.
std::string first_line(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return "";
  std::string found(4096, '\0');
  const ssize_t got = read(fd, &found[0], found.size());
  close(fd);
  if (got <= 0) return "";
  found.resize(static_cast<std::size_t>(got));
  const std::size_t end = found.find('\n');
  return end == std::string::npos ? std::string() : found.substr(0, end);
}

// Whether the file is a companion this program wrote, which a run may replace.
bool is_quorlan_companion(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && starts_with(path, trace_metadata_mark);
}

}  // namespace

void trace_start(trace_state& trace, const trace_setup& setup, const std::string& instance) {
  const char* value = std::getenv("QUORLAN_TRACE");
  if (value == nullptr) return;
  check_name(value);
  const std::vector<std::string> keep = {setup.arguments[0]};
  std::string problem = replace_target_problem(value, keep, is_quorlan_trace, "a trace of this program");
  if (!problem.empty()) refuse("QUORLAN_TRACE: cannot write " + printable(value) + ": " + problem);
  const std::string metadata = trace_metadata_path(value);
  problem = replace_target_problem(metadata, keep, is_quorlan_companion, "a trace's companion this program wrote");
  if (problem.empty()) problem = pair_name_problem(metadata);
  if (!problem.empty())
    refuse("QUORLAN_TRACE: cannot write the trace's companion " + printable(metadata.c_str()) + ": " +
           problem);
  trace.path = value;
  trace.instance = setup.arguments[0];
  trace.provenance = make_provenance(setup, instance);
  trace.change_period = setup.par.change_speed;
  trace.active = true;
}

trace_outcome trace_finish(trace_state& trace, const std::vector<trial_record>& trials) {
  if (!trace.active) return {};
  const std::string metadata = trace_metadata_path(trace.path);
  whole_file csv(trace.path, {trace.instance}), companion(metadata, {trace.instance});
  std::size_t csv_bytes = 0;
  std::string csv_sha256;
  bool written = csv.open();
  // The temporary file is made and locked, nothing is in it yet.
  if (written) at_phase("trace_write");
  written = written && write_rows(trace, trials, csv) && csv.finish() && csv.checksum(csv_bytes, csv_sha256);
  written = written && companion.open() && companion.add(make_metadata(trace, trials, csv_bytes, csv_sha256)) &&
            companion.finish();
  // Both files are on the disk under their temporary names, not yet renamed.
  if (written) at_phase("trace_written");
  written = written && install_pair(companion, csv);
  if (!written) {
    const std::string why = !csv.error().empty() ? csv.error() : companion.error();
    const std::string name = printable(trace.path.c_str());
    return {"cannot write the trace " + name + ": " + why, name + " and its companion are left as they were"};
  }
  trace.active = false;
  return {};
}

const char trace_metadata_mark[] =
    "{\n"
    "  \"@context\": \"http://www.w3.org/ns/csvw\",\n"
    "  \"generator\": \"quorlan\",\n";

std::string trace_metadata_path(const std::string& path) { return path + "-metadata.json"; }

bool is_quorlan_trace(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  if (starts_with(path, "# quorlan trace\n")) return true;
  return is_trace_column_row(first_line(path)) && starts_with(trace_metadata_path(path), trace_metadata_mark);
}
