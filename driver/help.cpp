#include "driver/help.h"

#include <cstdio>

#include "build_commit.h"
#include "stats/log_names.h"
#include "stats/run_identity.h"

#ifndef QUORLAN_VERSION
#define QUORLAN_VERSION "unknown"
#endif

namespace {

const char usage[] =
    "usage: quorlan <instance file> <change degree> <change period> <evaporation rate>\n"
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
    "                    each change; below 0 the instance stays static\n"
    "  change period     a whole number from 1 to 21474836: iterations between changes\n"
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
      "directory: %s and\n%s (degree and rate with two\ndecimals).\n\n",
      design.max_trials, design.periods, log_name_layout("Performance").c_str(),
      log_name_layout("Diversity").c_str());
}

// Every parameter beyond the arguments, at the design's value.
void print_parameters() {
  std::printf(
      "Parameters, each at the design's value (the journal and a trace's companion record them\n"
      "all):\n");
  for (const run_setting& s : run_identity(design_parameters()))
    if (!s.argument()) std::printf("  %-18s%-9s %s\n", s.label().c_str(), s.design.c_str(), s.meaning);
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
  std::printf("quorlan %s (commit %s)\n", QUORLAN_VERSION, QUORLAN_COMMIT);
}
