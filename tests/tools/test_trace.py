"""The per-trial trace: asked for with QUORLAN_TRACE, it leaves the console and
the logs as they are, the logs' numbers can be recomputed from it to the last
byte, and it appears whole or not at all.

    python3 test_trace.py QUORLAN SOURCE-DIR
"""

import hashlib
import math
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

QUORLAN = None
SOURCE = None
ARGS = ["eil51.tsp", "0.5", "2", "0.02"]
PERFORMANCE = "Performance_D_0.50_S_2_Evap_0.02_eil51.tsp.txt"
DIVERSITY = "Diversity_D_0.50_S_2_Evap_0.02_eil51.tsp.txt"


def environment(trace=None, **extra):
    env = {k: v for k, v in os.environ.items() if k not in ("QUORLAN_TRACE", "QUORLAN_THREADS")}
    if trace is not None:
        env["QUORLAN_TRACE"] = trace
    env.update(extra)
    return env


def run(folder, args=ARGS, trace=None, **extra):
    return subprocess.run([QUORLAN, *args], cwd=folder, env=environment(trace, **extra),
                          capture_output=True, stdin=subprocess.DEVNULL, timeout=300)


def fresh_folder(tmp, name):
    folder = os.path.join(tmp, name)
    os.mkdir(folder)
    shutil.copy(os.path.join(SOURCE, "data", "eil51.tsp"), folder)
    return folder


def read(path):
    with open(path, "rb") as file:
        return file.read()


def log_text(trial_rows, closing):
    """A log as the program writes it, from its table [trial][iteration]."""
    trials, iterations = len(trial_rows), len(trial_rows[0])
    text = []
    for k in range(iterations):
        total = 0.0
        for t in range(trials):
            total += float(trial_rows[t][k])
        text.append("%.2f\n" % (total / trials))
    text.append("\nStatistical results\n")
    averages = []
    for row in trial_rows:
        total = 0.0
        for value in row:
            total += float(value)
        averages.append(total / iterations)
        text.append("%.2f\n" % averages[-1])
    mean = 0.0
    for value in averages:
        mean += value
    mean /= trials
    squares = 0.0
    for value in averages:
        squares += (value - mean) * (value - mean)
    text.append(closing % (mean, math.sqrt(squares / (trials - 1))))
    return "".join(text).encode()


