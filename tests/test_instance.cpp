// The instance reader: the forms it accepts, the instances it refuses and
// with which message, and read_problem on the bundled instances.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "environment/instance.h"

namespace {

// Reads the whole file in one piece, in binary so that the line ends arrive as they are stored.
// The check is EXPECT, as ASSERT needs a void function: on a file that does not open the test is
// marked failed and the empty string comes back.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot open " << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A fixture that cannot be opened gives an empty text, which could pass for the wrong_file refusal
// that RefusedFixtures wants; it is the check in read_text that still makes such a test fail.
std::string fixture(const std::string& name) {
  return read_text(std::string(QUORLAN_TEST_DATA) + "/" + name);
}

// Turns a status into text so that a failed comparison prints a word. A new status needs its own
// case: two statuses without one would both give "?" and compare equal in expect_refusals.
const char* status_name(instance_status s) {
  switch (s) {
    case instance_status::ok: return "ok";
    case instance_status::dimension_error: return "dimension_error";
    case instance_status::edge_weight_type_error: return "edge_weight_type_error";
    case instance_status::not_euc_2d: return "not_euc_2d";
    case instance_status::wrong_file: return "wrong_file";
  }
  return "?";
}

// The five cities every accepted-form fixture holds, by position.
struct city {
  double x, y;
};
// A 3 by 4 rectangle and its centre. All values are whole or halves, which binary floating point
// holds exactly, so the tests can compare with EXPECT_EQ and no tolerance.
const city five[] = {{0, 0}, {3, 0}, {3, 4}, {0, 4}, {1.5, 2}};

// An instance text: `header` lines, then the section with `records`.
std::string instance(const std::string& header, const std::string& records) {
  // Both arguments must end with their own line end, or the section keyword or EOF would join the
  // last line. Text that a caller adds to the result stands after the EOF line, which is how the
  // cases place lines after the section.
  return header + "NODE_COORD_SECTION\n" + records + "EOF\n";
}
const std::string five_records = "1 0 0\n2 3 0\n3 3 4\n4 0 4\n5 1.5 2\n";
const std::string header5 = "NAME : five\nDIMENSION : 5\nEDGE_WEIGHT_TYPE : EUC_2D\n";

// A COMMENT line of exactly `length` characters.
std::string comment_of_length(std::size_t length) {
  std::string line = "COMMENT : ";
  // `length` must be at least 10, the size of "COMMENT : ": below that the unsigned subtraction
  // wraps to a huge count. For 98, 88 letters are added; the line end comes on top and is not
  // counted.
  line.append(length - line.size(), 'c');
  return line + "\n";
}

// ---- accepted forms --------------------------------------------------------

// Each fixture holds the same five cities in another accepted form; the
// city numbers are stored minus 1 and place nothing.
TEST(InstanceReader, AcceptedForms) {
  struct Case {
    const char* file;
    // The expected ids in file order. {4, 2, 0, 3, 1} stands for records numbered 5, 3, 1, 4, 2,
    // whose coordinates must still be those of five[0] to five[4].
    std::vector<int> ids;
  };
  const std::vector<int> in_order = {0, 1, 2, 3, 4};
  const Case cases[] = {
      {"crlf_line_ends.tsp", in_order},
      {"blank_colon_equals_separators.tsp", in_order},
      {"indented_keywords.tsp", in_order},
      {"records_spread_over_lines.tsp", in_order},
      {"records_on_one_long_line.tsp", in_order},  // a record line beyond 98 characters
      {"exponent_notation.tsp", in_order},
      {"out_of_order_numbers.tsp", {4, 2, 0, 3, 1}},
      {"no_edge_weight_type.tsp", in_order},
      {"long_line_after_records.tsp", in_order},  // ends the reading after the section
      {"no_final_line_end.tsp", in_order},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const instance_reading r = parse_instance(fixture(c.file));
    // The std::string on one side makes this compare characters; two const char* would be compared
    // as pointers. A failed ASSERT leaves the whole test, so the fixtures after it are not tried.
    ASSERT_EQ(status_name(r.status), std::string("ok"));
    EXPECT_EQ(r.dimension, 5);
    // Must hold before the loop below indexes five cities.
    ASSERT_EQ(r.cities.size(), 5u);
    for (int i = 0; i < 5; i++) {
      EXPECT_EQ(r.cities[i].x, five[i].x) << "city " << i;
      EXPECT_EQ(r.cities[i].y, five[i].y) << "city " << i;
      EXPECT_EQ(r.cities[i].id, c.ids[i]) << "city " << i;
    }
  }
}

// Forms decided by a single detail of a line, built in place.
TEST(InstanceReader, AcceptedDetails) {
  struct Case {
    const char* what;
    std::string text;
  };
  // Several of these have a counterpart in RefusedDetails that marks the limit: a header line of
  // 98 characters passes and one of 99 does not, while 99 characters after the records pass.
  // Likewise "5x" reads as 5, but "x5" has no leading digits and is an error.
  const Case cases[] = {
      {"a header line of exactly 98 characters",
       instance(comment_of_length(98) + header5, five_records)},
      {"a line of 99 characters after the records",
       instance(header5, five_records) + comment_of_length(99)},
      {"DIMENSION value with trailing text (%d reads the leading digits)",
       instance("DIMENSION : 5x\n", five_records)},
      {"DIMENSION value with a plus sign", instance("DIMENSION : +5\n", five_records)},
      {"DIMENSION value with a fraction", instance("DIMENSION : 5.9\n", five_records)},
      {"DIMENSION with further tokens", instance("DIMENSION : 5 cities here\n", five_records)},
      {"the last DIMENSION before the section counts",
       instance("DIMENSION : 9\nDIMENSION : 5\n", five_records)},
      {"EDGE_WEIGHT_TYPE with further tokens",
       instance("DIMENSION : 5\nEDGE_WEIGHT_TYPE : EUC_2D extra\n", five_records)},
      {"keyword followed by a colon", "DIMENSION:5\nNODE_COORD_SECTION:\n" + five_records},
      {"unknown keywords and blank lines are ignored",
       instance("\n   \nDIMENSIONS : 7\nFOO : BAR\nDIMENSION : 5\n\n", five_records)},
      {"a lower-case edge_weight_type line is not the keyword",
       instance("DIMENSION : 5\nedge_weight_type : GEO\n", five_records)},
      {"several records on one line, then the rest of that line",
       "DIMENSION : 5\nNODE_COORD_SECTION\n1 0 0 2 3 0 3 3 4\n4 0 4 5 1.5 2 EOF\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const instance_reading r = parse_instance(c.text);
    ASSERT_EQ(status_name(r.status), std::string("ok"));
    EXPECT_EQ(r.dimension, 5);
    ASSERT_EQ(r.cities.size(), 5u);
    for (int i = 0; i < 5; i++) EXPECT_EQ(r.cities[i].x, five[i].x) << "city " << i;
    // This is the last number of the section, so it shows that the fifth record was read to its
    // end, also where "EOF" follows on the same line.
    EXPECT_EQ(r.cities[4].y, 2.0);
  }
}

// The smallest size accepted: RefusedFixtures expects three_cities.tsp to be refused. The header
// has no EDGE_WEIGHT_TYPE line, which is accepted too.
TEST(InstanceReader, FourCitiesAreEnough) {
  const instance_reading r =
      parse_instance(instance("DIMENSION : 4\n", "1 0 0\n2 3 0\n3 3 4\n4 0 4\n"));
  EXPECT_EQ(status_name(r.status), std::string("ok"));
  EXPECT_EQ(r.dimension, 4);
}

// ---- refused instances -----------------------------------------------------

struct Refusal {
  // Only the pointer is kept, so the text must outlive the case; the callers pass string literals.
  const char* what;
  std::string text;
  instance_status status;
};

// Checks the status alone; the line and the wording are compared in RefusalsSayWhatAndWhere. With
// EXPECT, a case that fails does not stop the ones after it.
void expect_refusals(const std::vector<Refusal>& cases) {
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.what);
    const instance_reading r = parse_instance(c.text);
    EXPECT_EQ(status_name(r.status), std::string(status_name(c.status)));
  }
}

