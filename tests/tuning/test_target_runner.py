"""tuning/target-runner, the command irace calls for one experiment: its
cost against a trial run by hand (the three kinds of cost, at full
precision), irace's seeds, the refusals and failures (one line, nothing on
standard output, no scratch folder left), stop signals, and the shipped
scenario's files against quorlan's rules.

    python3 test_target_runner.py QUORLAN SOURCE-DIR

The references case needs CBC (tools/install_dependencies): without it that
case is skipped, except under CI, where it fails.
"""

import csv
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

QUORLAN = SOURCE = RUNNER = None
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
from scratch import ScratchCase  # noqa: E402

STATIC_OPTIMUM_EIL51 = 426
STREAM_STATES = 2147483646


def data(name):
    return os.path.join(SOURCE, "data", name)


def eleven():
    return os.path.join(SOURCE, "tests", "references", "data", "eil51_first_11.tsp")


def call_runner(folder, words, **extra):
    env = {k: v for k, v in os.environ.items()
           if k not in ("QUORLAN_TRACE", "QUORLAN_REFERENCES", "QUORLAN_THREADS")}
    env.update({"QUORLAN": QUORLAN, **extra})
    return subprocess.run([RUNNER, *words], cwd=folder, env=env, capture_output=True, text=True,
                          stdin=subprocess.DEVNULL, timeout=300)


def trial_by_hand(folder, instance, degree, period, rate, seed, options):
    """The trial's best-since-change values, from a run of quorlan made here."""
    os.makedirs(folder)
    shutil.copy(instance, folder)
    command = [QUORLAN, "--trials=1", f"--seed={seed}", *options, os.path.basename(instance),
               degree, period, rate]
    subprocess.run(command, cwd=folder, env=dict(os.environ, QUORLAN_TRACE="t.csv"), check=True,
                   capture_output=True)
    with open(os.path.join(folder, "t.csv")) as file:
        return [int(row["best_since_change"]) for row in csv.DictReader(file)]


def mean(values):
    total = 0.0
    for value in values:
        total += float(value)
    return total / len(values)


