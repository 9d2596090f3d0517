// The instance rules the reader implements:
// - the file is read line by line; a line of more than 98 characters (its
//   line feed not counted) ends the reading, as does the end of the file;
// - a line is split into tokens at blank, ':', '=', line feed, tab, carriage
//   return, form feed and vertical tab; only its first token matters, and
//   keywords are case-sensitive;
// - "DIMENSION" takes the next token's leading integer ("%d" style);
//   "EDGE_WEIGHT_TYPE" must be followed by "EUC_2D"; "NODE_COORD_SECTION"
//   reads DIMENSION records of three numbers (int, double, double) as a
//   stream of numbers, after which line reading resumes with the rest of the
//   line holding the last number; every other line is ignored.
#include "environment/instance.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "environment/matrix.h"

int problem_size = 0;
city_point* init_objects = nullptr;

namespace {

constexpr std::size_t max_line_length = 98;
// No usable instance comes near this; it keeps endless inputs finite.
constexpr std::size_t max_file_bytes = std::size_t{64} << 20;
const char* const delimiters = " :=\n\t\r\f\v";

bool is_delimiter(char c) { return c != '\0' && std::strchr(delimiters, c) != nullptr; }

// The next token of `line` from `pos`, or an empty string at the end.
std::string next_token(const std::string& line, std::size_t& pos) {
  while (pos < line.size() && is_delimiter(line[pos])) pos++;
  const std::size_t start = pos;
  while (pos < line.size() && !is_delimiter(line[pos])) pos++;
  return line.substr(start, pos - start);
}

// "%d" on a token: optional sign and leading digits. False when the token
// does not begin with an integer or the integer does not fit an int.
bool leading_int(const std::string& token, long& value) {
  const char* begin = token.c_str();
  char* end = nullptr;
  errno = 0;
  value = std::strtol(begin, &end, 10);
  if (end == begin || std::isspace(static_cast<unsigned char>(*begin))) return false;
  if (errno == ERANGE) value = value < 0 ? LONG_MIN : LONG_MAX;
  return true;
}

// A decimal double, with optional exponent, from `at` (leading white space
// skipped). Hexadecimal numbers are not coordinates.
bool read_decimal(const char* at, double& value, char*& end) {
  value = std::strtod(at, &end);
  if (end == at) return false;
  for (const char* c = at; c < end; c++)
    if (*c == 'x' || *c == 'X') return false;
  return true;
}

// Reads the coordinate records from `text` at `pos`, as a stream of numbers.
bool read_records(const std::string& text, std::size_t& pos, int count,
                  std::vector<city_point>& cities) {
  cities.clear();
  const char* base = text.c_str();
  for (int i = 0; i < count; i++) {
    const char* at = base + pos;
    char* end = nullptr;
    errno = 0;
    const long id = std::strtol(at, &end, 10);
    if (end == at || errno == ERANGE || id < INT_MIN + 1 || id > INT_MAX) return false;
    at = end;
    double x, y;
    if (!read_decimal(at, x, end)) return false;
    at = end;
    if (!read_decimal(at, y, end)) return false;
    pos = static_cast<std::size_t>(end - base);
    cities.push_back({static_cast<int>(id) - 1, x, y});
  }
  return true;
}

// The run needs finite coordinates that single precision can hold, and
// tour lengths (traffic factors below 3) that stay below the largest int.
bool coordinates_fit(const std::vector<city_point>& cities) {
  double min_x = cities[0].x, max_x = cities[0].x, min_y = cities[0].y, max_y = cities[0].y;
  for (const city_point& c : cities) {
    if (!std::isfinite(c.x) || !std::isfinite(c.y)) return false;
    if (std::fabs(c.x) > FLT_MAX || std::fabs(c.y) > FLT_MAX) return false;
    min_x = std::fmin(min_x, c.x);
    max_x = std::fmax(max_x, c.x);
    min_y = std::fmin(min_y, c.y);
    max_y = std::fmax(max_y, c.y);
  }
  const double longest_edge = std::sqrt((max_x - min_x) * (max_x - min_x) +
                                        (max_y - min_y) * (max_y - min_y)) + 1.0;
  return longest_edge * 3.0 * static_cast<double>(cities.size()) < 2147483647.0;
}

bool read_file(const char* file_name, std::string& text) {
  std::FILE* file = std::fopen(file_name, "r");
  if (file == nullptr) return false;
  char chunk[65536];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    text.append(chunk, got);
    if (text.size() > max_file_bytes) break;
  }
  const bool ok = !std::ferror(file) && text.size() <= max_file_bytes;
  std::fclose(file);
  return ok;
}

}  // namespace

instance_reading parse_instance(const std::string& text) {
  instance_reading result;
  long dimension = 0;
  bool have_section = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t line_end = text.find('\n', pos);
    if (line_end == std::string::npos) line_end = text.size();
    if (line_end - pos > max_line_length) break;
    const std::string line = text.substr(pos, line_end - pos);
    pos = line_end < text.size() ? line_end + 1 : line_end;

    std::size_t at = 0;
    const std::string keyword = next_token(line, at);
    if (keyword == "DIMENSION") {
      const std::string value = next_token(line, at);
      if (value.empty() || !leading_int(value, dimension)) {
        result.status = instance_status::dimension_error;
        return result;
      }
    } else if (keyword == "EDGE_WEIGHT_TYPE") {
      const std::string value = next_token(line, at);
      if (value.empty()) {
        result.status = instance_status::edge_weight_type_error;
        return result;
      }
      if (value != "EUC_2D") {
        result.status = instance_status::not_euc_2d;
        return result;
      }
    } else if (keyword == "NODE_COORD_SECTION") {
      // A section read with no usable size cannot place its cities.
      if (dimension < min_cities || dimension > INT_MAX) return result;
      if (!read_records(text, pos, static_cast<int>(dimension), result.cities)) return result;
      have_section = true;
    }
  }
  result.dimension = dimension > INT_MAX ? INT_MAX : dimension < INT_MIN ? INT_MIN
                                                                          : static_cast<int>(dimension);
  if (!have_section || dimension != static_cast<long>(result.cities.size())) return result;
  if (!coordinates_fit(result.cities)) return result;
  result.status = instance_status::ok;
  return result;
}

const char* instance_message(instance_status status) {
  switch (status) {
    case instance_status::dimension_error: return "DIMENSION error";
    case instance_status::edge_weight_type_error: return "EDGE_WEIGHT_TYPE error";
    case instance_status::not_euc_2d: return "not EUC_2D";
    case instance_status::wrong_file:
    case instance_status::ok: break;
  }
  return "wrong problem instance file";
}

void read_problem(const char* file_name) {
  std::string text;
  if (!read_file(file_name, text)) return;  // reported by check_input_parameters
  const instance_reading reading = parse_instance(text);
  switch (reading.status) {
    case instance_status::ok: break;
    case instance_status::wrong_file: return;
    default:
      // A format error is a failure: it ends with status 2, not 0.
      std::printf("%s\n", instance_message(reading.status));
      std::fflush(stdout);
      std::exit(2);
  }
  store_instance(reading);
}

void store_instance(const instance_reading& reading) {
  problem_size = reading.dimension;
  init_objects = static_cast<city_point*>(
      checked_calloc(static_cast<std::size_t>(problem_size), sizeof(city_point)));
  for (int i = 0; i < problem_size; i++) init_objects[i] = reading.cities[i];
}

void check_input_parameters() {
  if (problem_size == 0) {
    std::printf("%s\n", instance_message(instance_status::wrong_file));
    std::fflush(stdout);
    std::exit(2);
  }
}
