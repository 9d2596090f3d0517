"""A real irace race on quorlan through tuning/target-runner: three
parameters (two reals and the rate; the horizon a fixed one), two instance lines of an 11-city
instance, a horizon of 10 iterations, irace's seed fixed and the smallest
budget irace takes with these race settings. The session runs twice and
makes the same calls with the same costs and finds the same configurations;
irace uses the budget and records every cost as the runner printed it; no scratch folder is left; a runner that fails stops
the session with the runner's line.

    python3 test_irace_race.py QUORLAN SOURCE-DIR

Needs irace (Debian's r-cran-irace, from tools/install_dependencies):
without it the test is skipped, except under CI or where the package is
installed, where it fails.
"""

import os
import re
import subprocess
import sys
import tempfile
import unittest

QUORLAN = SOURCE = None
IRACE = "/usr/lib/R/site-library/irace/bin/irace"
BUDGET = 40

SCENARIO = f"""parameterFile = "./parameters.txt"
trainInstancesDir = ""
trainInstancesFile = "./instances.txt"
targetRunner = "./logged-runner"
execDir = "./runs"
logFile = "./irace.Rdata"
maxExperiments = {BUDGET}
firstTest = 2
mu = 2
nbIterations = 2
seed = 7
"""
PARAMETERS = """alpha "--alpha=" r (0.00, 5.00)
beta  "--beta="  r (0.00, 10.00)
rate  "--rate="  o (0.02, 0.10, 0.50)
periods "--periods=" c (10)
"""
# Each call and what it printed, in calls.log; the status is the runner's.
LOGGED_RUNNER = """#!/bin/sh
cost=$("$RUNNER" "$@") || exit $?
printf '%s => %s\\n' "$*" "$cost" >>"$CALLS"
printf '%s\\n' "$cost"
"""


def session(folder, instance_lines):
    """irace on a scenario of its own in folder: its result and the calls made."""
    os.makedirs(os.path.join(folder, "runs"))
    files = {"scenario.txt": SCENARIO, "parameters.txt": PARAMETERS,
             "instances.txt": "".join(line + "\n" for line in instance_lines),
             "logged-runner": LOGGED_RUNNER}
    for name, text in files.items():
        with open(os.path.join(folder, name), "w") as file:
            file.write(text)
    os.chmod(os.path.join(folder, "logged-runner"), 0o755)
    calls = os.path.join(folder, "calls.log")
    env = dict(os.environ, QUORLAN=QUORLAN, CALLS=calls,
               RUNNER=os.path.join(SOURCE, "tuning", "target-runner"))
    result = subprocess.run([IRACE, "--scenario", "scenario.txt"], cwd=folder, env=env,
                            capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=300)
    logged = []
    if os.path.exists(calls):
        with open(calls) as file:
            logged = file.read().splitlines()
    return result, logged


def recorded_costs(folder):
    """The costs irace recorded in its log, by (configuration id, irace's seed): a
    row of its table is an instance line with a seed."""
    script = ('load("runs/irace.Rdata"); e <- iraceResults$experiments; '
              'seeds <- iraceResults$state$.irace$instancesList$seed; '
              'for (i in seq_len(nrow(e))) for (j in seq_len(ncol(e))) if (!is.na(e[i, j])) '
              'cat(colnames(e)[j], seeds[i], sprintf("%.17g", e[i, j]), "\\n")')
    result = subprocess.run(["Rscript", "-e", script], cwd=folder, capture_output=True,
                            text=True, check=True)
    costs = {}
    for line in result.stdout.splitlines():
        configuration, seed, cost = line.split()
        costs[configuration, seed] = float(cost)
    return costs


def best_configurations(output):
    """irace's closing list of the best configurations as command lines."""
    block = output.split("# Best configurations as commandlines")[1]
    return [line.split(None, 1)[1] for line in block.splitlines()[1:]
            if re.match(r"^[0-9]+ ", line)]


class Race(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        instance = os.path.join(SOURCE, "tests", "references", "data", "eil51_first_11.tsp")
        # file, change degree, change period, environment seed (the horizon, 10 periods,
        # is a parameter of one value)
        self.lines = [f"{instance} 0.5 1 {seed}" for seed in (3, 4)]

    def tearDown(self):
        self.tmp.cleanup()

    def test_a_race_is_reproduced_by_its_seed(self):
        runs = []
        for name in ("first", "second"):
            folder = os.path.join(self.tmp.name, name)
            result, calls = session(folder, self.lines)
            self.assertEqual(result.returncode, 0, result.stdout[-3000:] + result.stderr)
            recorded = recorded_costs(folder)
            self.assertTrue(BUDGET - 5 <= len(recorded) <= BUDGET, len(recorded))
            self.assertEqual(len(calls), len(recorded))
            self.assertEqual(sorted(os.listdir(os.path.join(folder, "runs"))), ["irace.Rdata"],
                             "a scratch folder is left")
            for call in calls:
                words, cost = call.split(" => ")
                self.assertRegex(words, r"^[0-9]+ [0-9]+ [0-9]+ \S+ 0\.5 1 [34] --alpha=\S+ "
                                        r"--beta=\S+ --rate=0\.(02|10|50) --periods=10$")
                configuration, _, seed = words.split()[:3]
                # irace kept the cost printed, to the last bit.
                self.assertEqual(recorded[configuration, seed], float(cost), call)
            runs.append((calls, best_configurations(result.stdout)))
        self.assertEqual(runs[0], runs[1])
        self.assertGreater(len(runs[0][1]), 0)
        self.assertGreater(len({call.split(" => ")[1] for call in runs[0][0]}), 1,
                           "every configuration cost the same: the race compared nothing")

    def test_a_failing_runner_stops_the_session(self):
        folder = os.path.join(self.tmp.name, "failing")
        result, calls = session(folder, [self.lines[0], self.lines[1].replace(" 0.5 ", " 1.5 ")])
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("target-runner: the change degree must be at most 1 (got \"1.5\")",
                      result.stdout + result.stderr)


if __name__ == "__main__":
    QUORLAN, SOURCE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    installed = subprocess.run(["dpkg-query", "-W", "-f", "${Status}", "r-cran-irace"],
                               capture_output=True, text=True).stdout == "install ok installed"
    if not os.access(IRACE, os.X_OK):
        message = f"irace not found at {IRACE} (tools/install_dependencies installs r-cran-irace)"
        if os.environ.get("CI") or installed:
            sys.exit("FAIL: " + message)
        print("SKIP: " + message)
        sys.exit(77)
    unittest.main(argv=sys.argv[:1], verbosity=2)
