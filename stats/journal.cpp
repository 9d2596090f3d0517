#include "stats/journal.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "system/sha256.h"

namespace {

const char* const magic_line = "quorlan journal 1\n";
const char* const checksum_key = "header_sha256: ";

std::string number(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string checksum(const std::string& text) {
  return sha256_hex(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// ---- the payload's little-endian numbers

void put32(std::string& out, std::uint32_t value) {
  for (int b = 0; b < 4; b++) out += static_cast<char>((value >> (8 * b)) & 0xff);
}

void put64(std::string& out, std::uint64_t value) {
  for (int b = 0; b < 8; b++) out += static_cast<char>((value >> (8 * b)) & 0xff);
}

// Reads the payload front to back; any read past its end marks it short.
class payload_reader {
 public:
  explicit payload_reader(const std::string& text) : text_(text) {}
  std::uint64_t take(int bytes) {
    if (at_ + static_cast<std::size_t>(bytes) > text_.size()) {
      short_ = true;
      return 0;
    }
    std::uint64_t value = 0;
    for (int b = 0; b < bytes; b++)
      value |= static_cast<std::uint64_t>(static_cast<unsigned char>(text_[at_ + b])) << (8 * b);
    at_ += static_cast<std::size_t>(bytes);
    return value;
  }
  int int32() { return static_cast<int>(static_cast<std::int32_t>(static_cast<std::uint32_t>(take(4)))); }
  std::string text(std::uint64_t length) {
    if (length > text_.size() - at_) {
      short_ = true;
      return std::string();
    }
    std::string out = text_.substr(at_, static_cast<std::size_t>(length));
    at_ += static_cast<std::size_t>(length);
    return out;
  }
  bool whole() const { return !short_ && at_ == text_.size(); }
  bool short_of_data() const { return short_; }

 private:
  const std::string& text_;
  std::size_t at_ = 0;
  bool short_ = false;
};

// ---- the header

// A text as it can stand on one header line: control characters as '?'.
std::string one_line(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return out;
}

std::string header_body(const journal_identity& id) {
  std::string text = magic_line;
  text += "instance: " + one_line(id.instance) + "\n";
  text += "instance_sha256: " + id.instance_sha256 + "\n";
  text += "change_degree: " + number("%.17g", id.change_degree) + "\n";
  text += "change_period: " + std::to_string(id.change_period) + "\n";
  text += "evaporation_rate: " + number("%.17g", id.evaporation_rate) + "\n";
  text += "trials: " + std::to_string(id.trials) + "\n";
  text += "iterations: " + std::to_string(id.iterations) + "\n";
  text += "build: " + id.build + "\n";
  return text;
}

// The value of "key: value\n" at `at`, moving `at` past the line.
bool header_field(const std::string& bytes, std::size_t& at, const char* key, std::string& value) {
  const std::size_t key_length = std::strlen(key);
  if (bytes.compare(at, key_length, key) != 0 || bytes.compare(at + key_length, 2, ": ") != 0) return false;
  const std::size_t end = bytes.find('\n', at);
  if (end == std::string::npos) return false;
  value = bytes.substr(at + key_length + 2, end - at - key_length - 2);
  at = end + 1;
  return true;
}

bool whole_number(const std::string& text, int& value) {
  if (text.empty() || text.size() > 10) return false;
  long long v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > 2147483647LL) return false;
  value = static_cast<int>(v);
  return true;
}

bool real_number(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size();
}

// The header at the start of `bytes`: 1 read, 0 cut short (a journal whose
// creation was stopped), -1 not a journal header or damaged.
int parse_header(const std::string& bytes, journal_identity& id, std::size_t& end, std::string& error) {
  const std::size_t magic = std::strlen(magic_line);
  if (bytes.compare(0, magic, magic_line) != 0) {
    if (bytes.size() < magic && std::string(magic_line).compare(0, bytes.size(), bytes) == 0) return 0;
    if (bytes.compare(0, 16, "quorlan journal ") == 0) {
      error = "it was kept by another version of the program, in a format this one does not read";
      return -1;
    }
    error = "it is not a journal of this program";
    return -1;
  }
  const std::size_t sum_at = bytes.find(std::string("\n") + checksum_key);
  if (sum_at == std::string::npos) return 0;
  const std::size_t body_end = sum_at + 1;
  const std::size_t sum_end = bytes.find('\n', body_end);
  if (sum_end == std::string::npos) return 0;
  const std::string body = bytes.substr(0, body_end);
  if (bytes.compare(body_end + std::strlen(checksum_key), sum_end - body_end - std::strlen(checksum_key),
                    checksum(body)) != 0) {
    error = "its header fails its checksum";
    return -1;
  }
  std::size_t at = magic;
  std::string degree, period, rate, trials, iterations;
  if (!header_field(bytes, at, "instance", id.instance) ||
      !header_field(bytes, at, "instance_sha256", id.instance_sha256) ||
      !header_field(bytes, at, "change_degree", degree) ||
      !header_field(bytes, at, "change_period", period) ||
      !header_field(bytes, at, "evaporation_rate", rate) || !header_field(bytes, at, "trials", trials) ||
      !header_field(bytes, at, "iterations", iterations) || !header_field(bytes, at, "build", id.build) ||
      at != body_end || !real_number(degree, id.change_degree) || !whole_number(period, id.change_period) ||
      !real_number(rate, id.evaporation_rate) || !whole_number(trials, id.trials) ||
      !whole_number(iterations, id.iterations) || id.trials < 1 || id.iterations < 1) {
    error = "its header is not in this program's layout";
    return -1;
  }
  end = sum_end + 1;
  return 1;
}

// ---- the records

// The framing line at `at`: 1 read, 0 cut short at the end of the bytes,
// -1 not a framing line.
int parse_framing(const std::string& bytes, std::size_t at, int& trial, std::uint64_t& length,
                  std::string& sum, std::size_t& payload_at) {
  const std::size_t newline = bytes.find('\n', at);
  const std::string line = bytes.substr(at, newline == std::string::npos ? std::string::npos : newline - at);
  const std::string word = "record ";
  if (line.compare(0, word.size(), word) != 0) {
    if (newline == std::string::npos && word.compare(0, line.size(), line) == 0) return 0;
    return -1;
  }
  char* end = nullptr;
  const char* text = line.c_str() + word.size();
  const long number = std::strtol(text, &end, 10);
  if (end == text || *end != ' ') return newline == std::string::npos ? 0 : -1;
  const char* size_text = end + 1;
  const unsigned long long size = std::strtoull(size_text, &end, 10);
  if (end == size_text || *end != ' ') return newline == std::string::npos ? 0 : -1;
  sum = end + 1;
  if (newline == std::string::npos) return 0;
  if (sum.size() != 64 || number < 1 || number > 1000000) return -1;
  trial = static_cast<int>(number);
  length = size;
  payload_at = newline + 1;
  return 1;
}

bool decode_payload(const std::string& payload, journal_record& record) {
  payload_reader in(payload);
  record.trial = in.int32();
  record.assumed_u_gb = in.int32();
  const int carry = in.int32();
  record.left_u_gb = in.int32();
  const int iterations = in.int32();
  if (in.short_of_data() || iterations < 1 || (carry != 0 && carry != 1) || record.assumed_u_gb < 1 ||
      record.left_u_gb < 1)
    return false;
  if (static_cast<std::uint64_t>(iterations) * 16 > payload.size()) return false;
  record.carry_matters = carry == 1;
  const std::size_t n = static_cast<std::size_t>(iterations);
  record.best_since_change.resize(n);
  record.iteration_best.resize(n);
  record.diversity.resize(n);
  for (std::size_t k = 0; k < n; k++) record.best_since_change[k] = in.int32();
  for (std::size_t k = 0; k < n; k++) record.iteration_best[k] = in.int32();
  for (std::size_t k = 0; k < n; k++) {
    const std::uint64_t bits = in.take(8);
    std::memcpy(&record.diversity[k], &bits, sizeof bits);
  }
  record.console = in.text(in.take(8));
  return in.whole();
}

}  // namespace

std::string journal_header(const journal_identity& identity) {
  const std::string body = header_body(identity);
  return body + checksum_key + checksum(body) + "\n";
}

encoded_record encode_record(const journal_record& record) {
  encoded_record out;
  const std::size_t n = record.best_since_change.size();
  std::string& p = out.payload;
  p.reserve(20 + 16 * n + 8 + record.console.size());
  put32(p, static_cast<std::uint32_t>(record.trial));
  put32(p, static_cast<std::uint32_t>(record.assumed_u_gb));
  put32(p, record.carry_matters ? 1u : 0u);
  put32(p, static_cast<std::uint32_t>(record.left_u_gb));
  put32(p, static_cast<std::uint32_t>(n));
  for (const int value : record.best_since_change) put32(p, static_cast<std::uint32_t>(value));
  for (const int value : record.iteration_best) put32(p, static_cast<std::uint32_t>(value));
  for (const double value : record.diversity) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    put64(p, bits);
  }
  put64(p, record.console.size());
  p += record.console;
  out.framing =
      "record " + std::to_string(record.trial) + " " + std::to_string(p.size()) + " " + checksum(p) + "\n";
  return out;
}

bool parse_journal(const std::string& bytes, journal_contents& contents, std::string& error) {
  contents = journal_contents{};
  std::size_t at = 0;
  const int header = parse_header(bytes, contents.identity, at, error);
  if (header < 0) return false;
  if (header == 0) {
    contents.empty = true;
    return true;
  }
  contents.kept_length = static_cast<long long>(at);
  while (at < bytes.size()) {
    int trial = 0;
    std::uint64_t length = 0;
    std::string sum;
    std::size_t payload_at = 0;
    const int framing = parse_framing(bytes, at, trial, length, sum, payload_at);
    if (framing < 0) {
      error = "the bytes after its record " + std::to_string(contents.records.size()) + " are not a record";
      return false;
    }
    if (framing == 0 || length > bytes.size() - payload_at) {
      contents.dropped = "its last record (trial " + std::to_string(trial) + ") is cut short";
      if (framing == 0) contents.dropped = "its last record is cut short";
      return true;
    }
    const std::string payload = bytes.substr(payload_at, static_cast<std::size_t>(length));
    const std::size_t next = payload_at + static_cast<std::size_t>(length);
    const bool last = next == bytes.size();
    if (checksum(payload) != sum) {
      if (last) {
        contents.dropped = "its last record (trial " + std::to_string(trial) + ") fails its checksum";
        return true;
      }
      error = "its record " + std::to_string(contents.records.size() + 1) + " (trial " +
              std::to_string(trial) + ") fails its checksum";
      return false;
    }
    journal_record record;
    if (!decode_payload(payload, record) || record.trial != trial ||
        record.trial > contents.identity.trials ||
        static_cast<int>(record.best_since_change.size()) != contents.identity.iterations) {
      error = "its record " + std::to_string(contents.records.size() + 1) + " (trial " +
              std::to_string(trial) + ") does not fit its header";
      return false;
    }
    contents.records.push_back(std::move(record));
    at = next;
    contents.kept_length = static_cast<long long>(at);
  }
  return true;
}

std::string identity_difference(const journal_identity& kept, const journal_identity& now) {
  if (kept.instance_sha256 != now.instance_sha256) return "another instance content";
  if (kept.change_degree != now.change_degree || kept.change_period != now.change_period ||
      kept.evaporation_rate != now.evaporation_rate || kept.trials != now.trials ||
      kept.iterations != now.iterations)
    return "other arguments";
  if (kept.build != now.build) return "another build of the program (" + kept.build + ")";
  return std::string();
}
