"""The per-trial trace: asked for with QUORLAN_TRACE, it leaves the console and
the logs as they are, the logs' numbers can be recomputed from it to the last
byte, any CSV reader takes it with its defaults, its provenance stands in its
companion, and the pair appears whole or not at all.

    python3 test_trace.py QUORLAN SOURCE-DIR
"""

import hashlib
import json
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
COMPANION = "trace.csv-metadata.json"
# A companion as quorlan begins every one, which a run may replace.
EARLIER_COMPANION = (b'{\n  "@context": "http://www.w3.org/ns/csvw",\n  "generator": "quorlan",\n'
                     b'  "an earlier one": true\n}\n')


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

    def trace(self):
        return traces.read_trace(os.path.join(self.traced_folder, "trace.csv"))

    def test_opt_in_console_and_logs_unchanged(self):
        self.assertEqual(sorted(os.listdir(self.plain_folder)),
                         sorted([PERFORMANCE, DIVERSITY, "eil51.tsp"]))
        self.assertEqual(sorted(os.listdir(self.traced_folder)),
                         sorted([PERFORMANCE, DIVERSITY, "eil51.tsp", "trace.csv", COMPANION]))
        self.assertEqual(self.traced.stdout, self.plain.stdout)
        self.assertEqual(self.traced.stderr, b"")
        for log in (PERFORMANCE, DIVERSITY):
            self.assertEqual(read(os.path.join(self.traced_folder, log)),
                             read(os.path.join(self.plain_folder, log)), log)

    def test_logs_recomputed_from_the_trace_byte_for_byte(self):
        # read_trace also checks every row against the header and the run's rules.
        trace = traces.read_trace(os.path.join(self.traced_folder, "trace.csv"))
        self.assertEqual((trace.trials, trace.iterations), (30, 200))
        self.assertEqual(log_text(trace.best_since_change, "Mean %f\t \tStd Dev %f\t "),
                         read(os.path.join(self.plain_folder, PERFORMANCE)))
        self.assertEqual(log_text(trace.diversity, "Mean %f\t \tStd Dev %f "),
                         read(os.path.join(self.plain_folder, DIVERSITY)))

    def test_provenance(self):
        trace = traces.read_trace(os.path.join(self.traced_folder, "trace.csv"))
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

    def schema_names(self):
        """The columns as the companion's schema defines them."""
        companion = json.loads(read(os.path.join(self.traced_folder, COMPANION)))
        return [column["name"] for column in companion["tableSchema"]["columns"]]

    def test_a_plain_csv_with_its_provenance_in_the_companion(self):
        csv = read(os.path.join(self.traced_folder, "trace.csv"))
        # The column row is the schema's: the companion defines the columns.
        self.assertTrue(csv.startswith(",".join(self.schema_names()).encode() + b"\n"))
        self.assertEqual(self.trace().columns, tuple(self.schema_names()))
        self.assertNotIn(b"#", csv)
        companion = json.loads(read(os.path.join(self.traced_folder, COMPANION)))
        self.assertEqual(companion["generator"], "quorlan")
        self.assertEqual(companion["url"], "trace.csv")
        self.assertEqual((companion["csv_bytes"], companion["csv_sha256"]),
                         (len(csv), hashlib.sha256(csv).hexdigest()))
        self.assertEqual(companion["provenance"]["arguments"], ARGS)
        for name in traces.COLUMNS_READ:
            self.assertIn(name, self.schema_names())

    def test_seed_and_spending_per_trial(self):
        # Each row names its trial's seed; the companion gives each trial's
        # CPU time, tours built and local-search steps (none without the search).
        with tempfile.TemporaryDirectory() as tmp:
            folder = fresh_folder(tmp, "none")
            options = ["--local-search=none", "--trials=2", "--seed=3", "--periods=4"]
            self.assertEqual(run(folder, options + ARGS, trace="trace.csv").returncode, 0)
            runs = [(self.traced_folder, 30, 200, 50), (folder, 2, 8, 50)]
            seeds = [list(range(1, 31)), [5, 6]]
            for (where, trials, iterations, ants), wanted in zip(runs, seeds):
                rows = read(os.path.join(where, "trace.csv")).decode().split("\n")[1:-1]
                per_row = {(int(r.split(",")[0]), int(r.split(",")[-1])) for r in rows}
                self.assertEqual(sorted(per_row), list(zip(range(1, trials + 1), wanted)))
                spent = json.loads(read(os.path.join(where, COMPANION)))["per_trial"]
                self.assertEqual([t["trial"] for t in spent], list(range(1, trials + 1)))
                for t in spent:
                    self.assertEqual(t["tours_built"], ants * iterations)
                    self.assertGreater(t["cpu_seconds"], 0)
                    if where == folder:
                        self.assertEqual(t["local_search_steps"], 0)
                    else:
                        # a pass over the 51 cities at least
                        self.assertGreaterEqual(t["local_search_steps"], 51)

    def test_the_earlier_form_reads_the_same(self):
        # The same run as the earlier form wrote it: provenance as comment lines.
        trace = traces.read_trace(os.path.join(self.traced_folder, "trace.csv"))
        with tempfile.TemporaryDirectory() as tmp:
            earlier = os.path.join(tmp, "earlier.csv")
            with open(earlier, "wb") as file:
                file.write(b"# quorlan trace\n")
                for key, value in trace.provenance.items():
                    file.write(f"# {key}: {value}\n".encode())
                file.write(read(os.path.join(self.traced_folder, "trace.csv")))
            self.assertTrue(traces.is_trace(earlier))
            again = traces.read_trace(earlier)
        self.assertEqual(again.provenance, trace.provenance)
        self.assertEqual(again.best_since_change, trace.best_since_change)
        self.assertEqual(again.diversity, trace.diversity)

    def test_recognised_by_its_companion_and_refused_where_they_disagree(self):
        csv = read(os.path.join(self.traced_folder, "trace.csv"))
        companion = read(os.path.join(self.traced_folder, COMPANION))
        other = companion.replace(b'"generator": "quorlan"', b'"generator": "other"')
        no_schema = companion[:companion.index(b'  "tableSchema"')].rstrip(b",\n") + b"\n}\n"
        # CSV bytes, companion bytes (None: none), what the tools make of it:
        # a trace, refused (meant as one, and not one), or not a trace at all
        cases = [("pair", csv, companion, "trace", ""),
                 ("no companion", csv, None, "refused", "its companion"),
                 ("another program's companion", csv, other, "refused", "not the companion"),
                 ("a companion without its schema", csv, no_schema, "refused", "no tableSchema"),
                 ("another CSV", b"a,b\n1,2\n", companion, "refused", "is not the columns"),
                 ("column row with blanks", csv.replace(b",", b", ", 1), companion, "refused",
                  "is not the columns"),
                 ("earlier form", b"# quorlan trace\n# instance: x\n", None, "refused",
                  "the header has no"),
                 ("a CSV of its own", b"a,b\n1,2\n", None, "not a trace", "")]
        with tempfile.TemporaryDirectory() as tmp:
            for name, data, metadata, expected, says in cases:
                with self.subTest(name):
                    path = os.path.join(tmp, name.replace(" ", "_") + ".csv")
                    with open(path, "wb") as file:
                        file.write(data)
                    if metadata is not None:
                        with open(path + "-metadata.json", "wb") as file:
                            file.write(metadata)
                    if expected == "not a trace":
                        self.assertFalse(traces.looks_like_trace(path))
                        continue
                    self.assertTrue(traces.looks_like_trace(path))
                    if expected == "trace":
                        found = traces.read_trace(path)
                        self.assertEqual(sum(map(len, found.best_since_change)), 6000)
                        continue
                    with self.assertRaisesRegex(traces.TraceError, says):
                        traces.read_trace(path)

    def test_a_companion_of_another_run_is_told(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "trace.csv")
            csv = read(os.path.join(self.traced_folder, "trace.csv"))
            with open(path, "wb") as file:
                file.write(csv.replace(b"\n1,1,0,", b"\n1,1,1,", 1))
            shutil.copy(os.path.join(self.traced_folder, COMPANION), tmp)
            with self.assertRaisesRegex(traces.TraceError,
                                        "csv_sha256 .* not of the same run"):
                traces.read_trace(path)

    def test_pandas_and_r_read_it_with_their_defaults(self):
        path = os.path.join(self.traced_folder, "trace.csv")
        digits = [line.split(",")[6] for line in read(path).decode().splitlines()[1:]]
        try:
            import pandas
        except ImportError:
            pandas = None
        if pandas is not None:
            frame = pandas.read_csv(path)
            self.assertEqual(frame.shape, (6000, 8))
            self.assertEqual(list(frame.columns), self.schema_names())
            self.assertEqual([str(t) for t in frame.dtypes], ["int64"] * 6 + ["float64", "int64"])
            self.assertEqual(list(frame["best_since_change"]),
                             [t for trial in self.trace().best_since_change for t in trial])
            # pandas' default parser may miss a 17-digit number by a unit or
            # two in the last place; its round-trip parser gives every double back.
            exact = [float(d) for d in digits]
            for value, wanted in zip(frame["diversity"], exact):
                self.assertLessEqual(abs(value - wanted), 4 * math.ulp(wanted))
            exact_frame = pandas.read_csv(path, float_precision="round_trip")
            self.assertEqual(list(exact_frame["diversity"]), exact)
        if shutil.which("Rscript"):
            script = ('t <- read.csv(commandArgs(TRUE)[1]); cat(dim(t), names(t), '
                      'sprintf("%.17g", t$diversity[1:3]), sep="\\n")')
            result = subprocess.run(["Rscript", "-e", script, path], capture_output=True,
                                    timeout=60)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(result.stdout.decode().split("\n")[:11],
                             ["6000", "8", *self.schema_names(),
                              *["%.17g" % float(d) for d in digits[:3]]][:11])
        if pandas is None and not shutil.which("Rscript"):
            self.skipTest("neither pandas nor R is installed")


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
        ("companion.csv", "QUORLAN_TRACE: the trace's companion companion.csv-metadata.json "
                          "is a folder, not a file"),
    ]

    def test_refused_with_one_line_before_any_file_is_made(self):
        with tempfile.TemporaryDirectory() as tmp:
            folder = fresh_folder(tmp, "run")
            os.mkdir(os.path.join(folder, "folder.csv"))
            os.mkdir(os.path.join(folder, "companion.csv-metadata.json"))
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
            earlier_companion = EARLIER_COMPANION
            with open(os.path.join(folder, "trace.csv"), "wb") as file:
                file.write(earlier)
            with open(os.path.join(folder, COMPANION), "wb") as file:
                file.write(earlier_companion)
            process = self.start(folder, "trace.csv")
            self.wait_for_trials(process)
            time.sleep(0.5)
            process.send_signal(signal.SIGTERM)
            process.communicate(timeout=60)
            self.assertEqual(process.returncode, 4)  # stopped, the logs untouched
            self.assertEqual(read(os.path.join(folder, "trace.csv")), earlier)
            self.assertEqual(read(os.path.join(folder, COMPANION)), earlier_companion)
            self.assertEqual(sorted(n for n in os.listdir(folder) if "trace" in n),
                             ["trace.csv", COMPANION])

    def test_a_failed_write_at_the_end_leaves_no_file(self):
        with tempfile.TemporaryDirectory() as tmp:
            folder = fresh_folder(tmp, "run")
            earlier_companion = EARLIER_COMPANION
            with open(os.path.join(folder, COMPANION), "wb") as file:
                file.write(earlier_companion)
            process = self.start(folder, "trace.csv")
            self.wait_for_trials(process)
            # A folder that takes the trace's name during the run: the CSV's
            # rename fails after the companion's, which is then put back.
            os.makedirs(os.path.join(folder, "trace.csv", "inside"))
            _, stderr = process.communicate(timeout=300)
            # The journal keeps every trial: the logs' blocks are taken out
            # again, so that the same command ends the run, trace and all.
            self.assertEqual(process.returncode, 1)
            self.assertEqual(stderr.decode(), "quorlan: cannot write the trace trace.csv: Is a directory; "
                                              "trace.csv and its companion are left as they were, and the "
                                              "journal keeps all 30 trials: the same command, once the trace "
                                              "can be written, ends the run without running them again; the "
                                              "logs are as they were before this run\n")
            self.assertFalse([n for n in os.listdir(folder) if n.endswith(".txt")])
            self.assertTrue([n for n in os.listdir(folder) if n.endswith(".journal")])
            self.assertEqual(sorted(n for n in os.listdir(folder) if "trace" in n),
                             ["trace.csv", COMPANION])
            self.assertEqual(read(os.path.join(folder, COMPANION)), earlier_companion)
            self.assertEqual(os.listdir(os.path.join(folder, "trace.csv")), ["inside"])


if __name__ == "__main__":
    QUORLAN = os.path.abspath(sys.argv.pop(1))
    SOURCE = os.path.abspath(sys.argv.pop(1))
    sys.path.insert(0, os.path.join(SOURCE, "tools"))
    from quorlan_tools import traces  # noqa: E402
    unittest.main(verbosity=2)
