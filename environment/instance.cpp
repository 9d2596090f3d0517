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

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "system/file_bytes.h"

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
// On a failure `pos` is where the number that could not be read starts.
bool read_records(const std::string& text, std::size_t& pos, int count,
                  std::vector<city_point>& cities, std::vector<std::size_t>& starts) {
  cities.clear();
  starts.clear();
  const char* base = text.c_str();
  for (int i = 0; i < count; i++) {
    const char* at = base + pos;
    while (std::isspace(static_cast<unsigned char>(*at))) at++;
    pos = static_cast<std::size_t>(at - base);
    char* end = nullptr;
    errno = 0;
    const long id = std::strtol(at, &end, 10);
    if (end == at || errno == ERANGE || id < INT_MIN + 1 || id > INT_MAX) return false;
    at = end;
    double x, y;
    const bool complete = read_decimal(at, x, end) && read_decimal(at = end, y, end);
    if (!complete) {
      while (std::isspace(static_cast<unsigned char>(*at))) at++;
      pos = static_cast<std::size_t>(at - base);
      return false;
    }
    starts.push_back(pos);
    pos = static_cast<std::size_t>(end - base);
    cities.push_back({static_cast<int>(id) - 1, x, y});
  }
  return true;
}

// How many more numbers follow `pos` before the first word that is not one
// (the EOF line, say) or the end of the text; `first` is where they start.
long numbers_after(const std::string& text, std::size_t pos, std::size_t& first) {
  const char* base = text.c_str();
  const char* at = base + pos;
  long count = 0;
  for (;;) {
    while (std::isspace(static_cast<unsigned char>(*at))) at++;
    const char* digit = at;
    if (*digit == '+' || *digit == '-') digit++;
    if (*digit == '.') digit++;
    if (!std::isdigit(static_cast<unsigned char>(*digit))) return count;
    if (count == 0) first = static_cast<std::size_t>(at - base);
    char* end = nullptr;
    std::strtod(at, &end);
    if (end == at) return count;
    at = end;
    count++;
  }
}

// The line, counted from 1, that holds the character at `pos`.
int line_at(const std::string& text, std::size_t pos) {
  if (pos > text.size()) pos = text.size();
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(pos), '\n'));
}

// The run needs finite coordinates that single precision can hold, and
// tour lengths (traffic factors below 3) that stay below the largest int.
// Returns the first record that is not finite or too large for single
// precision, cities.size() when the lengths would overflow, or -1 when the
// coordinates fit.
long coordinates_misfit(const std::vector<city_point>& cities) {
  double min_x = cities[0].x, max_x = cities[0].x, min_y = cities[0].y, max_y = cities[0].y;
  for (std::size_t i = 0; i < cities.size(); i++) {
    const city_point& c = cities[i];
    if (!std::isfinite(c.x) || !std::isfinite(c.y)) return static_cast<long>(i);
    if (std::fabs(c.x) > FLT_MAX || std::fabs(c.y) > FLT_MAX) return static_cast<long>(i);
    min_x = std::fmin(min_x, c.x);
    max_x = std::fmax(max_x, c.x);
    min_y = std::fmin(min_y, c.y);
    max_y = std::fmax(max_y, c.y);
  }
  const double longest_edge = std::sqrt((max_x - min_x) * (max_x - min_x) +
                                        (max_y - min_y) * (max_y - min_y)) + 1.0;
  if (longest_edge * 3.0 * static_cast<double>(cities.size()) < 2147483647.0) return -1;
  return static_cast<long>(cities.size());
}

// Reads the whole file, once (a FIFO can be read only once, and its writer
// is waited for); on a failure `error` is the reason.
bool read_instance_file(const char* file_name, std::string& text, std::string& error) {
  if (!read_file(file_name, text, max_file_bytes, true)) {
    error = std::strerror(errno);
    return false;
  }
  if (text.size() > max_file_bytes) {
    error = "larger than 64 MiB, which no instance comes near";
    return false;
  }
  return true;
}

std::string quoted(const std::string& token) { return "\"" + token + "\""; }

// Whether a line's first token is one of the format's keywords (the reader
// acts on three of them); a file with none is not an instance at all.
bool is_tsplib_keyword(const std::string& token) {
  static const char* const keywords[] = {
      "NAME", "TYPE", "COMMENT", "DIMENSION", "CAPACITY", "EDGE_WEIGHT_TYPE", "EDGE_WEIGHT_FORMAT",
      "EDGE_DATA_FORMAT", "NODE_COORD_TYPE", "DISPLAY_DATA_TYPE", "NODE_COORD_SECTION", "DEPOT_SECTION",
      "DEMAND_SECTION", "EDGE_DATA_SECTION", "FIXED_EDGES_SECTION", "DISPLAY_DATA_SECTION", "TOUR_SECTION",
      "EDGE_WEIGHT_SECTION", "EOF"};
  for (const char* keyword : keywords)
    if (token == keyword) return true;
  return false;
}

}  // namespace

