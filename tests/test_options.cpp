// The named options before the four positional arguments: each accepted
// value with the value it sets and the text it is logged with, each
// refused one with its line, where the options end, the trial length they
// allow, and how they set the run's parameters.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "driver/options.h"
#include "driver/quorlan.h"

namespace {

// argv for `words` after the program's name, then the four positional arguments.
struct command_line {
  explicit command_line(std::vector<std::string> words) : text(std::move(words)) {
    text.insert(text.begin(), "quorlan");
    for (const char* positional : {"eil51.tsp", "0.1", "10", "0.02"}) text.push_back(positional);
    for (std::string& w : text) argv.push_back(w.c_str());
  }
  int argc() const { return static_cast<int>(argv.size()); }
  std::vector<std::string> text;
  std::vector<const char*> argv;
};

// The logged text of one option.
std::string logged(const named_options& values, const std::string& name) {
  for (const option_setting& s : option_settings(values))
    if (name == s.name) return s.text;
  return "no such option";
}

TEST(NamedOptions, AcceptedValuesWithTheirLoggedText) {
  struct Case {
    std::vector<std::string> words;
    const char* option;  // whose logged text and design flag are checked
    const char* text;
    bool design_value;
  } cases[] = {
      {{}, "ants", "50", true},
      {{"--ants=25"}, "ants", "25", false},
      {{"--ants", "25"}, "ants", "25", false},
      {{"--ants=+007"}, "ants", "7", false},
      {{"--ants=46340"}, "ants", "46340", false},
      {{"--ants=50"}, "ants", "50", true},
      {{"--alpha=0.50"}, "alpha", "0.5", false},
      {{"--alpha=1.0e0"}, "alpha", "1", true},
      {{"--alpha=0"}, "alpha", "0", false},
      {{"--beta=-0"}, "beta", "0", false},
      {{"--beta=0.1"}, "beta", "0.1", false},
      {{"--beta=1e-5"}, "beta", "1e-05", false},
      {{"--beta=12345678.25"}, "beta", "12345678.25", false},
      {{"--beta=1e300"}, "beta", "1e+300", false},
      {{"--beta=5."}, "beta", "5", true},
      {{"--q0=1"}, "q0", "1", false},
      {{"--q0=.25"}, "q0", "0.25", false},
      {{"--q0=4.9406564584124654e-324"}, "q0", "5e-324", false},
      {{"--q0=0.0"}, "q0", "0", true},
      {{"--q0=0.1000000000000000055511151231257827"}, "q0", "0.1", false},
      {{"--candidates=2"}, "candidates", "2", false},
      {{"--candidates=2147483647"}, "candidates", "2147483647", false},
      {{"--local-search=none"}, "local-search", "none", false},
      {{"--local-search", "genius"}, "local-search", "genius", true},
      {{"--trials=1"}, "trials", "1", false},
      {{"--trials=2147483646"}, "trials", "2147483646", false},
      {{"--periods=1"}, "periods", "1", false},
      {{"--seed=2147483647"}, "seed", "2147483647", false},
      {{"--environment-seed=7"}, "environment-seed", "7", false},
      {{"--environment-seed=1"}, "environment-seed", "1", true},
  };
  for (const Case& c : cases) {
    const command_line line(c.words);
    SCOPED_TRACE(c.words.empty() ? "no options" : c.words[0]);
    const option_reading reading = read_named_options(line.argc(), line.argv.data());
    ASSERT_EQ(reading.refusal, "");
    EXPECT_EQ(reading.first_positional, 1 + static_cast<int>(c.words.size()));
    EXPECT_EQ(logged(reading.values, c.option), c.text);
    for (const option_setting& s : option_settings(reading.values))
      EXPECT_EQ(s.design_value, s.name == std::string(c.option) ? c.design_value : true) << s.name;
  }
}

// The logged text gives the value back, and each option sets its field.
TEST(NamedOptions, EveryOptionSetsItsValue) {
  const command_line line({"--environment-seed=9", "--seed", "4", "--periods=3", "--trials=2", "--local-search=none",
                           "--candidates=5", "--q0=0.2", "--beta=2.5", "--alpha=0.75", "--ants=12"});
  const option_reading reading = read_named_options(line.argc(), line.argv.data());
  ASSERT_EQ(reading.refusal, "");
  EXPECT_EQ(reading.first_positional, 12);
  const named_options& v = reading.values;
  // In table order, the order the log names list them.
  std::vector<std::string> texts;
  for (const option_setting& s : option_settings(v)) texts.push_back(std::string(s.name) + "=" + s.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"ants=12", "alpha=0.75", "beta=2.5", "q0=0.2", "candidates=5",
                                             "local-search=none", "trials=2", "periods=3", "seed=4",
                                             "environment-seed=9"}));

  // Into the run's parameters, the trial length from the change period.
  run_parameters par;
  par.set_algorithm_parameters();
  par.change_speed = 10;
  apply_named_options(v, par);
  EXPECT_EQ(par.n_ants, 12);
  EXPECT_EQ(par.alpha, 0.75);
  EXPECT_EQ(par.beta, 2.5);
  EXPECT_EQ(par.q_0, 0.2);
  EXPECT_EQ(par.depth, 5);
  EXPECT_FALSE(par.ls_flag);
  EXPECT_EQ(par.max_trials, 2);
  EXPECT_EQ(par.max_iterations, 30);
  EXPECT_EQ(par.seed_block, 4);
  EXPECT_EQ(par.environment_seed, 9);

  // The design's values, when no option is given, are the run's.
  run_parameters design;
  design.set_algorithm_parameters();
  design.change_speed = 10;
  run_parameters from_defaults = design;
  apply_named_options(named_options{}, from_defaults);
  EXPECT_EQ(from_defaults.n_ants, design.n_ants);
  EXPECT_EQ(from_defaults.alpha, design.alpha);
  EXPECT_EQ(from_defaults.beta, design.beta);
  EXPECT_EQ(from_defaults.q_0, design.q_0);
  EXPECT_EQ(from_defaults.depth, design.depth);
  EXPECT_EQ(from_defaults.ls_flag, design.ls_flag);
  EXPECT_EQ(from_defaults.max_trials, 30);
  EXPECT_EQ(from_defaults.max_iterations, 1000);
  EXPECT_EQ(from_defaults.seed_block, 1);
  EXPECT_EQ(from_defaults.environment_seed, 1);
}