TEST(InstanceReader, RefusedFixtures) {
  struct Case {
    const char* file;
    instance_status status;
  };
  // The first four statuses name the keyword at fault. The remaining cases, a DIMENSION of zero or
  // below among them, share wrong_file, so here only the fixture's name tells them apart.
  const Case cases[] = {
      {"dimension_not_a_number.tsp", instance_status::dimension_error},
      {"dimension_without_value.tsp", instance_status::dimension_error},
      {"edge_weight_type_without_value.tsp", instance_status::edge_weight_type_error},
      {"edge_weight_type_geo.tsp", instance_status::not_euc_2d},
      {"lower_case_keywords.tsp", instance_status::wrong_file},
      {"long_comment_before_dimension.tsp", instance_status::wrong_file},
      {"no_dimension.tsp", instance_status::wrong_file},
      {"dimension_zero.tsp", instance_status::wrong_file},
      {"dimension_negative.tsp", instance_status::wrong_file},
      {"dimension_two_billion.tsp", instance_status::wrong_file},
      {"no_node_coord_section.tsp", instance_status::wrong_file},
      {"section_before_dimension.tsp", instance_status::wrong_file},
      {"fewer_records_than_dimension.tsp", instance_status::wrong_file},
      {"record_of_two_numbers.tsp", instance_status::wrong_file},
      {"record_with_text.tsp", instance_status::wrong_file},
      {"three_cities.tsp", instance_status::wrong_file},
      {"infinite_coordinate.tsp", instance_status::wrong_file},
      {"nan_coordinate.tsp", instance_status::wrong_file},
      {"empty_file.tsp", instance_status::wrong_file},
  };
  std::vector<Refusal> refusals;
  // The fixtures are all read before the first one is parsed; c.file serves both as the path and
  // as the label in the failure trace.
  for (const Case& c : cases) refusals.push_back({c.file, fixture(c.file), c.status});
  expect_refusals(refusals);
}

