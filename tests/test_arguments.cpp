// The command line's settings that a run accepts: every way of writing a
// value that its log name gives exactly. (The refusals are run as a user
// would, in tests/cli.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/quorlan.h"

namespace {

// The rows vary the spelling, not just the value: 0.1, 0.10 and 1e-1 are one degree, 007 is the
// period 7 and -0 is the rate 0. Degree 1 is the largest accepted.
TEST(CommandLine, AcceptsEveryWritingOfALoggedValue) {
  struct Case {
    const char* degree;
    const char* period;
    const char* rate;
  } cases[] = {
      {"0.1", "10", "0.02"},   {"0.10", "10", "0.020"}, {"1e-1", "10", "2e-2"},
      {".5", "+3", "1"},       {"1", "1", "0"},         {"-1", "1", "0.5"},
      {"-0.25", "007", "1.0"}, {"0", "100", "-0"},      {"1.00e0", "1", "5E-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.degree) + " " + c.period + " " + c.rate);
    std::vector<std::string> words = {"quorlan", "x.tsp", c.degree, c.period, c.rate};
    std::vector<char*> argv;
    // The pointers lead into the strings of words, so words must neither grow nor go away while
    // argv is in use.
    for (std::string& w : words) argv.push_back(&w[0]);
    check_command_line(static_cast<int>(argv.size()), argv.data());  // returns, or the test ends
  }
}

// The first two rows are numbers that two decimals cannot hold: 0.024 would round to 0.02, losing
// the difference. In the patterns, ^ and the closing $ leave no room for other error output before
// or after the line.
TEST(CommandLine, RefusalsEndWithStatusTwoAndOneLine) {
  struct Case {
    const char* degree;
    const char* period;
    const char* rate;
    const char* line;
  } cases[] = {
      {"0.024", "1", "0.02", "^quorlan: the change degree 0\\.024 would be logged as 0\\.02; give it with at most two decimals\n$"},
      {"0.1", "1", "0.005", "^quorlan: the evaporation rate 0\\.005 would be logged as 0\\.01; give it with at most two decimals\n$"},
      {"1.01", "1", "0.02", "^quorlan: the change degree must be at most 1 \\(got \"1\\.01\"\\)\n$"},
      {"0.1", " 1", "0.02", "^quorlan: the change period must be a whole number \\(got \" 1\"\\)\n$"},
      {"0.1", "1", "1e", "^quorlan: the evaporation rate must be a decimal number \\(got \"1e\"\\)\n$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.degree) + " " + c.period + " " + c.rate);
    std::vector<std::string> words = {"quorlan", "x.tsp", c.degree, c.period, c.rate};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    // A refusal exits the process, so each call runs in a death test's child and the loop can go
    // on to the next row.
    EXPECT_EXIT(check_command_line(static_cast<int>(argv.size()), argv.data()), ::testing::ExitedWithCode(2),
                c.line);
  }
}

}  // namespace
