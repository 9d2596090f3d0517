// The command line's settings that a run accepts: every way of writing a
// value that its log name gives exactly, and the named options before them.
// (The refusals are run as a user would, in tests/cli.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/command_line.h"

namespace {

// Builds argument lists as main would receive them and passes them to check_command_line. An
// accepted list makes the call return a reading, whose first_positional tells where the arguments
// start. A refused one ends the process with status 2 after one line on standard error, so
// refusals are run as death tests, in a child process. Accepted lists run in the test process
// itself.
TEST(CommandLine, AcceptsEveryWritingOfALoggedValue) {
  // Signs, leading zeros, exponents and a missing leading digit are all accepted: "007" is 7 and
  // "1e-1" is 0.1. A degree may also be negative, as in the "-1" row.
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
    // argv points into the strings of `words`, which must stay unchanged until the call is over.
    for (std::string& w : words) argv.push_back(&w[0]);
    check_command_line(static_cast<int>(argv.size()), argv.data());  // returns, or the test ends
  }
}

TEST(CommandLine, RefusalsEndWithStatusTwoAndOneLine) {
  // Each row has one faulty setting. 1.01 has only two decimals, so it fails on the upper limit
  // alone, while "1e" fails for an exponent without digits. `line` is a regular expression: dots
  // and brackets are escaped to match literally, and the anchors leave no room for further output.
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
    // Passes only if the exit status is 2 and the error output matches; a call that returns fails
    // as well.
    EXPECT_EXIT(check_command_line(static_cast<int>(argv.size()), argv.data()), ::testing::ExitedWithCode(2),
                c.line);
  }
}

// The named options before the arguments: where the arguments begin, the
// change period each number of periods allows, and every refusal ending
// with the way to --help.
TEST(CommandLine, OptionsBeforeTheArguments) {
  // `first` counts the program's name as index 0, so 0 is free to mark a refusal. In the second
  // row "--ants", "5" and "--" take 1 to 3, and x.tsp is at 4. The period limits keep periods
  // times period within a 32-bit int: 1000 * 2147483 = 2147483000 fits under 2147483647, but 1000
  // * 2147484 does not.
  struct Case {
    std::vector<std::string> words;  // after the program's name
    int first;                       // 0: refused with `line`
    const char* line;
  } cases[] = {
      {{"--ants=5", "x.tsp", "0.1", "10", "0.02"}, 2, ""},
      {{"--ants", "5", "--", "x.tsp", "0.1", "10", "0.02"}, 4, ""},
      {{"--periods=1000", "x.tsp", "0.1", "2147483", "0.02"}, 2, ""},
      {{"--periods=1", "x.tsp", "0.1", "2147483646", "0.02"}, 2, ""},
      {{"--periods=1000", "x.tsp", "0.1", "2147484", "0.02"}, 0,
       "^quorlan: the change period must be at most 2147483 with --periods=1000 \\(got \"2147484\"\\)\n$"},
      {{"--q0=2", "x.tsp", "0.1", "10", "0.02"}, 0,
       "^quorlan: --q0 must be a decimal number from 0 to 1 \\(got \"2\"\\); try quorlan --help\n$"},
      {{"--ants=5", "x.tsp", "0.1", "10"}, 0,
       "^usage: quorlan \\[options\\] <instance file> <change degree> <change period> <evaporation rate>; try "
       "quorlan --help\n$"},
      {{"--ants=5", "x.tsp", "0.1", "10", "0.02", "7"}, 0,
       "^quorlan: 5 arguments given after the options, but quorlan takes four: <instance file> <change degree> "
       "<change period> <evaporation rate> \\(the fifth is \"7\"\\); try quorlan --help\n$"},
      {{"--help", "x.tsp", "0.1", "10", "0.02"}, 0,
       "^quorlan: --help is taken only as the sole argument; try quorlan --help\n$"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = c.words;
    // The name goes in before argv is filled, because inserting at the front shifts every string.
    words.insert(words.begin(), "quorlan");
    SCOPED_TRACE(words[1]);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    const int argc = static_cast<int>(argv.size());
    if (c.first == 0) {
      EXPECT_EXIT(check_command_line(argc, argv.data()), ::testing::ExitedWithCode(2), c.line);
    } else {
      // An unexpected refusal here would end the whole test program, not just fail this row.
      EXPECT_EQ(check_command_line(argc, argv.data()).first_positional, c.first);
    }
  }
}

}  // namespace