TEST(InstanceReader, RefusedDetails) {
  // A DIMENSION with no digits is dimension_error, but 99999999999 has digits and merely does not
  // fit an int, so it is wrong_file. The last two cases differ in the same way: 1e39 is above the
  // largest float, about 3.4e38, while 1e30 fits a float but gives distances far beyond
  // 2147483647. The lines added after the section show that the keywords there are still read and
  // can refuse the instance.
  expect_refusals({
      {"a header line of 99 characters before DIMENSION",
       instance(comment_of_length(99) + header5, five_records), instance_status::wrong_file},
      {"a long line between DIMENSION and the section",
       instance(header5 + comment_of_length(120), five_records), instance_status::wrong_file},
      {"a lower-case section keyword", "DIMENSION : 5\nnode_coord_section\n" + five_records,
       instance_status::wrong_file},
      {"DIMENSION value without digits", instance("DIMENSION : x5\n", five_records),
       instance_status::dimension_error},
      {"DIMENSION value that is only a sign", instance("DIMENSION : -\n", five_records),
       instance_status::dimension_error},
      {"DIMENSION beyond an int", instance("DIMENSION : 99999999999\n", five_records),
       instance_status::wrong_file},
      {"DIMENSION changed after the section", instance("DIMENSION : 5\n", five_records) +
                                                  "DIMENSION : 7\n",
       instance_status::wrong_file},
      {"EDGE_WEIGHT_TYPE in lower case", instance("DIMENSION : 5\nEDGE_WEIGHT_TYPE : euc_2d\n",
                                                  five_records),
       instance_status::not_euc_2d},
      {"EDGE_WEIGHT_TYPE GEO after the section",
       instance("DIMENSION : 5\n", five_records) + "EDGE_WEIGHT_TYPE : GEO\n",
       instance_status::not_euc_2d},
      {"a city number that is not an integer",
       instance("DIMENSION : 5\n", "1 0 0\n2 3 0\nc 3 4\n4 0 4\n5 1.5 2\n"),
       instance_status::wrong_file},
      {"an infinite coordinate written as inf",
       instance("DIMENSION : 5\n", "1 0 0\n2 3 0\n3 3 4\n4 0 4\n5 -inf 2\n"),
       instance_status::wrong_file},
      {"a coordinate beyond single precision",
       instance("DIMENSION : 5\n", "1 0 0\n2 3 0\n3 3 4\n4 0 4\n5 1e39 2\n"),
       instance_status::wrong_file},
      {"coordinates whose tour lengths overflow an int",
       instance("DIMENSION : 5\n", "1 0 0\n2 3 0\n3 3 4\n4 0 4\n5 1e30 2\n"),
       instance_status::wrong_file},
  });
}

