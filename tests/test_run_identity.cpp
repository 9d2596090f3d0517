// The run's identity: every parameter with the design's value beside it,
// its canonical text, and the names of the run's files made from it, on the
// table of cases the tools read too (tests/data/log_names.tsv).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver/quorlan.h"
#include "stats/log_append.h"
#include "stats/log_names.h"
#include "stats/run_identity.h"
#include "tests/design_run.h"

namespace {

// The design's run of eil51.tsp 0.1 10 0.02.
run_parameters eil51_run() { return design_run("eil51.tsp", 0.1, 10, 0.02); }

TEST(RunIdentity, EveryFixedParameterAtTheDesignsValue) {
  const std::vector<run_setting> identity = run_identity(eil51_run());
  std::string fixed;
  for (const run_setting& s : identity) {
    EXPECT_FALSE(s.changed()) << s.name;
    if (!s.argument()) fixed += std::string(s.name) + "=" + s.design + " ";
  }
  EXPECT_EQ(fixed,
            "ants=50 alpha=1 beta=5 q0=0 candidates=20 local_search=genius trials=30 periods=100 seed=1 "
            "environment_seed=1 lambda_l=0 lambda_u=2 branch_fac=1.00001 ");
  const std::string start =
      "instance: eil51.tsp\nchange_degree: 0.1\nchange_period: 10\nevaporation_rate: 0.02\nants: 50\nalpha: "
      "1\n";
  EXPECT_EQ(canonical_text(identity).substr(0, start.size()), start);
}

// Each value written so that the text gives the value back, and no two
// values share a text.
TEST(RunIdentity, ValuesAreWrittenExactly) {
  for (const double value :
       {0.1, 0.02, 1.00001, 1e-5, 2.0, 0.30000000000000004, 1.0 / 3, -0.5, 1e300, 5e-324}) {
    const std::string text = exact_text(value);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
    EXPECT_EQ(text.find('_'), std::string::npos) << text;  // a log name's separator
  }
  EXPECT_EQ(exact_text(1.00001), "1.00001");
  EXPECT_EQ(exact_text(1e-5), "1e-05");
  run_parameters a = eil51_run(), b = eil51_run();
  a.problem_instance = "a\nb.tsp";
  b.problem_instance = "a\\x0ab.tsp";
  EXPECT_NE(canonical_text(run_identity(a)), canonical_text(run_identity(b)));
  const std::string escaped = "instance: a\\x0ab.tsp\n";
  EXPECT_EQ(canonical_text(run_identity(a)).substr(0, escaped.size()), escaped);
}

// Sets a parameter of the table's "parameters" column by its label.
const std::map<std::string, std::function<void(run_parameters&, const std::string&)>> setters = {
    {"ants", [](run_parameters& p, const std::string& v) { p.n_ants = std::stoi(v); }},
    {"alpha", [](run_parameters& p, const std::string& v) { p.alpha = std::stod(v); }},
    {"beta", [](run_parameters& p, const std::string& v) { p.beta = std::stod(v); }},
    {"q0", [](run_parameters& p, const std::string& v) { p.q_0 = std::stod(v); }},
    {"candidates", [](run_parameters& p, const std::string& v) { p.depth = std::stoi(v); }},
    {"local-search", [](run_parameters& p, const std::string& v) { p.ls_flag = v == "genius"; }},
    {"trials", [](run_parameters& p, const std::string& v) { p.max_trials = std::stoi(v); }},
    {"periods", [](run_parameters& p, const std::string& v) { p.periods = std::stoi(v); }},
};

std::vector<std::string> split(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, separator)) fields.push_back(field);
  if (!line.empty() && line.back() == separator) fields.push_back("");
  return fields;
}

struct name_case {
  std::vector<std::string>
      column;  // instance degree period rate parameters performance diversity journal refusal
  std::string line;
};

std::vector<name_case> name_cases() {
  std::ifstream in(std::string(QUORLAN_TEST_DATA) + "/log_names.tsv");
  std::vector<name_case> cases;
  std::string line;
  bool header = true;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (header) {
      EXPECT_EQ(line, "instance\tdegree\tperiod\trate\tparameters\tperformance\tdiversity\tjournal\trefusal");
      header = false;
      continue;
    }
    cases.push_back({split(line, '\t'), line});
    EXPECT_EQ(cases.back().column.size(), 9u) << line;
  }
  EXPECT_GT(cases.size(), 10u);
  return cases;
}

// A regular expression that matches exactly `text`.
std::string literally(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

// Every case of the table: the command line's verdict, then the names the
// run makes and whether the check of its logs takes them.
TEST(LogNames, TheTableOfCases) {
  char folder[] = "/tmp/quorlan-names-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  for (const name_case& c : name_cases()) {
    if (c.column.size() != 9) continue;
    SCOPED_TRACE(c.line);
    const std::vector<std::string>& col = c.column;
    std::vector<std::string> arguments = {"quorlan", col[0], col[1], col[2], col[3]};
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(&a[0]);
    if (col[5] == "-") {
      EXPECT_EXIT(check_command_line(5, argv.data()), ::testing::ExitedWithCode(2),
                  "^quorlan: " + literally(col[8]) + "\n$");
      continue;
    }
    EXPECT_EXIT((check_command_line(5, argv.data()), std::exit(0)), ::testing::ExitedWithCode(0), "");
    // As main reads the arguments and fixes the rest.
    run_parameters par = design_run(col[0].c_str(), std::atof(col[1].c_str()), std::atoi(col[2].c_str()),
                                    std::atof(col[3].c_str()));
    if (col[4] != "-")
      for (const std::string& given : split(col[4], ' ')) {
        const std::size_t equals = given.find('=');
        ASSERT_NE(equals, std::string::npos) << given;
        ASSERT_EQ(setters.count(given.substr(0, equals)), 1u) << given;
        setters.at(given.substr(0, equals))(par, given.substr(equals + 1));
      }
    const std::string performance = log_name("Performance", par);
    EXPECT_EQ(performance, col[5]);
    EXPECT_EQ(log_name("Diversity", par), col[6]);
    EXPECT_EQ(journal_name(performance), col[7]);
    const std::string at = std::string(folder) + "/";
    const log_outcome checked = check_log_targets({at + performance, at + col[6]}, at + col[0]);
    if (col[8] == "-") {
      EXPECT_TRUE(checked.ok) << checked.message;
    } else {
      EXPECT_FALSE(checked.ok);
      EXPECT_EQ(checked.message,
                "cannot open log file " + at + col[8].substr(std::string("cannot open log file ").size()));
    }
  }
  rmdir(folder);
}

TEST(LogNames, TheLayoutForHelp) {
  EXPECT_EQ(log_name_layout("Diversity"), "Diversity_D_<degree>_S_<period>_Evap_<rate>_<instance>.txt");
}

}  // namespace