// The options end at "--" or at the first argument that is not one.
TEST(NamedOptions, WhereThePositionalArgumentsBegin) {
  const char* const dashes[] = {"quorlan", "--ants=5", "--", "--alpha=2", "0.1", "10", "0.02"};
  option_reading reading = read_named_options(7, dashes);
  EXPECT_EQ(reading.refusal, "");
  EXPECT_EQ(reading.first_positional, 3);
  EXPECT_EQ(reading.values.n_ants, 5);
  EXPECT_EQ(reading.values.alpha, 1.0);
  const char* const negative[] = {"quorlan", "--q0=0.5", "x.tsp", "-1", "10", "0.02"};
  reading = read_named_options(6, negative);
  EXPECT_EQ(reading.first_positional, 2);
  const char* const after[] = {"quorlan", "x.tsp", "--ants=5", "10", "0.02"};
  reading = read_named_options(5, after);
  EXPECT_EQ(reading.first_positional, 1);
  EXPECT_EQ(reading.values.n_ants, 50);
  const char* const only[] = {"quorlan"};
  EXPECT_EQ(read_named_options(1, only).first_positional, 1);
}

TEST(NamedOptions, RefusedValuesWithTheirLine) {
  const std::string names =
      "the options are --ants, --alpha, --beta, --q0, --candidates, --local-search, --trials, --periods, --seed "
      "and --environment-seed";
  struct Case {
    std::vector<std::string> words;
    std::string line;
  } cases[] = {
      {{"--ants=0"}, "--ants must be a whole number from 1 to 46340 (got \"0\")"},
      {{"--ants=46341"}, "--ants must be a whole number from 1 to 46340 (got \"46341\")"},
      {{"--ants=2.5"}, "--ants must be a whole number from 1 to 46340 (got \"2.5\")"},
      {{"--ants="}, "--ants must be a whole number from 1 to 46340 (got \"\")"},
      {{"--ants= 5"}, "--ants must be a whole number from 1 to 46340 (got \" 5\")"},
      {{"--ants=99999999999999999999"}, "--ants must be a whole number from 1 to 46340 (got \"99999999999999999999\")"},
      {{"--alpha=-1"}, "--alpha must be a decimal number of at least 0 (got \"-1\")"},
      {{"--alpha=inf"}, "--alpha must be a decimal number of at least 0 (got \"inf\")"},
      {{"--alpha=nan"}, "--alpha must be a decimal number of at least 0 (got \"nan\")"},
      {{"--alpha=1e400"}, "--alpha is too large for a double (got \"1e400\")"},
      {{"--beta=-1e-400"}, "--beta is nearer 0 than a double can hold (got \"-1e-400\")"},
      {{"--q0=1e-400"}, "--q0 is nearer 0 than a double can hold (got \"1e-400\")"},
      {{"--q0=1.5"}, "--q0 must be a decimal number from 0 to 1 (got \"1.5\")"},
      {{"--q0=-0.1"}, "--q0 must be a decimal number from 0 to 1 (got \"-0.1\")"},
      {{"--q0=0x1p-2"}, "--q0 must be a decimal number from 0 to 1 (got \"0x1p-2\")"},
      {{"--candidates=1"}, "--candidates must be a whole number from 2 to 2147483647 (got \"1\")"},
      {{"--local-search=off"}, "--local-search must be genius or none (got \"off\")"},
      {{"--local-search=Genius"}, "--local-search must be genius or none (got \"Genius\")"},
      {{"--trials=2147483647"}, "--trials must be a whole number from 1 to 2147483646 (got \"2147483647\")"},
      {{"--periods=0"}, "--periods must be a whole number from 1 to 2147483646 (got \"0\")"},
      {{"--seed=0"}, "--seed must be a whole number from 1 to 2147483647 (got \"0\")"},
      {{"--seed=2147483648"}, "--seed must be a whole number from 1 to 2147483647 (got \"2147483648\")"},
      {{"--environment-seed=-3"}, "--environment-seed must be a whole number from 1 to 2147483647 (got \"-3\")"},
      {{"--ants=5", "--ants=5"}, "--ants is given twice"},
      {{"--ants=5", "--q0=0.5", "--ants", "6"}, "--ants is given twice"},
      {{"--ants=0", "--alpha=-1"}, "--ants must be a whole number from 1 to 46340 (got \"0\")"},
      {{"--ant=5"}, "unknown option \"--ant=5\"; " + names},
      {{"--Ants=5"}, "unknown option \"--Ants=5\"; " + names},
      {{"--help"}, "unknown option \"--help\"; " + names},
      {{"--=5"}, "unknown option \"--=5\"; " + names},
  };
  for (const Case& c : cases) {
    const command_line line(c.words);
    SCOPED_TRACE(c.words[0]);
    EXPECT_EQ(read_named_options(line.argc(), line.argv.data()).refusal, c.line);
  }
  // A name with nothing after it: its value is missing.
  const char* const ants[] = {"quorlan", "--ants"};
  EXPECT_EQ(read_named_options(2, ants).refusal, "--ants needs a value: --ants=N");
  const char* const search[] = {"quorlan", "--local-search"};
  EXPECT_EQ(read_named_options(2, search).refusal, "--local-search needs a value: --local-search=genius|none");
  // Taken as the value, the next argument is checked as one.
  const char* const swallowed[] = {"quorlan", "--local-search", "eil51.tsp", "0.1", "10", "0.02"};
  EXPECT_EQ(read_named_options(6, swallowed).refusal, "--local-search must be genius or none (got \"eil51.tsp\")");
}

TEST(NamedOptions, ARefusalEndsTheProcessWithOneLineAndStatusTwo) {
  const char* const words[] = {"quorlan", "--q0=2", "x.tsp", "0.1", "10", "0.02"};
  EXPECT_EXIT(named_options_or_refuse(6, words), ::testing::ExitedWithCode(2),
              "^quorlan: --q0 must be a decimal number from 0 to 1 \\(got \"2\"\\)\n$");
}

TEST(NamedOptions, TrialLengthWithinAnInt) {
  struct Case {
    int period, periods;
    bool fits;
  } cases[] = {
      {21474836, 100, true}, {21474837, 100, false}, {1, 2147483646, true},
      {2, 1073741823, true}, {2, 1073741824, false}, {INT_MAX, INT_MAX, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.period) + " x " + std::to_string(c.periods));
    EXPECT_EQ(trial_length_refusal(c.period, c.periods).empty(), c.fits);
  }
  EXPECT_EQ(trial_length_refusal(21474837, 100),
            "a trial of 100 periods of 21474837 iterations is 2147483700 iterations, more than the 2147483646 a "
            "trial may have");
}

}  // namespace
