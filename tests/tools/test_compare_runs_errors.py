"""compare_runs --references: the offline and best-before-change error
columns on a made-up study worked out by hand (error_fixture.py), the mean
alone for a row from a log, the mark of a reference not proven optimal in
Markdown, LaTeX and the long CSV, and the refusal of references that are not
the run's.

    python3 test_compare_runs_errors.py PATH/TO/tools/compare_runs
"""

import csv
import io
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import error_fixture  # noqa: E402
from quorlan_tools.error_measures import FROM_LOGS_NOTE, NOT_PROVEN_NOTE  # noqa: E402

TOOL = None
ERROR_COLUMNS = ("offline-error,offline-error-p-holm,offline-error-a12,offline-error-mark,"
                 "bbc-error,bbc-error-p,bbc-error-mark")

# Setting rho=0.02: trials t = 0..4, offline errors 3, 4.5, 6, 7.5, 9 (mean 6,
# sd 1.5 * sqrt(2.5) = 2.37), before the changes 2..6 (mean 4, sd 1.58).
# Setting rho=0.20: t = 5..9, offline 10.5..16.5 (13.5), before the changes
# 7..11 (9). All five above all five: p = 2/252 = 0.00794, one comparison per
# measure so Holm leaves it, A12 0, worse.
BY_HAND = [
    "| tiny | 0.10 | 2 | rho=0.02 | 6.00 ± 2.37 | — | — | ref | 4.00 ± 1.58 | — | ref |",
    "| tiny | 0.10 | 2 | rho=0.20 | 13.50 ± 2.37 | 0.00794 | 0.00 | − | 9.00 ± 1.58 | 0.00794 "
    "| − |",
]
# A log of the trials t = 0..29: the mean errors 1.5 * 14.5 + 3 and 14.5 + 2;
# a trace of the same trials has them too, with sd 1.5 * 8.80 and 8.80 (the
# sd of 0..29, sqrt(77.5)).
FROM_LOG = "| tiny | 0.10 | 2 | rho=0.20 † | 24.75 | — | — | — | 16.50 | — | — |"
THIRTY_BY_HAND = "| tiny | 0.10 | 2 | rho=0.02 | 24.75 ± 13.21 | — | — | ref | 16.50 ± 8.80 | — | ref |"


def run_tool(*args):
    return subprocess.run([TOOL, *args], capture_output=True, text=True,
                          stdin=subprocess.DEVNULL, timeout=120)


def table_rows(stdout):
    return [line for line in stdout.splitlines() if line.startswith("| tiny")]