// A refusal says what is wrong and on which line of the file the reading
// stopped (0: the file as a whole).
TEST(InstanceReader, RefusalsSayWhatAndWhere) {
  struct Case {
    const char* what;
    std::string text;
    int line;
    std::string problem;
  } cases[] = {
      {"records beyond DIMENSION before EOF", instance("DIMENSION : 5\n", five_records + "6 7 7\n7 8 8\n"), 8,
       "the coordinate section holds 7 records, but DIMENSION is 5"},
      {"records beyond DIMENSION to the end of the file",
       "DIMENSION : 5\nNODE_COORD_SECTION\n" + five_records + "6 7 7", 8,
       "the coordinate section holds 6 records, but DIMENSION is 5"},
      {"part of a record beyond DIMENSION", "DIMENSION : 5\nNODE_COORD_SECTION\n1 0 0 2 3 0 3 3 4\n4 0 4 5 1.5 2 6\n",
       4, "the coordinate section holds 6 records, but DIMENSION is 5"},
      {"a long header line before DIMENSION", "NAME : x\n" + comment_of_length(99) + header5 + five_records, 2,
       "a header line of 99 or more characters ends the reading"},
      {"the file ends inside the section", "DIMENSION : 5\nNODE_COORD_SECTION\n1 0 0\n2 3 0\n", 0,
       "the file ends after 2 of the 5 coordinate records DIMENSION gives"},
      {"DIMENSION changed after the section", instance("DIMENSION : 5\n", five_records) + "DIMENSION : 7\n", 9,
       "DIMENSION changes to 7 after the coordinate section of 5 records"},
      {"a coordinate too large for single precision",
       instance("DIMENSION : 5\n", "1 0 0\n2 3 0\n3 3 4\n4 1e39 4\n5 1.5 2\n"), 6,
       "coordinate record 4 has a coordinate that is not finite or too large for single precision"},
      {"no DIMENSION line at all", "NAME : x\nEOF\n", 0, "no DIMENSION line"},
      // Text that no line marks as the format (a README, say) is named for what it is.
      {"prose whose fourth line is long", "# Notes\n\nprose\n" + std::string(120, 'x') + "\nDIMENSION : 5\n", 0,
       "not a TSPLIB file: none of lines 1 to 4 begins with a TSPLIB keyword such as NAME or DIMENSION"},
      {"prose read to its end", "just\nsome words\n", 0,
       "not a TSPLIB file: none of lines 1 to 2 begins with a TSPLIB keyword such as NAME or DIMENSION"},
      {"a long first line that begins with a keyword", comment_of_length(120) + header5 + five_records, 1,
       "a header line of 99 or more characters ends the reading"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const instance_reading r = parse_instance(c.text);
    EXPECT_EQ(status_name(r.status), std::string("wrong_file"));
    EXPECT_EQ(r.line, c.line);
    EXPECT_EQ(r.problem, c.problem);
  }
}

// Records are read by formatted extraction of an int and two doubles, which
// reads "0x10" as 0 and then fails on "x10": the last record is not three
// numbers and the instance must be refused. KNOWN FAULT: the reader converts
// with strtod, takes 0x10 as 16 and accepts the instance; this test fails
// until the reader stops at the same characters as the extraction.
TEST(InstanceReader, HexadecimalCoordinateIsNotANumber) {
  expect_refusals({
      {"a hexadecimal coordinate",
       instance("DIMENSION : 5\n", "1 0 0\n2 3 0\n3 3 4\n4 0 4\n5 0x10 2\n"),
       instance_status::wrong_file},
  });
}

TEST(InstanceReader, Messages) {
  // EXPECT_STREQ compares the characters of the two C strings, where EXPECT_EQ would compare their
  // addresses.
  EXPECT_STREQ(instance_message(instance_status::dimension_error), "DIMENSION error");
  EXPECT_STREQ(instance_message(instance_status::edge_weight_type_error),
               "EDGE_WEIGHT_TYPE error");
  EXPECT_STREQ(instance_message(instance_status::not_euc_2d), "not EUC_2D");
  EXPECT_STREQ(instance_message(instance_status::wrong_file), "wrong problem instance file");
}

// ---- read_problem on the bundled instances ---------------------------------

TEST(ReadProblem, BundledInstances) {
  struct Case {
    const char* file;
    int n;
    // Only the two ends are compared. A record lost or read twice on the way would shift the last
    // city or change the count.
    city first, last;
  };
  const Case cases[] = {
      {"eil51.tsp", 51, {37, 52}, {30, 40}},
      {"berlin52.tsp", 52, {565, 575}, {1740, 245}},
      {"kroA100.tsp", 100, {1380, 939}, {3950, 1558}},
      {"pcb442.tsp", 442, {200, 400}, {0, 0}},
  };
  // (::instance: the run's instance, not this file's text builder)
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const ::instance problem = read_problem((std::string(QUORLAN_BUNDLED_DATA) + "/" + c.file).c_str());
    // Both sizes are asserted first because cities[c.n - 1] is indexed below.
    ASSERT_EQ(problem.problem_size, c.n);
    ASSERT_EQ(problem.init_objects.size(), static_cast<std::size_t>(c.n));
    EXPECT_TRUE(problem.refusal.empty());
    const std::vector<city_point>& cities = problem.init_objects;
    EXPECT_EQ(cities[0].id, 0);
    EXPECT_EQ(cities[0].x, c.first.x);
    EXPECT_EQ(cities[0].y, c.first.y);
    EXPECT_EQ(cities[c.n - 1].id, c.n - 1);
    EXPECT_EQ(cities[c.n - 1].x, c.last.x);
    EXPECT_EQ(cities[c.n - 1].y, c.last.y);
  }
}