class Costs(ScratchCase):
    """The cost printed is the trial's, worked out here from a trial run by
    hand with the same options, to the last bit, as Python's repr gives it."""

    def runner_cost(self, words, **extra):
        result = call_runner(self.tmp, words, **extra)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "")
        self.assertEqual(os.listdir(self.tmp), [], "the scratch folder is left")
        self.assertRegex(result.stdout, r"\A[0-9][0-9.e+-]*\n\Z")
        return result.stdout.strip()

    def test_static_optimum_then_offline_performance(self):
        cases = [
            # instance, instance line, configuration, the cost from the trial's values
            (data("eil51.tsp"), ["0.5", "2", "3"], ["--alpha=2.5", "--q0=0.25", "--rate=0.10"],
             lambda values: (mean(values) / STATIC_OPTIMUM_EIL51 - 1.0) * 100.0),
            (eleven(), ["0.5", "1", "3"], ["--local-search=none", "--candidates=4", "--rate=0.50"],
             mean),
        ]
        for instance, line, configuration, cost in cases:
            with self.subTest(os.path.basename(instance)):
                text = self.runner_cost(["7", "2", "12345", instance, *line, "--periods=10",
                                         *configuration])
                rate = configuration[-1].split("=")[1]
                values = trial_by_hand(self.path("..", os.path.basename(self.tmp) + "-hand",
                                                 os.path.basename(instance)),
                                       instance, line[0], line[1], rate, 12345,
                                       [f"--environment-seed={line[2]}", "--periods=10",
                                        *configuration[:-1]])
                self.assertEqual(text, repr(cost(values)))
        shutil.rmtree(self.tmp + "-hand")

    def test_offline_error_against_references(self):
        if shutil.which("cbc") is None:
            if os.environ.get("CI"):
                self.fail("cbc not found (tools/install_dependencies installs it)")
            self.skipTest("cbc not found (tools/install_dependencies installs it)")
        references = self.path("..", os.path.basename(self.tmp) + "-references.csv")
        made = subprocess.run([sys.executable, os.path.join(SOURCE, "tools", "reference_optima"),
                               eleven(), "0.5", "--environment-seed", "2", "--periods", "5",
                               "-j", "2", "-o",
                               references, "--program",
                               os.path.join(os.path.dirname(QUORLAN), "quorlan_environments")],
                              capture_output=True, text=True)
        self.assertEqual(made.returncode, 0, made.stderr)
        with open(references) as file:
            optimum = {int(row["environment"]): int(row["length"])
                       for row in csv.DictReader(line for line in file if not line.startswith("#"))}
        line = [eleven(), "0.5", "2", "2"]
        text = self.runner_cost(["1", "1", "99", *line, "--periods=5", "--rate=0.02"],
                                QUORLAN_REFERENCES=references)
        values = trial_by_hand(self.path("..", os.path.basename(self.tmp) + "-hand", "r"),
                               eleven(), "0.5", "2", "0.02", 99,
                               ["--environment-seed=2", "--periods=5"])
        errors = [(b - optimum[k // 2]) / optimum[k // 2] * 100.0 for k, b in enumerate(values)]
        self.assertEqual(text, repr(mean(errors)))
        # The references of environment seed 2 are not those of a line of seed 3.
        result = call_runner(self.tmp, ["1", "1", "99", eleven(), "0.5", "2", "3", "--periods=5",
                                        "--rate=0.02"], QUORLAN_REFERENCES=references)
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn("environment seed", result.stderr)
        self.assertEqual((result.stdout, os.listdir(self.tmp)), ("", []))
        shutil.rmtree(self.tmp + "-hand")
        os.remove(references)

    def test_irace_seeds_as_colony_seeds(self):
        """irace's seed S is quorlan's --seed=S, but 2^31 - 1 (no state of the
        colony's generator), given as 1."""
        line = [data("eil51.tsp"), "0.5", "1", "1", "--periods=10", "--rate=0.02"]
        cost = {seed: self.runner_cost(["1", "1", str(seed), *line])
                for seed in (1, 2, STREAM_STATES, STREAM_STATES + 1)}
        self.assertEqual(cost[STREAM_STATES + 1], cost[1])
        self.assertNotEqual(cost[2], cost[1])
        values = trial_by_hand(self.path("..", os.path.basename(self.tmp) + "-hand", "s"),
                               data("eil51.tsp"), "0.5", "1", "0.02", STREAM_STATES,
                               ["--periods=10"])
        self.assertEqual(cost[STREAM_STATES],
                         repr((mean(values) / STATIC_OPTIMUM_EIL51 - 1.0) * 100.0))
        shutil.rmtree(self.tmp + "-hand")


class Refusals(ScratchCase):
    """A wrong call or configuration, or a quorlan that fails: one line on
    standard error, nothing on standard output, no scratch folder left."""

    def test_one_line_and_status(self):
        line = [eleven(), "0.5", "1", "1"]
        rate = "--rate=0.02"
        not_tsplib = self.path("..", os.path.basename(self.tmp) + "-not.tsp")
        with open(not_tsplib, "w") as file:
            file.write("NAME : x\nTYPE : TSP\nDIMENSION : 3\nEDGE_WEIGHT_TYPE : GEO\nEOF\n")
        cases = [
            (["1", "1", "5", eleven(), "0.5", "1"], {}, 2, "called as target-runner CONFIG-ID"),
            (["1", "1", "0", *line, rate], {}, 2, "irace's seed must be a whole number from 1 to "
                                                  "2147483647"),
            (["1", "1", "2147483648", *line, rate], {}, 2, "from 1 to 2147483647"),
            (["1", "1", "5", eleven(), "abc", "1", "1", rate], {}, 2,
             "the change degree must be a decimal number"),
            (["1", "1", "5", eleven(), "0.5", "0", "1", rate], {}, 2,
             "the change period must be at least 1"),
            (["1", "1", "5", eleven(), "0.5", "1", "0", rate], {}, 2,
             "--environment-seed must be a whole number from 1 to 2147483647"),
            (["1", "1", "5", *line, "alpha=1", rate], {}, 2, "a configuration is words "
                                                            "--name=value"),
            (["1", "1", "5", *line, "--trials=2", rate], {}, 2, "--trials is set by the runner"),
            (["1", "1", "5", *line, "--seed=3", rate], {}, 2, "--seed is set by the runner"),
            (["1", "1", "5", *line, "--ants=1", rate], {}, 2, "--ants must be a whole number "
                                                             "from 2"),
            (["1", "1", "5", *line, "--colour=red", rate], {}, 2, "unknown option --colour"),
            (["1", "1", "5", *line, "--alpha=1", "--alpha=2", rate], {}, 2,
             "--alpha is given twice"),
            (["1", "1", "5", *line, "--alpha=1"], {}, 2, "no --rate=X"),
            (["1", "1", "5", *line, "--rate=0.015"], {}, 2, "would be logged as 0.01"),
            (["1", "1", "5", eleven(), "0.5", "10", "1", "--periods=2147483646", rate], {}, 2,
             "more than the 2147483646 a trial may have"),
            (["1", "1", "5", self.path("none.tsp"), "0.5", "1", "1", rate], {}, 2,
             "cannot read the instance"),
            (["1", "1", "5", *line, rate], {"QUORLAN": self.path("none")}, 2,
             "is not an executable program"),
            (["1", "1", "5", not_tsplib, "0.5", "1", "1", rate], {}, 1,
             "quorlan failed (exit status 2): "),
        ]
        for words, extra, status, says in cases:
            with self.subTest(says):
                result = call_runner(self.tmp, words, **extra)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                self.assertTrue(result.stderr.startswith("target-runner: "), result.stderr)
                self.assertIn(says, result.stderr)
                self.assertEqual(result.stdout, "")
                self.assertEqual(os.listdir(self.tmp), [])
        os.remove(not_tsplib)


def processes_with(word):
    """The processes whose command line holds the word."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as file:
                if word.encode() in file.read().split(b"\0"):
                    found.append(int(pid))
        except OSError:
            pass
    return found


class Stopped(ScratchCase):
    def test_a_stop_signal_stops_quorlan_and_removes_the_scratch_folder(self):
        for number, name in ((signal.SIGTERM, "SIGTERM"), (signal.SIGINT, "SIGINT"),
                             (signal.SIGHUP, "SIGHUP")):
            with self.subTest(name):
                mark = f"--environment-seed={424240 + number}"
                env = dict(os.environ, QUORLAN=QUORLAN)
                runner = subprocess.Popen([RUNNER, "1", "1", "5", data("eil51.tsp"), "0.5", "100",
                                           mark.split("=")[1], "--periods=1000", "--rate=0.02"],
                                          cwd=self.tmp, env=env, stdout=subprocess.PIPE,
                                          stderr=subprocess.PIPE, text=True)
                deadline = time.monotonic() + 60
                while not processes_with(mark) or not any(
                        os.path.exists(os.path.join(self.tmp, d, "console.log"))
                        for d in os.listdir(self.tmp)):
                    self.assertLess(time.monotonic(), deadline, "quorlan never started")
                    time.sleep(0.02)
                time.sleep(0.2)
                runner.send_signal(number)
                stdout, stderr = runner.communicate(timeout=60)
                self.assertEqual(runner.returncode, 4, stderr)
                self.assertEqual(stderr, f"target-runner: stopped by {name}; nothing was written\n")
                self.assertEqual(stdout, "")
                self.assertEqual(os.listdir(self.tmp), [])
                self.assertEqual(processes_with(mark), [], "quorlan still runs")

    def test_a_quorlan_slow_to_stop_is_waited_for(self):
        # A stand-in that takes a second to end once told: the runner must
        # not end (and remove the folder) before it has.
        ended = os.path.join(self.tmp, "ended")
        slow = os.path.join(self.tmp, "slow-quorlan")
        with open(slow, "w") as file:
            file.write(f"#!/bin/sh\ntrap 'sleep 1; echo > {ended}; exit 4' TERM\n"
                       "while :; do sleep 0.05; done\n")
        os.chmod(slow, 0o755)
        scratch = tempfile.mkdtemp(dir=self.tmp)
        runner = subprocess.Popen([RUNNER, "1", "1", "5", data("eil51.tsp"), "0.5", "100", "7",
                                   "--rate=0.02"], cwd=scratch, env=dict(os.environ, QUORLAN=slow),
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        deadline = time.monotonic() + 60
        while not any(os.path.exists(os.path.join(scratch, d, "console.log")) for d in os.listdir(scratch)):
            self.assertLess(time.monotonic(), deadline, "the stand-in never started")
            time.sleep(0.02)
        time.sleep(0.2)
        runner.send_signal(signal.SIGTERM)
        _, stderr = runner.communicate(timeout=60)
        self.assertEqual(runner.returncode, 4, stderr)
        self.assertTrue(os.path.exists(ended), "the runner ended before quorlan did")
        self.assertEqual(os.listdir(scratch), [])


def irace_words(line):
    """A line of an irace file without its comment, as words (shlex keeps quoted labels)."""
    return shlex.split(line.split("#", 1)[0]) if not line.lstrip().startswith("#") else []


class ShippedScenario(unittest.TestCase):
    """tuning/: every instance line and every value of every parameter
    passes quorlan's checks, the training and test lines use disjoint
    environment seeds, and the number of ants is not tuned."""

    def setUp(self):
        self.folder = os.path.join(SOURCE, "tuning")
        sys.path.insert(0, os.path.join(SOURCE, "tools"))
        from quorlan_tools import options, settings, tuning_run
        self.options, self.settings, self.tuning_run = options, settings, tuning_run
        self.scenario = {}
        with open(os.path.join(self.folder, "scenario.txt")) as file:
            for line in file:
                words = irace_words(line)
                if words:
                    self.assertEqual(words[1], "=", line)
                    self.scenario[words[0]] = words[2]

    def lines(self, key):
        with open(os.path.join(self.folder, self.scenario[key])) as file:
            return [words for words in map(irace_words, file) if words]

    def test_instance_lines(self):
        exec_dir = os.path.normpath(os.path.join(self.folder, self.scenario["execDir"]))
        seeds = {}
        for key in ("trainInstancesFile", "testInstancesFile"):
            seeds[key] = set()
            for words in self.lines(key):
                with self.subTest(" ".join(words)):
                    self.assertTrue(os.path.isfile(os.path.normpath(os.path.join(exec_dir, words[0]))))
                    experiment = self.tuning_run.Experiment("1", words, ["--rate=0.02"])
                    seeds[key].add(experiment.environment_seed)
        self.assertEqual(seeds["trainInstancesFile"] & seeds["testInstancesFile"], set())
        self.assertEqual((self.scenario["trainInstancesDir"], self.scenario["testInstancesDir"]),
                         ("", ""))

    def test_parameters(self):
        cities = []
        for key in ("trainInstancesFile", "testInstancesFile"):
            for words in self.lines(key):
                with open(os.path.join(SOURCE, "data", os.path.basename(words[0]))) as file:
                    cities.append(int(re.search(r"DIMENSION\s*:\s*(\d+)", file.read()).group(1)))
        labels = set()
        for name, label, kind, *domain in self.lines("parameterFile"):
            with self.subTest(name):
                domain = [word.strip("() ") for word in " ".join(domain).split(",")]
                option = label.removeprefix("--").removesuffix("=")
                labels.add(option)
                if option == "rate":
                    self.assertEqual(kind, "o", "the rate's two decimals are kept as words")
                    for value in domain:
                        self.settings.evaporation_rate(value)
                        self.assertEqual("%.2f" % float(value), value)
                    continue
                for value in domain:
                    self.options.BY_NAME[option].read(value)
                if option == "candidates":
                    self.assertEqual(kind, "i")
                    self.assertGreaterEqual(int(domain[0]), 2)
                    self.assertLess(int(domain[1]), min(cities))
        self.assertIn("rate", labels)
        self.assertEqual(labels & {"ants", *self.tuning_run.SET_BY_THE_RUNNER}, set())

    def test_a_fixed_seed_and_a_budget_in_experiments(self):
        self.assertRegex(self.scenario.get("seed", ""), r"^[0-9]+$")
        self.assertRegex(self.scenario.get("maxExperiments", ""), r"^[0-9]+$")
        self.assertNotIn("maxTime", self.scenario)
        self.assertTrue(os.access(os.path.join(self.folder, self.scenario["targetRunner"]),
                                  os.X_OK))


if __name__ == "__main__":
    QUORLAN, SOURCE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    RUNNER = os.path.join(SOURCE, "tuning", "target-runner")
    unittest.main(argv=sys.argv[:1], verbosity=2)