class Errors(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        error_fixture.write_instance(self.tmp)
        self.first = error_fixture.write_trace(self.path("a.csv"), range(0, 5), rho="0.02")
        self.second = error_fixture.write_trace(self.path("b.csv"), range(5, 10), rho="0.2")

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def path(self, name):
        return os.path.join(self.tmp, name)

    def references(self, name="references.csv", **options):
        return error_fixture.write_references(self.path(name), **options)

    def ok(self, *args):
        result = run_tool(*args)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        return result.stdout

    def test_columns_by_hand(self):
        stdout = self.ok("--references", self.references(), "--columns", ERROR_COLUMNS,
                         self.first, self.second)
        self.assertEqual(table_rows(stdout), BY_HAND)
        self.assertIn("Holm-corrected over its 1 comparison", stdout)
        self.assertNotIn("‡", stdout)
        # The default columns with references hold the error beside the offline performance.
        header = self.ok("--references", self.tmp, self.first, self.second).splitlines()[0]
        self.assertIn("| mean ± sd |", header)
        self.assertIn("| offline error % |", header)
        self.assertIn("| bbc error % |", header)

    def test_long_csv_per_trial_errors(self):
        text = self.ok("--format", "csv", "--references", self.references(), self.first,
                       self.second)
        rows = list(csv.DictReader(io.StringIO(text)))
        for row, t in zip(rows, range(10)):
            self.assertAlmostEqual(float(row["offline_error"]), error_fixture.offline_error(t),
                                   places=12)
            self.assertAlmostEqual(float(row["bbc_error"]), error_fixture.bbc_error(t), places=12)
        self.assertEqual(len(rows), 10)
        self.assertEqual({row["reference_proven"] for row in rows}, {"true"})

    def test_from_a_log_the_mean_alone(self):
        log = error_fixture.write_log(self.tmp, rho="0.20")
        # A trace of 30 trials, as many as the log's, to be in its group.
        first = error_fixture.write_trace(self.path("thirty.csv"), range(30), rho="0.02")
        stdout = self.ok("--references", self.references(), "--columns", ERROR_COLUMNS,
                         first, log)
        self.assertEqual(table_rows(stdout), [THIRTY_BY_HAND, FROM_LOG])
        self.assertIn("Errors of rows marked †: the mean alone, with no SD and no test. "
                      + FROM_LOGS_NOTE, stdout)
        self.assertIn("† from a performance log", stdout)
        text = self.ok("--format", "csv", "--references", self.references(), first, log)
        from_log = [row for row in csv.DictReader(io.StringIO(text)) if row["source"] == "log"]
        self.assertEqual({(row["offline_error"], row["bbc_error"], row["reference_proven"])
                          for row in from_log}, {("", "", "true")})

    def test_a_reference_not_proven_gives_an_interval(self):
        # Environment 99's best known tour 200 has the lower bound 190: for
        # trial t (x = t + 3) its two iterations err 2x and x % from the tour,
        # (10 + 4x) / 1.9 and (10 + 2x) / 1.9 % from the bound. Over t = 0..4
        # (x = 5) the offline error rises by (5.789 + 5.526) / 200 = 0.0566,
        # the best-before-change error by 5.526 / 100 = 0.0553.
        references = self.references(not_proven=True)
        markdown = self.ok("--references", references, "--columns", ERROR_COLUMNS,
                           self.first, self.second)
        self.assertEqual(table_rows(markdown)[0],
                         "| tiny | 0.10 | 2 | rho=0.02 | [6.00, 6.06]‡ | — | — | — | "
                         "[4.00, 4.06]‡ | — | — |")
        self.assertIn("\n" + NOT_PROVEN_NOTE + "\n", markdown)
        latex = self.ok("--format", "latex", "--references", references, self.first,
                        self.second)
        self.assertIn("& [6.00, 6.06]$^\\ddagger$ &", latex)
        self.assertIn("$^\\ddagger$ uses references not proven optimal", latex)
        self.assertIn("% Errors against the references in " + references + ".", latex)
        text = self.ok("--format", "csv", "--references", references, self.first, self.second)
        rows = list(csv.DictReader(io.StringIO(text)))
        self.assertEqual({(row["reference_proven"], row["offline_error"], row["bbc_error"])
                          for row in rows}, {("false", "", "")})
        first = rows[0]     # trial t = 0, x = 3
        self.assertAlmostEqual(float(first["offline_error_low"]), error_fixture.offline_error(0),
                               places=12)
        self.assertAlmostEqual(float(first["offline_error_high"]) - float(first["offline_error_low"]),
                               ((10 + 12) / 1.9 - 6 + (10 + 6) / 1.9 - 3) / 200, places=12)

    def log_with_instance(self):
        folder = self.path("logged")
        os.makedirs(folder, exist_ok=True)
        return error_fixture.write_log(folder)

    def test_references_that_are_not_the_runs(self):
        log_folder = self.path("logs")
        os.mkdir(log_folder)
        log = error_fixture.write_log(log_folder)
        os.unlink(os.path.join(log_folder, error_fixture.INSTANCE))
        other = "f" * 64
        cases = [
            ("another instance content", [self.references("o.refs", sha256=other)], [self.first],
             "references of another instance: tiny with SHA-256 ffffffffffff..."),
            ("another degree", [self.references("d.refs", degree="0.50")], [self.first],
             "references at change degree 0.50, but " + self.first + " ran at change degree 0.10"),
            ("the same instance at another degree beside another instance",
             [self.references("d.refs", degree="0.50"), self.references("o.refs", sha256=other)],
             [self.first], "references at change degree 0.50"),
            ("no instance beside a log", [self.references()], [self.first, "x=" + log],
             f"there is no file {error_fixture.INSTANCE} beside it"),
            ("not a references file", [self.first], [self.first], "not a references file"),
            ("a folder without references", [log_folder], [self.first],
             "no references file in this folder"),
            ("one file per instance and degree",
             [self.references("a.refs"), self.references("b.refs")], [self.first], "again"),
            ("references longer than a tour the runs found",
             [self.references("long.refs", scale=2)], [self.first],
             f"{self.first}: trial 1, iteration 1: its best since the change (environment 0) "
             f"is 102, shorter than the optimum 200 of"),
            ("references longer than a log's mean",
             [self.references("long.refs", scale=2)], ["x=" + self.log_with_instance()],
             "at iteration 1 the mean best since the change over the trials (environment 0) is "),
        ]
        for name, references, inputs, says in cases:
            with self.subTest(name):
                given = [word for path in references for word in ("--references", path)]
                result = run_tool(*given, *inputs, self.second)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, "")
                self.assertEqual(result.stderr.count("\n"), 1, result.stderr)
                self.assertIn(says, result.stderr)
        result = run_tool("--columns", "mean,offline-error", self.first, self.second)
        self.assertEqual(result.returncode, 2)
        self.assertIn("column offline-error measures the error against each environment's "
                      "reference: give the references with --references FILE", result.stderr)


if __name__ == "__main__":
    TOOL = os.path.abspath(sys.argv.pop(1))
    with tempfile.TemporaryDirectory() as tmp:
        probe = run_tool(error_fixture.write_trace(os.path.join(tmp, "a.csv"), [1, 2]),
                         error_fixture.write_trace(os.path.join(tmp, "b.csv"), [1, 2], rho="0.5"))
    if probe.returncode == 3:
        print("SKIP: " + probe.stderr.strip())
        sys.exit(77)
    unittest.main(verbosity=2)