// A file that cannot be read gives no cities, and the refusal that
// check_input_parameters adds names the file.
TEST(ReadProblem, UnreadableFileLeavesNoCities) {
  // Two ways to fail: a path that does not exist, and a folder, which Linux lets a program open
  // for reading although reads from it fail.
  for (const std::string& path : {std::string(QUORLAN_TEST_DATA) + "/no_such_file.tsp",
                                 std::string(QUORLAN_TEST_DATA)}) {
    SCOPED_TRACE(path);
    const ::instance problem = read_problem(path.c_str());
    EXPECT_EQ(problem.problem_size, 0);
    EXPECT_TRUE(problem.init_objects.empty());
    // rfind with start position 0 can match only at the very beginning, so the result is 0 exactly
    // when the refusal starts with the path and a colon.
    EXPECT_EQ(problem.refusal.rfind(path + ": ", 0), 0u) << problem.refusal;
  }
}

// The bytes read_problem gives back are the file's, every one: the trace's
// checksum is taken over them.
TEST(ReadProblem, GivesBackEveryByteItRead) {
  const std::string path = std::string(QUORLAN_BUNDLED_DATA) + "/eil51.tsp";
  std::string bytes;
  const ::instance problem = read_problem(path.c_str(), &bytes);
  // Makes sure the instance was really read; otherwise two empty strings could compare equal
  // below.
  EXPECT_EQ(problem.problem_size, 51);
  // read_text opens the file in binary, so a changed line end or a dropped last byte would show as
  // a difference.
  EXPECT_EQ(bytes, read_text(path));
}

// Single precision holds a coordinate finely enough when it is within half a
// unit in the last place of the longest possible length (the bounding box's
// diagonal): whole numbers below 2^24 and halves below 2^23 always are, a
// fraction far from the origin for its spread is not.
TEST(ReadProblem, CoordinatesThatLoseDigitsInSinglePrecision) {
  struct Case {
    const char* name;
    // Each city is id, x, y. At 2e7 floats are 2 apart, so the odd 20000037 is off by 1, while the
    // even values beside it are exact. At 10^6 they are 0.0625 apart: 0.3 becomes 0.3125, off by
    // 0.0125, against a half unit of about 5e-7 for a diagonal near 9.8. In the last case the
    // diagonal, about 462, has the same unit as the largest coordinate, 397.6, so rounding stays
    // within half of it.
    std::vector<city_point> cities;
    long first;  // -1: none
    // 0 for x and 1 for y; not compared where `first` is -1.
    int axis;
  } cases[] = {
      {"small whole numbers", {{0, 0, 0}, {1, 3, 4}, {2, 90, 5}}, -1, 0},
      {"whole numbers at 10^6", {{0, 1e6, 1e6}, {1, 1e6 + 3, 1e6 + 4}, {2, 1e6 + 90, 1e6 + 5}}, -1, 0},
      {"whole numbers past 2^24", {{0, 2e7 + 2, 0}, {1, 2e7 + 37, 4}, {2, 2e7 + 90, 5}}, 1, 0},
      {"halves below 2^23", {{0, 8e6 + 0.5, 0}, {1, 8e6 + 3.5, 4}}, -1, 0},
      {"a fraction at 10^6, in y", {{0, 0, 1e6}, {1, 3, 1e6 + 4}, {2, 9, 1e6 + 0.3}}, 2, 1},
      {"fractions near the origin",
       {{0, 334.5909245845, 161.7809319139}, {1, 397.6446634067, 262.8165330708}, {2, 12.25, 7.5}},
       -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts at a value that is neither axis, so a call that reports a city without setting the
    // axis fails the check below.
    int axis = -1;
    EXPECT_EQ(first_coordinate_losing_digits(c.cities, axis), c.first);
    if (c.first >= 0) {
      EXPECT_EQ(axis, c.axis);
    }
  }
}

}  // namespace
