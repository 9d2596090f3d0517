/*
 * Turns finished trials into the bytes of an append-only text-and-binary journal, and turns such
 * bytes back into trials, without touching a file itself. Writing goes through the header text,
 * then one framing line and payload per trial, each sealed by a checksum that also covers the
 * header's. Reading takes two calls in order on the same bytes: the header parser fills the
 * identity, the header checksum and the offset of the first record, and the record parser
 * continues from these. Encoder and decoder must list the payload's fields in the same order,
 * since nothing in the payload names them. Between the two reading calls, a caller can compare
 * identities to learn whether the journal belongs to its run.
 */
#include "stats/journal.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "stats/run_identity.h"
#include "system/sha256.h"

namespace {

// The format this program writes and reads; a journal of any other is refused.
constexpr int journal_format = 2;
const std::string magic_line = "quorlan journal " + std::to_string(journal_format) + "\n";
// Holds its own ": ", unlike the keys given to header_field, which adds the separator itself.
const char* const checksum_key = "header_sha256: ";

std::string checksum(const std::string& text) {
  return sha256_hex(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// ---- the payload's little-endian numbers

void put32(std::string& out, std::uint32_t value) {
  // Shifting instead of copying memory fixes the byte order whatever the machine's own: 0x0102
  // goes out as 02 01 00 00.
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
    // A short read leaves at_ where it was but sets short_ for good, so a caller can take many
    // fields in a row and test once at the end. The zero it returns must not be used before that
    // test.
    if (at_ + static_cast<std::size_t>(bytes) > text_.size()) {
      short_ = true;
      return 0;
    }
    std::uint64_t value = 0;
    // The cast to unsigned char comes first because a plain char may be signed: a byte 0xff would
    // widen to -1 and set all the higher bits of the value.
    for (int b = 0; b < bytes; b++)
      value |= static_cast<std::uint64_t>(static_cast<unsigned char>(text_[at_ + b])) << (8 * b);
    at_ += static_cast<std::size_t>(bytes);
    return value;
  }
  int int32() { return static_cast<int>(static_cast<std::int32_t>(static_cast<std::uint32_t>(take(4)))); }
  std::string text(std::uint64_t length) {
    // Compares with the bytes left instead of adding length to at_: a damaged length near 2^64
    // would wrap the sum round and pass. The subtraction cannot go below zero, as at_ never moves
    // past the end.
    if (length > text_.size() - at_) {
      short_ = true;
      return std::string();
    }
    std::string out = text_.substr(at_, static_cast<std::size_t>(length));
    at_ += static_cast<std::size_t>(length);
    return out;
  }
  // Bytes left over count as a failure just as missing ones do, so a payload must match its layout
  // to the last byte.
  bool whole() const { return !short_ && at_ == text_.size(); }
  bool short_of_data() const { return short_; }

 private:
  // A reference, not a copy: the payload must outlive the reader.
  const std::string& text_;
  std::size_t at_ = 0;
  bool short_ = false;
};

// ---- the header

std::string header_body(const journal_identity& id) {
  std::string text = magic_line;
  text += "instance_sha256: " + id.instance_sha256 + "\n";
  text += "build: " + id.build + "\n";
  text += "iterations: " + std::to_string(id.iterations) + "\n";
  return text + id.parameters;
}

// The value of "key: value\n" at `at`, moving `at` past the line.
bool header_field(const std::string& bytes, std::size_t& at, const char* key, std::string& value) {
  // For key "build" and the line "build: abc\n" at offset 0, the value starts at 5 + 2 = 7, the
  // newline is at 10, and 10 - 0 - 5 - 2 = 3 characters are taken. When the key or the newline is
  // not found, both `at` and `value` stay as they were.
  const std::size_t key_length = std::strlen(key);
  if (bytes.compare(at, key_length, key) != 0 || bytes.compare(at + key_length, 2, ": ") != 0) return false;
  const std::size_t end = bytes.find('\n', at);
  if (end == std::string::npos) return false;
  value = bytes.substr(at + key_length + 2, end - at - key_length - 2);
  at = end + 1;
  return true;
}

bool whole_number(const std::string& text, int& value) {
  // Ten digits are enough for 2147483647, the largest int accepted, and keep the sum below far
  // from overflowing a long long. Signs and blanks are refused, and `value` is written only on
  // success.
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

// The name of a "name: value" line of the parameters, or "" for a line of
// another form.
std::string parameter_name(const std::string& line) {
  // The first ": " ends the name, so a value may itself contain one.
  const std::size_t colon = line.find(": ");
  if (colon == 0 || colon == std::string::npos) return "";
  for (std::size_t i = 0; i < colon; i++)
    if (!((line[i] >= 'a' && line[i] <= 'z') || (line[i] >= '0' && line[i] <= '9') || line[i] == '_'))
      return "";
  return line.substr(0, colon);
}

// The parameters' lines from `at` to `end`, and their trials: false when a
// line is not "name: value" or the trials are not a whole number.
bool read_parameters(const std::string& bytes, std::size_t at, std::size_t end, journal_identity& id) {
  // Kept as the exact text, since identity_difference compares the parameters line by line as
  // strings.
  id.parameters = bytes.substr(at, end - at);
  bool trials = false;
  while (at < end) {
    // Always finds a newline before `end`: parse_header passes an end that lies just after one.
    const std::size_t line_end = bytes.find('\n', at);
    const std::string line = bytes.substr(at, line_end - at);
    const std::string name = parameter_name(line);
    if (name.empty()) return false;
    // The 2 skips the ": " after the name. Without a trials line the flag stays false and the
    // header is refused, as the records' trial numbers could not be checked against it.
    if (name == "trials") trials = whole_number(line.substr(name.size() + 2), id.trials);
    at = line_end + 1;
  }
  return trials;
}

// The format a journal of another version names on its first line
// ("quorlan journal <number>"), or "" when the bytes are not one.
std::string other_format(const std::string& bytes) {
  const std::string word = "quorlan journal ";
  if (bytes.compare(0, word.size(), word) != 0) return "";
  // At most nine digits are taken, and a newline must follow at once: "quorlan journal 1\n" gives
  // "1", while "quorlan journal 1x\n" gives "".
  std::size_t end = word.size();
  while (end < bytes.size() && end < word.size() + 9 && bytes[end] >= '0' && bytes[end] <= '9') end++;
  if (end == word.size() || end == bytes.size() || bytes[end] != '\n') return "";
  return bytes.substr(word.size(), end - word.size());
}

// The header at the start of `bytes`: 1 read, 0 cut short (a journal whose
// creation was stopped), -1 not a journal header or damaged. `sum` is its
// checksum.
int parse_header(const std::string& bytes, journal_identity& id, std::string& sum, std::size_t& end,
                 std::string& error) {
  const std::size_t magic = magic_line.size();
  if (bytes.compare(0, magic, magic_line) != 0) {
    // Bytes that are a mere beginning of the magic line, none at all included, are a creation that
    // was stopped, not a foreign file.
    if (bytes.size() < magic && magic_line.compare(0, bytes.size(), bytes) == 0) return 0;
    const std::string other = other_format(bytes);
    if (other.empty()) {
      error = "it is not a journal of this program";
    } else {
      error = "it was kept by another version of the program, in journal format " + other +
              ", which this one (format " + std::to_string(journal_format) + ") does not read";
    }
    return -1;
  }
  // The newline in front makes the key count only at the start of a line, not inside a parameter's
  // value.
  const std::size_t sum_at = bytes.find(std::string("\n") + checksum_key);
  if (sum_at == std::string::npos) return 0;
  // Steps over that newline so that the body keeps it: the checksum must cover exactly the text
  // header_body produced, last end of line included.
  const std::size_t body_end = sum_at + 1;
  const std::size_t sum_end = bytes.find('\n', body_end);
  if (sum_end == std::string::npos) return 0;
  const std::string body = bytes.substr(0, body_end);
  sum = checksum(body);
  // Tested before any field is parsed, so a damaged header is reported as such and not as a layout
  // this program does not know.
  if (bytes.compare(body_end + std::strlen(checksum_key), sum_end - body_end - std::strlen(checksum_key),
                    sum) != 0) {
    error = "its header fails its checksum";
    return -1;
  }
  std::size_t at = magic;
  std::string iterations;
  // Fields are read in the order header_body writes them, each call moving `at` to the next line;
  // what remains up to body_end is the parameters.
  if (!header_field(bytes, at, "instance_sha256", id.instance_sha256) ||
      !header_field(bytes, at, "build", id.build) || !header_field(bytes, at, "iterations", iterations) ||
      !whole_number(iterations, id.iterations) || !read_parameters(bytes, at, body_end, id) ||
      id.trials < 1 || id.iterations < 1) {
    error = "its header is not in this program's layout";
    return -1;
  }
  end = sum_end + 1;
  return 1;
}

// What a record's checksum covers: the header's checksum and the trial,
// then the payload.
std::string record_checksum(const std::string& header_checksum, int trial, const std::string& payload) {
  // The blank and the end of line keep the trial number apart from its neighbours: trial 3 is
  // hashed as the header's checksum, " 3\n", then the payload.
  return sha256_hex(header_checksum + " " + std::to_string(trial) + "\n", payload);
}

// ---- the records

// The framing line at `at`: 1 read, 0 cut short at the end of the bytes,
// -1 not a framing line.
int parse_framing(const std::string& bytes, std::size_t at, int& trial, std::uint64_t& length,
                  std::string& sum, std::size_t& payload_at) {
  // Without a newline the line runs to the end of the bytes. The tests below then answer 0 where a
  // whole line with the same fault would get -1, as long as it starts like a framing line.
  const std::size_t newline = bytes.find('\n', at);
  const std::string line = bytes.substr(at, newline == std::string::npos ? std::string::npos : newline - at);
  const std::string word = "record ";
  if (line.compare(0, word.size(), word) != 0) {
    if (newline == std::string::npos && word.compare(0, line.size(), line) == 0) return 0;
    return -1;
  }
  char* end = nullptr;
  const char* text = line.c_str() + word.size();
  // "record 3 1000 <checksum>" gives number 3 and size 1000, and the rest of the line is the
  // checksum. `end` points into `line`, which must stay alive until `sum` has been copied.
  const long number = std::strtol(text, &end, 10);
  if (end == text || *end != ' ') return newline == std::string::npos ? 0 : -1;
  const char* size_text = end + 1;
  const unsigned long long size = std::strtoull(size_text, &end, 10);
  if (end == size_text || *end != ' ') return newline == std::string::npos ? 0 : -1;
  sum = end + 1;
  if (newline == std::string::npos) return 0;
  // 64 is the length of a SHA-256 in hex digits. A number too large for a long is clamped by
  // strtol to its maximum, which the upper bound refuses.
  if (sum.size() != 64 || number < 1 || number > 1000000) return -1;
  trial = static_cast<int>(number);
  length = size;
  payload_at = newline + 1;
  return 1;
}

// One value read back from the payload: an int from 32 bits, a double from
// its 64.
void take_value(payload_reader& in, int& value) { value = in.int32(); }
void take_value(payload_reader& in, double& value) {
  const std::uint64_t bits = in.take(8);
  // Copying the bits keeps the double exact, negative zero included, where a trip through decimal
  // text might round it.
  std::memcpy(&value, &bits, sizeof bits);
}

// A value's bits, to be written little-endian: an int's 32, a double's 64.
std::uint64_t bits_of(int value) { return static_cast<std::uint32_t>(value); }
std::uint64_t bits_of(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Appends every value of `values`, sizeof(T) bytes each, into room made
// for them at once.
template <class T>
void put_values(std::string& out, const std::vector<T>& values) {
  std::size_t at = out.size();
  // Growing once lets the loop write by index; `at` starts at the old end, so what was already in
  // `out` is kept.
  out.resize(at + values.size() * sizeof(T));
  for (const T value : values) {
    const std::uint64_t bits = bits_of(value);
    for (std::size_t b = 0; b < sizeof(T); b++) out[at++] = static_cast<char>((bits >> (8 * b)) & 0xff);
  }
}

bool decode_payload(const std::string& payload, trial_record& record) {
  payload_reader in(payload);
  // This order mirrors encode_record's puts; a field added or moved in one must be added or moved
  // in the other, with journal_format raised, or older journals would be misread.
  record.trial = in.int32();
  record.assumed_u_gb = in.int32();
  const int carry = in.int32();
  record.left_u_gb = in.int32();
  const int iterations = in.int32();
  record.seed = in.int32();
  record.cpu_nanoseconds = static_cast<long long>(in.take(8));
  record.tours_built = static_cast<long long>(in.take(8));
  record.local_search_steps = static_cast<long long>(in.take(8));
  // One test covers all nine reads above, because a short read is remembered.
  if (in.short_of_data() || iterations < 1 || (carry != 0 && carry != 1) || record.assumed_u_gb < 1 ||
      record.left_u_gb < 1 || record.seed < 1 || record.cpu_nanoseconds < 0 || record.tours_built < 0 ||
      record.local_search_steps < 0)
    return false;
  // Bounds the iteration count by the bytes present before any vector is resized, so that a wrong
  // count cannot ask for a huge amount of memory.
  if (static_cast<std::uint64_t>(iterations) * bytes_per_iteration() > payload.size()) return false;
  record.carry_matters = carry == 1;
  const std::size_t n = static_cast<std::size_t>(iterations);
  // The same visitor drives the encoder, so the vectors come back in the order they were written;
  // the element type selects the take_value overload.
  for_each_iteration_value([&](const char*, auto member) {
    auto& values = record.*member;
    values.resize(n);
    for (auto& value : values) take_value(in, value);
  });
  // The length is taken before the text. Should it be missing, take gives 0, the text is empty and
  // whole() then fails.
  record.console = in.text(in.take(8));
  return in.whole();
}

// Whether a record begins after `from`: a framing line at the start of a
// line (whole, or cut short at the end of the bytes), whatever follows it.
// Then whatever is damaged at `from` is not the journal's last record.
bool record_after(const std::string& bytes, std::size_t from) {
  // The search starts at the damaged record's own first byte, and its pattern begins with a
  // newline, so that record's own "record " is not mistaken for a following one.
  for (std::size_t line = bytes.find("\nrecord ", from); line != std::string::npos;
       line = bytes.find("\nrecord ", line + 1)) {
    int trial = 0;
    std::uint64_t length = 0;
    std::string sum;
    std::size_t payload_at = 0;
    if (parse_framing(bytes, line + 1, trial, length, sum, payload_at) >= 0) return true;
  }
  return false;
}

}  // namespace

std::string journal_header(const journal_identity& identity) {
  return header_body(identity) + checksum_key + journal_header_checksum(identity) + "\n";
}

std::string journal_header_checksum(const journal_identity& identity) {
  return checksum(header_body(identity));
}

encoded_record encode_record(const trial_record& record, const std::string& header_checksum) {
  encoded_record out;
  // This one vector's size stands for all of the per-iteration vectors: they must be equally long,
  // as the decoder resizes each to n and would otherwise read the following fields out of place.
  const std::size_t n = record.best_since_change.size();
  std::string& p = out.payload;
  // 48 is the fixed part, six 4-byte and three 8-byte numbers (24 + 24); the later 8 is the
  // console text's length.
  p.reserve(48 + bytes_per_iteration() * n + 8 + record.console.size());
  put32(p, static_cast<std::uint32_t>(record.trial));
  put32(p, static_cast<std::uint32_t>(record.assumed_u_gb));
  put32(p, record.carry_matters ? 1u : 0u);
  put32(p, static_cast<std::uint32_t>(record.left_u_gb));
  put32(p, static_cast<std::uint32_t>(n));
  put32(p, static_cast<std::uint32_t>(record.seed));
  put64(p, static_cast<std::uint64_t>(record.cpu_nanoseconds));
  put64(p, static_cast<std::uint64_t>(record.tours_built));
  put64(p, static_cast<std::uint64_t>(record.local_search_steps));
  for_each_iteration_value([&](const char*, auto member) {
    put_values(p, record.*member);
  });
  put64(p, record.console.size());
  p += record.console;
  // Built last, since both the size and the checksum need the finished payload.
  out.framing = "record " + std::to_string(record.trial) + " " + std::to_string(p.size()) + " " +
                record_checksum(header_checksum, record.trial, p) + "\n";
  return out;
}

bool parse_journal_header(const std::string& bytes, journal_contents& contents, std::string& error) {
  contents = journal_contents{};
  std::size_t at = 0;
  const int header = parse_header(bytes, contents.identity, contents.header_checksum, at, error);
  if (header < 0) return false;
  // A header cut short is a success with nothing in it: kept_length 0 tells the caller that none
  // of the bytes are worth keeping.
  contents.empty = header == 0;
  contents.kept_length = contents.empty ? 0 : static_cast<long long>(at);
  return true;
}

bool parse_journal_records(const std::string& bytes, journal_contents& contents, std::string& error) {
  if (contents.empty) return true;
  // Needs parse_journal_header to have succeeded on these same bytes: kept_length is then the end
  // of the header, where the first record starts.
  std::size_t at = static_cast<std::size_t>(contents.kept_length);
  while (at < bytes.size()) {
    int trial = 0;
    std::uint64_t length = 0;
    std::string sum;
    std::size_t payload_at = 0;
    const int framing = parse_framing(bytes, at, trial, length, sum, payload_at);
    // Subtracting avoids overflow for a huge announced length; payload_at is at most the size, as
    // it lies just past a newline that was found.
    const bool whole = framing == 1 && length <= bytes.size() - payload_at;
    const std::string payload = whole ? bytes.substr(payload_at, static_cast<std::size_t>(length)) : "";
    if (!whole || record_checksum(contents.header_checksum, trial, payload) != sum) {
      // Damage in the last record, framing line included, drops it: nothing
      // whole follows. Anywhere else it is refused.
      const bool last = !record_after(bytes, at);
      const std::string number = std::to_string(contents.records.size() + 1);
      const std::string named = framing == 1 ? " (trial " + std::to_string(trial) + ")" : "";
      // Both messages are prepared here and `last` picks the outcome. `error` is therefore filled
      // even when the record is merely dropped and true is returned: go by the return value, not
      // by the text.
      if (framing < 0) {
        contents.dropped = "its last record is damaged in its framing line";
        error = "the bytes after its record " + std::to_string(contents.records.size()) + " are not a record";
      } else if (!whole) {
        contents.dropped = "its last record" + named + " is cut short";
        error = "its record " + number + named + " is cut short, and records follow it";
      } else {
        contents.dropped = "its last record" + named + " fails its checksum";
        error = "its record " + number + named + " fails its checksum";
      }
      // kept_length still marks the end of the record before, which is where the damaged tail
      // begins.
      if (last) return true;
      contents.dropped.clear();
      return false;
    }
    trial_record record;
    // The checksum has passed here, so a mismatch is not a write cut short by a kill: it is
    // refused even in the last record.
    if (!decode_payload(payload, record) || record.trial != trial ||
        record.trial > contents.identity.trials ||
        static_cast<int>(record.best_since_change.size()) != contents.identity.iterations) {
      error = "its record " + std::to_string(contents.records.size() + 1) + " (trial " +
              std::to_string(trial) + ") does not fit its header";
      return false;
    }
    contents.records.push_back(std::move(record));
    // With a header of 400 bytes, the framing line of a "record 3 1000" takes 79 bytes, so its
    // payload starts at 479 and the next record at 1479.
    at = payload_at + static_cast<std::size_t>(length);
    contents.kept_length = static_cast<long long>(at);
  }
  return true;
}

namespace {

// The first line in which two parameter texts differ, as
// "<name> <kept value> where this run has <value now>", and whether it is
// one of the four arguments.
std::string first_difference(const std::string& kept, const std::string& now, bool& argument) {
  // Walks both texts in step, so a line present in only one of them shows up as a difference at
  // that point.
  std::size_t a = 0, b = 0;
  for (;;) {
    const std::size_t a_end = kept.find('\n', a), b_end = now.find('\n', b);
    const std::string line_kept = a_end == std::string::npos ? "" : kept.substr(a, a_end - a);
    const std::string line_now = b_end == std::string::npos ? "" : now.substr(b, b_end - b);
    if (line_kept != line_now) {
      // An empty line_kept means the kept text has ended, and the name then comes from this run's
      // extra line.
      const std::string name = parameter_name(line_kept.empty() ? line_now : line_kept);
      argument = false;
      // Default parameters serve here, as only the settings' names and whether they are arguments
      // are looked at, not their values.
      for (const run_setting& s : run_identity(run_parameters{}))
        if (s.argument() && name == s.name) argument = true;
      // A line under another name, or no line, reads "none": the two texts then differ in which
      // parameters they list, not in one value.
      const auto value = [&](const std::string& line) {
        return parameter_name(line) == name ? line.substr(name.size() + 2) : std::string("none");
      };
      return name + " " + value(line_kept) + " where this run has " + value(line_now);
    }
    // For texts without blank lines, equal lines here mean that both have ended.
    if (a_end == std::string::npos) return "";
    a = a_end + 1;
    b = b_end + 1;
  }
}

}  // namespace

std::string identity_difference(const journal_identity& kept, const journal_identity& now) {
  if (kept.instance_sha256 != now.instance_sha256) return "another instance content";
  if (kept.build != now.build) return "another build of the program (" + kept.build + ")";
  bool argument = false;
  const std::string parameter = first_difference(kept.parameters, now.parameters, argument);
  if (!parameter.empty())
    return std::string(argument ? "other arguments" : "other parameters") + " (" + parameter + ")";
  // Compared apart from the parameters because the header stores it on a line of its own. The
  // trials need no such test, being read from the parameter text already compared.
  if (kept.iterations != now.iterations)
    return "other parameters (iterations " + std::to_string(kept.iterations) + " where this run has " +
           std::to_string(now.iterations) + ")";
  return std::string();
}