instance_reading parse_instance(const std::string& text) {
  instance_reading result;
  long dimension = 0;
  int dimension_line = 0;  // the line of the DIMENSION value in force
  int long_line = 0;       // the line whose length ended the reading
  int section_line = 0;
  bool have_section = false;
  bool have_keyword = false;  // some line read so far begins with a keyword of the format
  int line_number = 0;
  std::size_t pos = 0;
  const auto refuse = [&result](instance_status status, int line, const std::string& problem) {
    result.status = status;
    result.line = line;
    result.problem = problem;
    return result;
  };
  while (pos < text.size()) {
    std::size_t line_end = text.find('\n', pos);
    if (line_end == std::string::npos) line_end = text.size();
    line_number = line_at(text, pos);
    // At most one character past the longest line: enough to tell a long one.
    const std::string line = text.substr(pos, std::min(line_end - pos, max_line_length + 1));
    std::size_t at = 0;
    const std::string keyword = next_token(line, at);
    have_keyword = have_keyword || is_tsplib_keyword(keyword);
    if (line.size() > max_line_length) {
      long_line = line_number;
      break;
    }
    pos = line_end < text.size() ? line_end + 1 : line_end;

    if (keyword == "DIMENSION") {
      const std::string value = next_token(line, at);
      if (value.empty())
        return refuse(instance_status::dimension_error, line_number, "DIMENSION has no value");
      if (!leading_int(value, dimension))
        return refuse(instance_status::dimension_error, line_number,
                      "DIMENSION " + quoted(value) + " does not begin with a whole number");
      dimension_line = line_number;
    } else if (keyword == "EDGE_WEIGHT_TYPE") {
      const std::string value = next_token(line, at);
      if (value.empty())
        return refuse(instance_status::edge_weight_type_error, line_number, "EDGE_WEIGHT_TYPE has no value");
      if (value != "EUC_2D")
        return refuse(instance_status::not_euc_2d, line_number,
                      "EDGE_WEIGHT_TYPE is " + quoted(value) + "; only EUC_2D is read");
    } else if (keyword == "NODE_COORD_SECTION") {
      // A section read with no usable size cannot place its cities.
      if (dimension_line == 0)
        return refuse(instance_status::wrong_file, line_number, "NODE_COORD_SECTION comes before any DIMENSION line");
      if (dimension < min_cities)
        return refuse(instance_status::wrong_file, dimension_line,
                      "DIMENSION is " + std::to_string(dimension) + "; the run needs at least " +
                          std::to_string(min_cities) + " cities");
      if (dimension > INT_MAX)
        return refuse(instance_status::wrong_file, dimension_line,
                      "DIMENSION " + std::to_string(dimension) + " is too large");
      section_line = line_number;
      std::vector<std::size_t> starts;
      if (!read_records(text, pos, static_cast<int>(dimension), result.cities, starts)) {
        const std::size_t read = result.cities.size();
        const std::string of = std::to_string(read + 1) + " of " + std::to_string(dimension);
        if (text.find_first_not_of(" \t\r\n\f\v", pos) == std::string::npos)
          return refuse(instance_status::wrong_file, 0,
                        "the file ends after " + std::to_string(read) + " of the " + std::to_string(dimension) +
                            " coordinate records DIMENSION gives");
        std::size_t word = pos;
        const std::string found = next_token(text, word);
        return refuse(instance_status::wrong_file, line_at(text, pos),
                      "coordinate record " + of + " is not three numbers (city number, x, y) at " +
                          quoted(found.substr(0, 20)));
      }
      // Records beyond DIMENSION would be left out of the run unseen.
      std::size_t first = pos;
      const long more = numbers_after(text, pos, first);
      if (more > 0)
        return refuse(instance_status::wrong_file, line_at(text, first),
                      "the coordinate section holds " + std::to_string(dimension + (more + 2) / 3) +
                          " records, but DIMENSION is " + std::to_string(dimension));
      const long misfit = coordinates_misfit(result.cities);
      if (misfit >= 0 && misfit < static_cast<long>(result.cities.size()))
        return refuse(instance_status::wrong_file, line_at(text, starts[static_cast<std::size_t>(misfit)]),
                      "coordinate record " + std::to_string(misfit + 1) +
                          " has a coordinate that is not finite or too large for single precision");
      if (misfit >= 0)
        return refuse(instance_status::wrong_file, section_line,
                      "the coordinates lie too far apart: tour lengths would overflow the run's integers");
      have_section = true;
    }
  }
  result.dimension = dimension > INT_MAX ? INT_MAX : dimension < INT_MIN ? INT_MIN
                                                                          : static_cast<int>(dimension);
  if (!have_section) {
    if (!text.empty() && !have_keyword)
      return refuse(instance_status::wrong_file, 0,
                    "not a TSPLIB file: none of lines 1 to " + std::to_string(line_number) +
                        " begins with a TSPLIB keyword such as NAME or DIMENSION");
    if (long_line != 0)
      return refuse(instance_status::wrong_file, long_line,
                    "a header line of 99 or more characters ends the reading");
    if (text.empty()) return refuse(instance_status::wrong_file, 0, "the file is empty");
    if (dimension_line == 0) return refuse(instance_status::wrong_file, 0, "no DIMENSION line");
    return refuse(instance_status::wrong_file, 0, "no NODE_COORD_SECTION line");
  }
  if (dimension != static_cast<long>(result.cities.size()))
    return refuse(instance_status::wrong_file, dimension_line,
                  "DIMENSION changes to " + std::to_string(dimension) + " after the coordinate section of " +
                      std::to_string(result.cities.size()) + " records");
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

namespace {

std::string refusal_line(const char* file_name, int line, const std::string& problem) {
  return line > 0 ? std::string(file_name) + ":" + std::to_string(line) + ": " + problem
                  : std::string(file_name) + ": " + problem;
}

}  // namespace

long first_coordinate_losing_digits(const std::vector<city_point>& cities, int& axis) {
  axis = 0;
  if (cities.empty()) return -1;
  double min_x = cities[0].x, max_x = cities[0].x, min_y = cities[0].y, max_y = cities[0].y;
  for (const city_point& c : cities) {
    min_x = std::fmin(min_x, c.x);
    max_x = std::fmax(max_x, c.x);
    min_y = std::fmin(min_y, c.y);
    max_y = std::fmax(max_y, c.y);
  }
  const double longest = std::fmax(1.0, std::sqrt((max_x - min_x) * (max_x - min_x) + (max_y - min_y) * (max_y - min_y)));
  // longest = m 2^k with m in [1/2, 1): a float near it has a unit in the
  // last place of 2^(k - 24), and rounds to within half of that.
  int k = 0;
  std::frexp(longest, &k);
  const double tolerance = std::ldexp(1.0, k - 25);
  for (std::size_t i = 0; i < cities.size(); i++)
    for (int a = 0; a < 2; a++) {
      const double value = a == 0 ? cities[i].x : cities[i].y;
      if (std::fabs(static_cast<double>(static_cast<float>(value)) - value) > tolerance) {
        axis = a;
        return static_cast<long>(i);
      }
    }
  return -1;
}

namespace {

// One line on standard error when the local search's float city table
// cannot hold the coordinates as finely as the rounded lengths need.
void warn_of_lost_digits(const char* file_name, const std::vector<city_point>& cities) {
  int axis = 0;
  const long first = first_coordinate_losing_digits(cities, axis);
  if (first < 0) return;
  const double value = axis == 0 ? cities[first].x : cities[first].y;
  std::fprintf(stderr,
               "quorlan: warning: %s: the %c coordinate of record %ld, %.17g, is %.9g in the local search's "
               "single precision, which loses digits its rounded lengths need (coordinates far from the origin "
               "for their spread); the run goes on\n",
               file_name, axis == 0 ? 'x' : 'y', first + 1, value, static_cast<double>(static_cast<float>(value)));
}

}  // namespace

instance read_problem(const char* file_name, std::string* file_bytes) {
  instance problem;
  std::string text;
  std::string error;
  if (!read_instance_file(file_name, text, error)) {  // reported by check_input_parameters
    problem.refusal = refusal_line(file_name, 0, error);
    return problem;
  }
  const instance_reading reading = parse_instance(text);
  if (file_bytes != nullptr) *file_bytes = std::move(text);
  switch (reading.status) {
    case instance_status::ok: break;
    case instance_status::wrong_file:
      problem.refusal = refusal_line(file_name, reading.line, reading.problem);
      return problem;
    default:
      // A format error is a failure: it ends with status 2, not 0.
      std::printf("%s\n", instance_message(reading.status));
      std::fflush(stdout);
      std::fprintf(stderr, "%s\n", refusal_line(file_name, reading.line, reading.problem).c_str());
      std::exit(2);
  }
  warn_of_lost_digits(file_name, reading.cities);
  return store_instance(reading);
}

instance store_instance(const instance_reading& reading) {
  instance problem;
  problem.problem_size = reading.dimension;
  problem.init_objects = reading.cities;
  return problem;
}

void check_input_parameters(const instance& problem) {
  if (problem.problem_size == 0) {
    std::printf("%s\n", instance_message(instance_status::wrong_file));
    std::fflush(stdout);
    if (!problem.refusal.empty()) std::fprintf(stderr, "%s\n", problem.refusal.c_str());
    std::exit(2);
  }
}