class Trace(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp()
        cls.plain_folder = fresh_folder(cls.tmp, "plain")
        cls.plain = run(cls.plain_folder)
        cls.traced_folder = fresh_folder(cls.tmp, "traced")
        cls.traced = run(cls.traced_folder, trace="trace.csv")
        assert cls.plain.returncode == 0 and cls.traced.returncode == 0

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp)

    def test_opt_in_console_and_logs_unchanged(self):
        self.assertEqual(sorted(os.listdir(self.plain_folder)),
                         sorted([PERFORMANCE, DIVERSITY, "eil51.tsp"]))
        self.assertEqual(sorted(os.listdir(self.traced_folder)),
                         sorted([PERFORMANCE, DIVERSITY, "eil51.tsp", "trace.csv"]))
        self.assertEqual(self.traced.stdout, self.plain.stdout)
        self.assertEqual(self.traced.stderr, b"")
        for log in (PERFORMANCE, DIVERSITY):
            self.assertEqual(read(os.path.join(self.traced_folder, log)),
                             read(os.path.join(self.plain_folder, log)), log)

    def test_logs_recomputed_from_the_trace_byte_for_byte(self):
        # read_trace also checks every row against the header and the run's rules.
        trace = quorlan_trace.read_trace(os.path.join(self.traced_folder, "trace.csv"))
        self.assertEqual((trace.trials, trace.iterations), (30, 200))
        self.assertEqual(log_text(trace.best_since_change, "Mean %f\t \tStd Dev %f\t "),
                         read(os.path.join(self.plain_folder, PERFORMANCE)))
        self.assertEqual(log_text(trace.diversity, "Mean %f\t \tStd Dev %f "),
                         read(os.path.join(self.plain_folder, DIVERSITY)))

    def test_provenance(self):
        trace = quorlan_trace.read_trace(os.path.join(self.traced_folder, "trace.csv"))
        instance = read(os.path.join(self.traced_folder, "eil51.tsp"))
        expected = {"instance": "eil51.tsp", "instance_bytes": str(len(instance)),
                    "instance_sha256": hashlib.sha256(instance).hexdigest(),
                    "arguments": " ".join(ARGS), "change_degree": "0.5",
                    "change_period": "2", "evaporation_rate": "0.02", "trials": "30",
                    "iterations": "200", "rows": "6000",
                    # unset QUORLAN_THREADS: the processors the run may use, at most 30
                    "threads": str(min(len(os.sched_getaffinity(0)), 30))}
        self.assertEqual({k: trace.provenance[k] for k in expected}, expected)
        self.assertRegex(trace.provenance["started"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
        self.assertRegex(trace.provenance["version"], r"^\d+\.\d+\.\d+$")
        self.assertRegex(trace.provenance["commit"], r"^([0-9a-f]{12}(-dirty)?|unknown)$")


class BadValues(unittest.TestCase):
    # value of QUORLAN_TRACE, what the one line on standard error says
    CASES = [
        ("", "QUORLAN_TRACE is set but empty"),
        ("trace.txt", 'QUORLAN_TRACE must name a .csv file (got "trace.txt")'),
        (".csv", "QUORLAN_TRACE must name a .csv file"),
        ("sub/", "QUORLAN_TRACE must name a .csv file"),
        ("eil51.tsp", "QUORLAN_TRACE must name a .csv file"),
        ("folder.csv", "QUORLAN_TRACE names a folder, not a file: folder.csv"),
        ("missing/trace.csv", "QUORLAN_TRACE: no folder missing to write missing/trace.csv in"),
        ("eil51.tsp/trace.csv", "QUORLAN_TRACE: no folder eil51.tsp to write"),
        ("new\nline.csv", 'QUORLAN_TRACE holds a control character ("new\\x0aline.csv")'),
    ]

    def test_refused_with_one_line_before_any_file_is_made(self):
        with tempfile.TemporaryDirectory() as tmp:
            folder = fresh_folder(tmp, "run")
            os.mkdir(os.path.join(folder, "folder.csv"))
            before = sorted(os.listdir(folder))
            for value, expected in self.CASES:
                with self.subTest(value=value):
                    result = run(folder, trace=value)
                    self.assertEqual(result.returncode, 2)
                    self.assertEqual(result.stdout, b"")
                    stderr = result.stderr.decode()
                    self.assertEqual(stderr.count("\n"), 1, stderr)
                    self.assertTrue(stderr.startswith("quorlan: "), stderr)
                    self.assertIn(expected, stderr)
                    self.assertEqual(sorted(os.listdir(folder)), before)


class AllOrNothing(unittest.TestCase):
    LONG_RUN = ["eil51.tsp", "0.1", "3", "0.02"]    # about three seconds

    def start(self, folder, trace):
        return subprocess.Popen([QUORLAN, *self.LONG_RUN], cwd=folder,
                                env=environment(trace), stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def wait_for_trials(self, process):
        # The first trial header means the start-up checks are behind it.
        self.assertTrue(process.stdout.readline().startswith(b"-------------Run: 1"))

    def test_an_interrupted_run_leaves_an_earlier_trace_whole(self):
        with tempfile.TemporaryDirectory() as tmp:
            folder = fresh_folder(tmp, "run")
            earlier = b"# quorlan trace\n# an earlier one\n"
            with open(os.path.join(folder, "trace.csv"), "wb") as file:
                file.write(earlier)
            process = self.start(folder, "trace.csv")
            self.wait_for_trials(process)
            time.sleep(0.5)
            process.send_signal(signal.SIGTERM)
            process.communicate(timeout=60)
            self.assertEqual(process.returncode, -signal.SIGTERM)
            self.assertEqual(read(os.path.join(folder, "trace.csv")), earlier)
            self.assertEqual([n for n in os.listdir(folder) if "trace" in n], ["trace.csv"])

    def test_a_failed_write_at_the_end_leaves_no_file(self):
        with tempfile.TemporaryDirectory() as tmp:
            folder = fresh_folder(tmp, "run")
            process = self.start(folder, "trace.csv")
            self.wait_for_trials(process)
            # A folder that takes the trace's name during the run: the rename fails.
            os.makedirs(os.path.join(folder, "trace.csv", "inside"))
            _, stderr = process.communicate(timeout=300)
            self.assertEqual(process.returncode, 5)
            self.assertEqual(stderr.decode(), "quorlan: cannot write the trace trace.csv: "
                                              "Is a directory; the logs are appended, "
                                              "trace.csv is left as it was\n")
            self.assertEqual([n for n in os.listdir(folder) if "trace" in n], ["trace.csv"])
            self.assertEqual(os.listdir(os.path.join(folder, "trace.csv")), ["inside"])


if __name__ == "__main__":
    QUORLAN = os.path.abspath(sys.argv.pop(1))
    SOURCE = os.path.abspath(sys.argv.pop(1))
    sys.path.insert(0, os.path.join(SOURCE, "tools"))
    import quorlan_trace  # noqa: E402
    unittest.main(verbosity=2)
