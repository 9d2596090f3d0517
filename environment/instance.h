// The instance reader: a two-dimensional Euclidean instance in the subset
// of the TSPLIB format that the program accepts.
#pragma once

#include <string>
#include <vector>

// One city as read from the file.
struct city_point {
  int id;    // the number in the file, minus 1 (placed by position, never read)
  double x;  // first coordinate
  double y;  // second coordinate
};

// The run's instance. read_problem fills it once, before the run starts;
// after that it is read-only, held by the run and handed to whatever reads
// the cities (the city table, the environment sequence, each colony's count).
struct instance {
  int problem_size = 0;                  // number of cities, from DIMENSION; 0: none usable read
  std::vector<city_point> init_objects;  // problem_size cities, in file order
  std::string refusal;                   // why the reading failed, for check_input_parameters
};

// Smallest instance the run accepts: the local search needs four cities.
constexpr int min_cities = 4;

enum class instance_status {
  ok,
  dimension_error,         // "DIMENSION error"
  edge_weight_type_error,  // "EDGE_WEIGHT_TYPE error"
  not_euc_2d,              // "not EUC_2D"
  wrong_file,              // "wrong problem instance file"
};

struct instance_reading {
  instance_status status = instance_status::wrong_file;
  int dimension = 0;               // last DIMENSION value read
  std::vector<city_point> cities;  // the coordinate section, when complete
  int line = 0;                    // the file's line where the reading stopped (0: none)
  std::string problem;             // what is wrong, when the reading is refused
};

// Reads a whole instance file's text. The result is ok only for an instance
// the run can use: a positive DIMENSION of at least min_cities, a complete
// coordinate section of exactly that many finite records, and coordinates
// whose tour lengths fit the run's integer lengths, and nothing more that
// looks like a record after the section.
instance_reading parse_instance(const std::string& text);

// The console line for a failed reading (standard output); `problem` and
// `line` of the reading say on standard error what exactly is wrong.
const char* instance_message(instance_status status);

// The instance of a usable reading: problem_size and init_objects.
instance store_instance(const instance_reading& reading);

// Reads the file, once and whole, into an instance; `file_bytes`, when
// given, receives every byte read. A format error prints its line and ends
// the process with status 2; an unusable instance comes back with
// problem_size 0 and its refusal for check_input_parameters to report. A
// coordinate that single precision cannot hold as finely as the rounded
// lengths need (first_coordinate_losing_digits) gets one warning line on
// standard error; the run goes on.
instance read_problem(const char* file_name, std::string* file_bytes = nullptr);

// The first coordinate, in file order (x before y), whose single-precision
// value is further from it than half a unit in the last place of the
// instance's longest possible length (its bounding box's diagonal, at least
// 1): the precision the local search's float lengths have anyway. Such a
// coordinate changes the float lengths by more than their own rounding
// does. Returns the record's index, or -1; `axis` is 0 for x, 1 for y.
long first_coordinate_losing_digits(const std::vector<city_point>& cities, int& axis);

// Ends the process with "wrong problem instance file" and status 2 when no
// usable instance was read, adding on standard error what was wrong.
void check_input_parameters(const instance& problem);
