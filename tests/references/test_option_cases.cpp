// The table of option cases (tests/data/option_cases.tsv): for every row,
// the options read by quorlan's parser give the log name of the row, and
// the environments they give (by the checksums quorlan_environments writes)
// compare with the design's as the row says. The row of every option at its
// design value names every option the parser takes.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/options.h"
#include "environment/instance.h"
#include "references/environment_export.h"
#include "references/environment_source.h"
#include "stats/log_names.h"
#include "stats/run_identity.h"

namespace {

// Reads a tab-separated table into rows, then turns each row into a command line and checks it
// twice: once for the log names and once for the environments. The design's checksum list is
// computed once, before the loop, and each row's own list is compared with it. A fatal assertion
// inside the loop ends the whole test, so the rows after it are not run.
struct option_case {
  std::string name, options, performance, environments;
};

std::vector<option_case> option_cases() {
  // A failed open is only noted here, since a fatal assertion can't be used in a function that
  // returns a value. The loop then reads nothing, and the caller's size check stops the test.
  std::ifstream in(std::string(QUORLAN_TEST_DATA) + "/option_cases.tsv");
  EXPECT_TRUE(in.good());
  std::vector<option_case> cases;
  std::string line;
  bool header = true;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (header) {
      EXPECT_EQ(line, "case\toptions\tperformance\tenvironments");
      header = false;
      continue;
    }
    std::istringstream fields(line);
    option_case c;
    std::getline(fields, c.name, '\t');
    std::getline(fields, c.options, '\t');
    std::getline(fields, c.performance, '\t');
    std::getline(fields, c.environments, '\t');
    cases.push_back(c);
  }
  return cases;
}

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The checksums of the environments of eil51 at degree 0.1 for `given`.
std::vector<std::string> environment_checksums(const instance& problem, const named_options& given) {
  // Index last() is included, so the list holds last() + 1 checksums.
  environment_source source(problem, 0.1, given);
  std::vector<std::string> sums;
  for (int k = 0; k <= source.last(); k++)
    sums.push_back(weights_sha256(source.at(k)->distances, problem.problem_size));
  return sums;
}

// True only for a strict prefix: equal lists give false. The size test must come first, because
// std::equal reads shorter.size() entries from `longer`.
bool starts(const std::vector<std::string>& longer, const std::vector<std::string>& shorter) {
  return shorter.size() < longer.size() && std::equal(shorter.begin(), shorter.end(), longer.begin());
}

TEST(OptionCases, LogNamesAndEnvironmentsAsTheTableSays) {
  const std::vector<option_case> cases = option_cases();
  ASSERT_GT(cases.size(), 1u);
  const instance problem = read_problem((std::string(QUORLAN_BUNDLED_DATA) + "/eil51.tsp").c_str());
  const std::vector<std::string> design = environment_checksums(problem, design_options);
  ASSERT_EQ(design.size(), 101u);
  bool every_option_row = false;
  for (const option_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> argument = {"quorlan"};
    // A lone "-" in the table stands for no options.
    if (c.options != "-")
      for (const std::string& w : words(c.options)) argument.push_back(w);
    for (const char* a : {"eil51.tsp", "0.1", "10", "0.02"}) argument.push_back(a);
    std::vector<char*> argv;
    // The pointers are taken only once `argument` is complete, as a later push_back could move the
    // strings and leave them dangling.
    for (std::string& a : argument) argv.push_back(&a[0]);
    const option_reading reading = read_named_options(static_cast<int>(argv.size()), argv.data());
    ASSERT_EQ(reading.refusal, "");
    ASSERT_EQ(reading.first_positional + 4, static_cast<int>(argv.size()));
    const run_parameters par = run_parameters_of(reading, argv.data());
    EXPECT_EQ(log_name("Performance", par), c.performance);
    // "Performance" has 11 letters, so substr(11) keeps what follows it, and both names must share
    // that ending.
    EXPECT_EQ(log_name("Diversity", par), "Diversity" + c.performance.substr(11));

    const std::vector<std::string> sums = environment_checksums(problem, reading.values);
    // If `sums` holds just the first 51 of the design's 101 checksums, the result is "fewer"; a
    // list that departs from the design's at some entry is "other".
    const std::string found = sums == design ? "same" : starts(design, sums) ? "fewer" : starts(sums, design) ? "more"
                                                                                                            : "other";
    EXPECT_EQ(found, c.environments);
    if (c.environments == "other") {
      EXPECT_NE(sums[1], design[1]);  // not merely a shift of the design's
    }

    if (c.name == "every option at its design value") {
      every_option_row = true;
      std::set<std::string> named;
      // For "--ants=5", '=' is at 6, so substr(2, 4) gives "ants"; without '=' the rest of the
      // word is kept. Values in this row must therefore be joined to their option by '='.
      for (const std::string& w : words(c.options)) named.insert(w.substr(2, w.find('=') - 2));
      std::set<std::string> options;
      for (const parameter_entry& e : parameter_table())
        if (e.option()) options.insert(e.label());
      EXPECT_EQ(named, options);
    }
  }
  // Fails if the row was renamed or removed, which would otherwise skip the option check silently.
  EXPECT_TRUE(every_option_row);
}

}  // namespace
