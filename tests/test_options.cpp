// The named options before the four positional arguments: each accepted
// value with the value it sets and the text it is logged with, each
// refused one with its line, where the options end, the seed blocks they
// allow, and how they set the run's parameters.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "driver/options.h"
#include "driver/quorlan.h"
#include "stats/run_identity.h"

namespace {

// argv for `words` after the program's name, then the four positional arguments.
struct command_line {
  // The order of the steps matters: argv points into the strings held in text, so text must be
  // complete before the first c_str() is taken. An insert or push_back after that could move the
  // strings and leave the pointers dangling. For the same reason a copy of this struct would still
  // point into the original's strings.
  explicit command_line(std::vector<std::string> words) : text(std::move(words)) {
    // With the program's name at index 0, words[i] becomes argv[i + 1], which is why the tests
    // expect the first positional at 1 + words.size().
    text.insert(text.begin(), "quorlan");
    for (const char* positional : {"eil51.tsp", "0.1", "10", "0.02"}) text.push_back(positional);
    for (std::string& w : text) argv.push_back(w.c_str());
  }
  // argv carries no closing null pointer as main's would, so this count is the only bound a reader
  // has.
  int argc() const { return static_cast<int>(argv.size()); }
  std::vector<std::string> text;
  std::vector<const char*> argv;
};

// The run's parameters as main sets them from the options read, for the
// change period 10.
run_parameters parameters_of(const named_options& values) {
  run_parameters par;
  // The change period goes in before the options because the trial length is derived from it: 3
  // periods of 10 give 30 iterations, the default 100 periods give 1000.
  par.change_speed = 10;
  par.set_counts_and_flags(values);
  par.set_algorithm_parameters(values);
  return par;
}

// The logged text of one option, and whether it is the design's.
const run_setting& setting(const std::vector<run_setting>& identity, const std::string& label) {
  // The result refers into the caller's vector, so that vector has to outlive it. A label that is
  // not found yields a placeholder instead of a failure here; it is static so that its reference
  // stays valid after the return.
  for (const run_setting& s : identity)
    if (label == s.label()) return s;
  static const run_setting none{"none", "no such option", "", "", false};
  return none;
}

// Each row goes the whole way from argv through the parsed values and the run's parameters to the
// logged identity, so the expected text is written from the stored value and not copied from the
// command line: "+007" is logged as 7 and "-0" as 0.
TEST(NamedOptions, AcceptedValuesWithTheirLoggedText) {
  struct Case {
    std::vector<std::string> words;
    const char* option;  // whose logged text and design flag are checked
    // Doubles are logged in a short form that still reads back to the same value:
    // 0.1000000000000000055511151231257827 becomes 0.1, while 12345678.25 keeps all its digits.
    const char* text;
    // This depends on the value and not on whether the option was given: --ants=50 is expected to
    // count as the design's, just like an empty command line.
    bool design_value;
  } cases[] = {
      {{}, "ants", "50", true},
      {{"--ants=25"}, "ants", "25", false},
      {{"--ants=2"}, "ants", "2", false},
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
      {{"--seed=71582788"}, "seed", "71582788", false},
      {{"--seed=2147483646", "--trials=1"}, "seed", "2147483646", false},
      {{"--environment-seed=7"}, "environment-seed", "7", false},
      {{"--environment-seed=1"}, "environment-seed", "1", true},
  };
  for (const Case& c : cases) {
    const command_line line(c.words);
    // The row without options has no words[0], so it needs its own text.
    SCOPED_TRACE(c.words.empty() ? "no options" : c.words[0]);
    const option_reading reading = read_named_options(line.argc(), line.argv.data());
    // An assertion, not an expectation: after a refusal the checks below would compare values that
    // mean nothing, so the test stops here.
    ASSERT_EQ(reading.refusal, "");
    // Words are counted, not options: "--ants" "25" takes two places and puts the first positional
    // at 3, "--ants=25" takes one and puts it at 2.
    EXPECT_EQ(reading.first_positional, 1 + static_cast<int>(c.words.size()));
    const std::vector<run_setting> identity = run_identity(parameters_of(reading.values));
    EXPECT_EQ(setting(identity, c.option).value, c.text);
    // The option at the design's value or not; every other not given is.
    for (const run_setting& s : identity) {
      // Recognises a second option only when it is written in one word with the value 1. The row
      // with seed 2147483646 needs this: that seed is allowed only with a single trial, so
      // --trials=1 comes along and rightly shows as changed from 30. A new row whose second option
      // has another value would need this test widened.
      const bool other_given = s.label() != c.option && c.words.size() > 1 && c.words[1] == "--" + s.label() + "=1";
      if (!s.argument() && !other_given) {
        // For settings other than the row's own the expected answer is unchanged, so an option
        // that also wrote into another's field would be caught.
        EXPECT_EQ(!s.changed(), s.label() == c.option ? c.design_value : true) << s.name;
      }
    }
  }
}

// The logged text gives the value back, and each option sets its field.
TEST(NamedOptions, EveryOptionSetsItsValue) {
  // The options stand in exactly the reverse of the table's order and mix the one-word and
  // two-word forms, so the sorted result below can't come from the order on the command line.
  const command_line line({"--environment-seed=9", "--seed", "4", "--periods=3", "--trials=2", "--local-search=none",
                           "--candidates=5", "--q0=0.2", "--beta=2.5", "--alpha=0.75", "--ants=12"});
  const option_reading reading = read_named_options(line.argc(), line.argv.data());
  ASSERT_EQ(reading.refusal, "");
  // Ten options fill eleven words, because --seed and its 4 are separate; with the program's name
  // the first positional is at index 12.
  EXPECT_EQ(reading.first_positional, 12);
  const named_options& v = reading.values;
  // In table order, the order the log names list them.
  const run_parameters par = parameters_of(v);
  std::vector<std::string> texts;
  for (const run_setting& s : run_identity(par))
    if (s.changed()) texts.push_back(s.label() + "=" + s.value);
  EXPECT_EQ(texts, (std::vector<std::string>{"ants=12", "alpha=0.75", "beta=2.5", "q0=0.2", "candidates=5",
                                             "local-search=none", "trials=2", "periods=3", "seed=4",
                                             "environment-seed=9"}));

  // The parameters the options set, in this order: n_ants, alpha, beta,
  // q_0, depth, ls_flag, max_trials, periods, max_iterations, seed_block
  // and environment_seed.
  const auto set = [](const run_parameters& p) {
    // Flattening the fields to doubles lets one vector comparison cover them all. The comparison
    // is exact, so the text 0.2 has to parse to the same double as the literal 0.2.
    return std::vector<double>{static_cast<double>(p.n_ants), p.alpha, p.beta, p.q_0,
                               static_cast<double>(p.depth), p.ls_flag ? 1.0 : 0.0,
                               static_cast<double>(p.max_trials), static_cast<double>(p.periods),
                               static_cast<double>(p.max_iterations), static_cast<double>(p.seed_block),
                               static_cast<double>(p.environment_seed)};
  };
  // Into the run's parameters, the trial length from the change period.
  EXPECT_EQ(set(par), (std::vector<double>{12, 0.75, 2.5, 0.2, 5, 0, 2, 3, 30, 4, 9}));
  // No option given: the design's constants, as set_algorithm_parameters
  // assigns them, and the design's counts.
  const run_parameters design = parameters_of(named_options{});
  // Here 1000 is the default 100 periods times the change period 10, not a constant of its own.
  EXPECT_EQ(set(design), (std::vector<double>{50, 1, 5, 0, 20, 1, 30, 100, 1000, 1, 1}));
  for (const run_setting& s : run_identity(design)) EXPECT_FALSE(s.changed()) << s.name;
}

// The options end at "--" or at the first argument that is not one.
TEST(NamedOptions, WhereThePositionalArgumentsBegin) {
  const char* const dashes[] = {"quorlan", "--ants=5", "--", "--alpha=2", "0.1", "10", "0.02"};
  option_reading reading = read_named_options(7, dashes);
  EXPECT_EQ(reading.refusal, "");
  // The "--" itself is consumed, so the index is that of the word after it. "--alpha=2" is then a
  // positional argument despite its form, and alpha keeps its default 1.
  EXPECT_EQ(reading.first_positional, 3);
  EXPECT_EQ(reading.values.n_ants, 5);
  EXPECT_EQ(reading.values.alpha, 1.0);
  // The reading stops at x.tsp, so the -1 behind it is never taken for an option.
  const char* const negative[] = {"quorlan", "--q0=0.5", "x.tsp", "-1", "10", "0.02"};
  reading = read_named_options(6, negative);
  EXPECT_EQ(reading.first_positional, 2);
  const char* const after[] = {"quorlan", "x.tsp", "--ants=5", "10", "0.02"};
  reading = read_named_options(5, after);
  EXPECT_EQ(reading.first_positional, 1);
  // An option placed after the first positional is not read: the ants stay at the default 50 and
  // no refusal is given.
  EXPECT_EQ(reading.values.n_ants, 50);
  const char* const only[] = {"quorlan"};
  // With no arguments the index equals argc, one past the last element, so a caller has to check
  // how many positionals remain before it uses the index.
  EXPECT_EQ(read_named_options(1, only).first_positional, 1);
}

// The full text is compared, so a change of wording in the option reader has to be made here as
// well. Several rows fix which complaint wins: with --ants=0 and --alpha=-1 the first bad option
// is named, and a repeated option is refused even if both values agree.
TEST(NamedOptions, RefusedValuesWithTheirLine) {
  const std::string names =
      "the options are --ants, --alpha, --beta, --q0, --candidates, --local-search, --trials, --periods, --seed "
      "and --environment-seed";
  // Ends each range refusal of --ants; the first row spells it out in full instead.
  const std::string pairs = ": the diversity log averages over pairs of ants, so a run needs two";
  struct Case {
    std::vector<std::string> words;
    std::string line;
  } cases[] = {
      {{"--ants=1"}, "--ants must be a whole number from 2 to 46340 (got \"1\"): the diversity log averages over pairs of ants, so a run needs two"},
      {{"--ants=46341"}, "--ants must be a whole number from 2 to 46340 (got \"46341\")" + pairs},
      {{"--ants=2.5"}, "--ants must be a whole number from 2 to 46340 (got \"2.5\")" + pairs},
      {{"--ants="}, "--ants must be a whole number from 2 to 46340 (got \"\")" + pairs},
      {{"--ants= 5"}, "--ants must be a whole number from 2 to 46340 (got \" 5\")" + pairs},
      {{"--ants=99999999999999999999"}, "--ants must be a whole number from 2 to 46340 (got \"99999999999999999999\")" + pairs},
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
      {{"--seed=0"}, "--seed must be a whole number from 1 to 2147483646 (got \"0\")"},
      {{"--seed=2147483647"}, "--seed must be a whole number from 1 to 2147483646 (got \"2147483647\")"},
      // Blocks never share a stream: at most (2^31 - 2) / trials.
      {{"--seed=71582789"}, "--seed must be at most 71582788 with 30 trials (got \"71582789\"), so that no two "
                            "seed blocks share a colony stream"},
      {{"--seed", "1073741824", "--trials=2"}, "--seed must be at most 1073741823 with 2 trials (got \"1073741824\"), "
                                               "so that no two seed blocks share a colony stream"},
      {{"--trials=2147483646", "--seed=2"}, "--seed must be at most 1 with 2147483646 trials (got \"2\"), so that no "
                                            "two seed blocks share a colony stream"},
      {{"--environment-seed=-3"}, "--environment-seed must be a whole number from 1 to 2147483647 (got \"-3\")"},
      {{"--ants=5", "--ants=5"}, "--ants is given twice"},
      {{"--seed=9", "--seed=9"}, "--seed is given twice"},
      {{"--ants=5", "--q0=0.5", "--ants", "6"}, "--ants is given twice"},
      {{"--ants=0", "--alpha=-1"}, "--ants must be a whole number from 2 to 46340 (got \"0\")" + pairs},
      {{"--ant=5"}, "unknown option \"--ant=5\"; " + names},
      {{"--Ants=5"}, "unknown option \"--Ants=5\"; " + names},
      {{"--help"}, "--help is taken only as the sole argument"},
      {{"--version=2"}, "--version is taken only as the sole argument"},
      {{"--=5"}, "unknown option \"--=5\"; " + names},
  };
  // The limit on the seed depends on the trials, and these may come later on the line: --seed
  // 1073741824 before --trials=2 is still measured against 2147483646 / 2 = 1073741823. With the
  // default 30 trials the quotient rounds down to 71582788.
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

// Only the options asked for are known (quorlan_environments takes two).
TEST(NamedOptions, ASubsetOfTheOptions) {
  // Listed against the table's order on purpose of the last check: the refusal names --periods
  // first, so its list follows the table and not this vector.
  const std::vector<std::string> taken = {"environment-seed", "periods"};
  const char* const words[] = {"x", "--periods=20", "--environment-seed", "7", "eil51.tsp"};
  const option_reading reading = read_named_options(5, words, taken);
  EXPECT_EQ(reading.refusal, "");
  EXPECT_EQ(reading.values.periods, 20);
  EXPECT_EQ(reading.values.environment_seed, 7);
  EXPECT_EQ(reading.first_positional, 4);
  const char* const other[] = {"x", "--ants=5", "eil51.tsp"};
  // An option that exists but is not in the subset gets the same refusal as an unknown name, and
  // only the options taken are offered.
  EXPECT_EQ(read_named_options(3, other, taken).refusal,
            "unknown option \"--ants=5\"; the options are --periods and --environment-seed");
}

// The results are 2147483646 divided by the number of periods, rounded down, so that periods times
// change period stays within an int: 2147483646 / 100 gives 21474836. The largest count --periods
// accepts still leaves a change period of 1, so no accepted count leads to 0.
TEST(NamedOptions, TheLongestChangePeriodOfATrial) {
  EXPECT_EQ(most_change_period(100), 21474836);
  EXPECT_EQ(most_change_period(1), 2147483646);
  EXPECT_EQ(most_change_period(1073741823), 2);
  EXPECT_EQ(most_change_period(2147483646), 1);
}

}  // namespace
