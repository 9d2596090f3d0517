#include "driver/help.h"

#include <cstdio>

#include "build_commit.h"

#ifndef QUORLAN_VERSION
#define QUORLAN_VERSION "unknown"
#endif

namespace {

const char help_text[] =
    "usage: quorlan <instance file> <change degree> <change period> <evaporation rate>\n"
    "       quorlan --help | -h | --version\n"
    "\n"
    "Runs 30 trials of 100 change periods of a MAX-MIN ant colony with a local search on\n"
    "a dynamic travelling salesman problem, and appends two averaged logs to the working\n"
    "directory: Performance_D_<degree>_S_<period>_Evap_<rate>_<instance>.txt and\n"
    "Diversity_D_<degree>_S_<period>_Evap_<rate>_<instance>.txt (degree and rate with two\n"
    "decimals).\n"
    "\n"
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
    "\n"
    "Environment:\n"
    "  QUORLAN_THREADS=N     run the trials on N threads (a whole number, at least 1; the\n"
    "                        results are the same); unset: the processors the run may use\n"
    "  QUORLAN_TRACE=F.csv   also write every trial's every iteration to F.csv, with its\n"
    "                        provenance in F.csv-metadata.json\n"
    "\n"
    "Exit status:\n"
    "  0  a complete run: both logs appended\n"
    "  1  a complete run whose logs could not take its blocks (both are cut back to what\n"
    "     they held)\n"
    "  2  refused before the trials: a bad command line, instance, log, rollback record,\n"
    "     QUORLAN_THREADS or QUORLAN_TRACE, too little memory or too few open files; or\n"
    "     out of memory. The logs are as they were\n"
    "  3  a complete run whose standard output failed; the logs are appended\n"
    "  4  stopped by a signal before the logs' append began; the logs are as they were.\n"
    "     The finished trials are kept in a journal beside the logs: the same command,\n"
    "     run again in the same folder, resumes from them\n"
    "  5  a complete run whose trace could not be written; the logs are appended\n";

}  // namespace

void print_help() { std::fputs(help_text, stdout); }

void print_version() {
  std::printf("quorlan %s (commit %s)\n", QUORLAN_VERSION, QUORLAN_COMMIT);
}
