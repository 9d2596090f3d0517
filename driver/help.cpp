/*
 * Prints the help and version texts on standard output. The help alternates constant texts with
 * two parts worked out at run time: a paragraph with the design's counts and log names, and the
 * parameter lists, taken from parameter_table and the run identity of the design. Figures written
 * into the constant texts do not follow the design and must be kept in step by hand. Nothing here
 * checks that a write succeeded: check_command_line flushes the stream afterwards and chooses the
 * exit status.
 */
#include "driver/help.h"

#include <cstdio>
#include <string>
#include <vector>

#include "build_commit.h"
#include "stats/log_names.h"
#include "stats/run_identity.h"

#ifndef QUORLAN_VERSION
// Stands in when the build defines no version, so that --version still compiles and prints a line.
#define QUORLAN_VERSION "unknown"
#endif

namespace {

// check_command_line holds a shorter usage line of its own, for too few arguments; a change to the
// arguments has to be made in both.
const char usage[] =
    "usage: quorlan [options] <instance file> <change degree> <change period> <evaporation rate>\n"
    "       quorlan --help | -h | --version\n"
    "\n";

// After the paragraph that names the logs.
const char arguments_text[] =
    "Arguments:\n"
    "  instance file     a TSPLIB file with EDGE_WEIGHT_TYPE EUC_2D (or none) and at least\n"
    "                    4 cities. Its text goes into the log names as it stands, so run\n"
    "                    in a folder for the runs that holds a copy of it, by its name:\n"
    "                      cp data/eil51.tsp runs/ && cd runs && quorlan eil51.tsp ...\n"
    "  change degree     a decimal number at most 1 that two decimals give exactly (0.1,\n"
    "                    0.10, 1e-1; not 0.125): the share of city pairs with traffic after\n"
    "                    each change; below 0 the instance stays static. With --change=swap,\n"
    "                    from 0 to 1: the share of the cities that swap places at each change\n"
    "  change period     a whole number from 1 to 21474836 (2147483646 / periods): iterations\n"
    "                    between changes\n"
    "  evaporation rate  a decimal number from 0 to 1 that two decimals give exactly\n"
    "\n";

// After the parameters.
const char environment_text[] =
    "Environment:\n"
    "  QUORLAN_THREADS=N     run the trials on N threads (a whole number, at least 1; the\n"
    "                        results are the same); unset: the processors the run may use\n"
    "  QUORLAN_TRACE=F.csv   also write every trial's every iteration to F.csv, with its\n"
    "                        provenance in F.csv-metadata.json\n"
    "\n"
    "Exit status:\n"
    "  0  a complete run: both logs appended\n"
    "  1  a complete run whose logs could not take its blocks, whose journal could not be\n"
    "     removed, or whose trace could not be written while the journal keeps every\n"
    "     trial: both logs are cut back to what they held, and the journal stays\n"
    "  2  refused before the trials: a bad command line, instance, log, rollback record,\n"
    "     journal, QUORLAN_THREADS or QUORLAN_TRACE, too little memory or too few open\n"
    "     files; or out of memory. The logs are as they were\n"
    "  3  a complete run whose standard output failed; the logs are appended\n"
    "  4  stopped by a signal before the logs' append began, or while the trace was\n"
    "     written with every trial in the journal; the logs are as they were.\n"
    "     The finished trials are kept in a journal beside the logs: the same command,\n"
    "     run again in the same folder, resumes from them\n"
    "  5  a complete run whose trace could not be written, and whose journal did not\n"
    "     keep every trial; the logs are appended\n";

// What the run does and the logs it appends to, for the design's counts.
void print_run_paragraph() {
  const run_parameters design = design_parameters();
  std::printf(
      "Runs %d trials of %d change periods of a MAX-MIN ant colony with a local search on\n"
      "a dynamic travelling salesman problem, and appends two averaged logs to the working\n"
      "directory: %s and\n%s (degree and rate with two\ndecimals). An option at another "
      "value than the design's goes into both names,\nbefore _D_: Performance_ants_25_D_0.10_S_10_"
      "Evap_0.02_eil51.tsp.txt.\n\n",
      design.max_trials, design.periods, log_name_layout("Performance").c_str(),
      log_name_layout("Diversity").c_str());
}

constexpr int text_width = 88;
constexpr int text_column = 39;  // where the meanings begin: "  " + 27 + " " + 8 + " "

// `text` from text_column on, after a line's first `column` characters
// (at most text_column), broken at blanks before text_width.
void print_wrapped(const std::string& text, int column) {
  // 88 - 39 leaves 49 characters a line for the text.
  const std::size_t room = static_cast<std::size_t>(text_width - text_column);
  std::size_t at = 0;
  while (at < text.size()) {
    // The first line needs just the gap after what the caller printed, 1 blank after 38
    // characters; later lines start at column 0 and take all 39.
    std::printf("%*s", text_column - column, "");
    std::size_t end = text.size();
    if (end - at > room) {
      // The search includes position at + room itself, so a blank right after the 49th character
      // still gives a full line.
      end = text.rfind(' ', at + room);
      // No blank within reach means a word longer than the room: it is printed whole, past the
      // width, up to the next blank. Without this step the line would be empty or run backwards.
      if (end == std::string::npos || end <= at) end = text.find(' ', at);
      if (end == std::string::npos) end = text.size();
    }
    std::printf("%s\n", text.substr(at, end - at).c_str());
    // Steps over the blank the line was broken at, so that the next line does not begin with it.
    at = end < text.size() ? end + 1 : end;
    column = 0;
  }
}

// Every parameter beyond the arguments: the options with the design's
// value and the values they take, then the constants no option sets.
void print_parameters() {
  const std::vector<parameter_entry>& table = parameter_table();
  // Entry i here is read together with entry i of the table, so run_identity must list the
  // parameters in the table's order.
  const std::vector<run_setting> design = run_identity(design_parameters());
  std::printf(
      "Options, before the arguments, as --name=value or --name value; each defaults to the\n"
      "design's value, the second column (the journal and a trace's companion record them all):\n");
  for (std::size_t i = 0; i < table.size(); i++) {
    if (!table[i].option()) continue;
    const std::string option = "--" + table[i].label() + "=" + table[i].value_form;
    // printf returns the characters written, 2 + 27 + 1 + 8 = 38 when both fields fit, which is
    // the column print_wrapped pads from.
    const int column = std::printf("  %-27s %-8s", option.c_str(), design[i].design.c_str());
    const bool number = table[i].number;
    print_wrapped(std::string(table[i].meaning) + (number ? " (" + table[i].range + ")" : ""), column);
  }
  std::printf("\nFixed parameters, at the design's value:\n");
  // What is left is neither set by an option nor one of the four arguments; its label goes without
  // dashes, as it cannot be typed.
  for (std::size_t i = 0; i < table.size(); i++)
    if (!table[i].option() && !design[i].argument()) {
      const int column = std::printf("  %-27s %-8s", design[i].label().c_str(), design[i].design.c_str());
      print_wrapped(table[i].meaning, column);
    }
  std::printf("\n");
}

}  // namespace

void print_help() {
  std::fputs(usage, stdout);
  print_run_paragraph();
  std::fputs(arguments_text, stdout);
  print_parameters();
  std::fputs(environment_text, stdout);
}

void print_version() {
  // The commit has no fallback here, unlike the version.
  std::printf("quorlan %s (commit %s)\n", QUORLAN_VERSION, QUORLAN_COMMIT);
}
