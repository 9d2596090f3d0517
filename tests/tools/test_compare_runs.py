"""compare_runs: a worked example checked against values worked out by hand,
Holm's correction, ties, the Friedman test and when it is left out, the
three output forms and their rules (columns, mathematics, label, caption,
where rows came from, commits), the kinds of input, and the refusals of bad
input. That the LaTeX table fits a column is test_compare_runs_latex.py's.

    python3 test_compare_runs.py PATH/TO/tools/compare_runs

Made-up traces and logs only: no program run is needed.
"""

import csv
import hashlib
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from scratch import ScratchCase  # noqa: E402
from synthetic_log import run_text  # noqa: E402
from synthetic_trace import trace_text, write_trace  # noqa: E402

TOOL = None

# Two groups (change degrees 0.1 and 0.5) of three settings, five trials each.
REFERENCE = [10, 11, 12, 13, 14]
HALF_BELOW = [9.5, 10.5, 11.5, 12.5, 13.5]
WORKED = [
    ("a1.csv", REFERENCE, "0.1", "0.02"),
    ("a2.csv", [20, 21, 22, 23, 24], "0.1", "0.2"),
    ("a3.csv", HALF_BELOW, "0.1", "0.5"),
    ("b1.csv", REFERENCE, "0.5", "0.02"),
    ("b2.csv", [1, 2, 3, 4, 5], "0.5", "0.2"),
    ("b3.csv", HALF_BELOW, "0.5", "0.5"),
]

# Worked out by hand:
# - rank-sum, exact for 5 against 5 without ties: all five above or below the
#   reference is one split of C(10,5) = 252 each way, p = 2/252 = 0.00794;
#   HALF_BELOW interleaves with the reference (ranks 1,3,5,7,9, U = 10), and
#   87 of the 252 splits have U <= 10, p = 2 * 87/252 = 29/42 = 0.690.
# - Holm over the 4 comparisons, p sorted 2/252, 2/252, 29/42, 29/42:
#   4 * 2/252 = 0.0317; max(0.0317, 3 * 2/252) = 0.0317; min(1, 2 * 29/42) = 1; 1.
# - A12 of HALF_BELOW: 5+4+3+2+1 = 15 of 25 pairs lower, 0.60.
# - sd of five consecutive numbers sqrt(2.5) = 1.58; quartiles 11 and 13, IQR 2.
# - Friedman is left out for two groups. With a third group of means
#   (12, 32, 11.5) the ranks are (2, 3, 1), (3, 1, 2) and (2, 3, 1), rank
#   sums 7, 7, 4, average 2.33, 2.33, 1.33; chi-square = 12/(3*3*4) *
#   (7^2 + 7^2 + 4^2) - 3*3*4 = 2, df 2, p = exp(-1) = 0.368.
WORKED_TABLE = """\
| instance | degree | period | setting | mean ± sd | median | IQR | p | p (Holm) | A12 | vs ref |
|---|---:|---:|---|---:|---:|---:|---:|---:|---:|:---:|
| eil51 | 0.10 | 1 | rho=0.02 | 12.00 ± 1.58 | 12.00 | 2.00 | — | — | — | ref |
| eil51 | 0.10 | 1 | rho=0.20 | 22.00 ± 1.58 | 22.00 | 2.00 | 0.00794 | 0.0317 | 0.00 | − |
| eil51 | 0.10 | 1 | rho=0.50 | 11.50 ± 1.58 | 11.50 | 2.00 | 0.69 | 1 | 0.60 | ≈ |
| eil51 | 0.50 | 1 | rho=0.02 | 12.00 ± 1.58 | 12.00 | 2.00 | — | — | — | ref |
| eil51 | 0.50 | 1 | rho=0.20 | 3.00 ± 1.58 | 3.00 | 2.00 | 0.00794 | 0.0317 | 1.00 | + |
| eil51 | 0.50 | 1 | rho=0.50 | 11.50 ± 1.58 | 11.50 | 2.00 | 0.69 | 1 | 0.60 | ≈ |
"""
WORKED_FRIEDMAN = ("Friedman test omitted: it needs three settings or more over three groups "
                   "or more (here 3 settings over 2 groups).")
THIRD_GROUP = [("c1.csv", REFERENCE, "0.9", "0.02"), ("c2.csv", [30, 31, 32, 33, 34], "0.9", "0.2"),
               ("c3.csv", HALF_BELOW, "0.9", "0.5")]
THREE_GROUPS_FRIEDMAN = ("Friedman test over 3 groups: chi-square(2) = 2.000, p = 0.368; "
                         "average ranks (1 = best): rho=0.02 2.33, rho=0.20 2.33, rho=0.50 1.33.")
QUORLAN_COMMIT = "b6c78c5712fb"
# The long CSV's columns of quorlan's options, after rho; the worked
# example's traces are of 5 trials (--trials=5), every other at the design's.
OPTION_FIELDS = ["ants", "alpha", "beta", "q0", "candidates", "local_search", "trials",
                 "periods", "seed", "environment_seed", "change", "cycle"]
WORKED_OPTIONS = ["50", "1", "5", "0", "20", "genius", "5", "100", "1", "1", "traffic", "none"]
# The long CSV's error columns, each measure's error and its interval's ends.
ERROR_FIELDS = ["offline_error", "offline_error_low", "offline_error_high",
                "bbc_error", "bbc_error_low", "bbc_error_high"]


def run_tool(*args, cwd=None):
    return subprocess.run([TOOL, *args], capture_output=True, text=True, cwd=cwd,
                          stdin=subprocess.DEVNULL, timeout=120)


def table_lines(stdout):
    return [line for line in stdout.splitlines() if line.startswith("|")]


class Fixture(ScratchCase):
    def worked(self, groups=WORKED, commit=None):
        return [write_trace(self.path(name), values, degree=degree, rho=rho,
                            header_changes={"commit": commit} if commit else None)
                for name, values, degree, rho in groups]

    def ok(self, *args):
        result = run_tool(*args)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        return result.stdout


class WorkedExample(Fixture):
    def test_table_and_friedman(self):
        stdout = self.ok(*self.worked())
        self.assertEqual("\n".join(table_lines(stdout)) + "\n", WORKED_TABLE)
        self.assertIn("Holm-corrected over the 4 comparisons", stdout)
        self.assertEqual(stdout.rstrip("\n").splitlines()[-1], WORKED_FRIEDMAN)

    def test_friedman_over_three_groups(self):
        stdout = self.ok(*self.worked(WORKED + THIRD_GROUP))
        self.assertEqual(stdout.rstrip("\n").splitlines()[-1], THREE_GROUPS_FRIEDMAN)
        # Two settings over the same three groups: left out again.
        two = [trace for trace in self.worked(WORKED + THIRD_GROUP)
               if not trace.endswith("3.csv")]
        self.assertIn("Friedman test omitted: it needs three settings or more over three "
                      "groups or more (here 2 settings over 3 groups).", self.ok(*two))

    def test_holm_keeps_raw_significance_from_the_marks(self):
        # At alpha 0.01 the raw p 0.00794 would pass, the Holm-corrected 0.0317 does not.
        rows = table_lines(self.ok("--alpha", "0.01", *self.worked()))
        self.assertEqual([row.split(" | ")[-1] for row in rows[2:]],
                         ["ref |", "≈ |", "≈ |", "ref |", "≈ |", "≈ |"])

    def test_another_reference(self):
        rows = table_lines(self.ok("--reference", "rho=0.50", *self.worked()))
        # Against HALF_BELOW the reference's A12 is 10 of 25 pairs lower.
        self.assertEqual(rows[2], "| eil51 | 0.10 | 1 | rho=0.02 | 12.00 ± 1.58 | 12.00 | "
                                  "2.00 | 0.69 | 1 | 0.40 | ≈ |")
        self.assertTrue(rows[4].endswith("| — | — | — | ref |"))


class Ties(Fixture):
    def test_tied_values(self):
        # 9 trials each, ties within and across the samples. By hand: ranks of
        # the setting 1, 3.5, 3.5, 8, 8, 8, 11.5, 13, 14, sum 70.5, U = 25.5;
        # tie groups 4, 5, 2, 2 give var = 81/12 * (19 - 192/306) = 124.01;
        # z = (40.5 - 25.5 - 0.5) / 11.136 = 1.302, p = 0.193. A12: 55.5 of 81
        # pairs lower, 0.69. Sample sd of the setting 1.56, median 3, IQR 4 - 2.
        setting = write_trace(self.path("s.csv"), [1, 2, 2, 3, 3, 3, 4, 5, 6], rho="0.2")
        reference = write_trace(self.path("r.csv"), [2, 2, 3, 3, 4, 7, 8, 9, 9], rho="0.02")
        rows = table_lines(self.ok(reference, setting))
        self.assertEqual(rows[3], "| eil51 | 0.10 | 1 | rho=0.20 | 3.22 ± 1.56 | 3.00 | "
                                  "2.00 | 0.193 | 0.193 | 0.69 | ≈ |")

    def test_identical_samples(self):
        one = write_trace(self.path("one.csv"), [7] * 30, rho="0.02")
        two = write_trace(self.path("two.csv"), [7] * 30, rho="0.2")
        stdout = self.ok(one, two)
        self.assertEqual(table_lines(stdout)[3], "| eil51 | 0.10 | 1 | rho=0.20 | 7.00 ± 0.00 | "
                                                 "7.00 | 0.00 | 1 | 1 | 0.50 | ≈ |")
        self.assertIn("Friedman test omitted: it needs three settings or more over three "
                      "groups or more (here 2 settings over 1 group).", stdout)


def tools_commit():
    """What the tools' checkout says of itself, as compare_runs asks it."""
    result = subprocess.run(["git", "-C", os.path.dirname(TOOL), "rev-parse", "--short=12",
                             "HEAD"], capture_output=True, text=True, stdin=subprocess.DEVNULL)
    return result.stdout.strip() if result.returncode == 0 else "unknown"


class Outputs(Fixture):
    def test_csv_long_form(self):
        text = self.ok("--format", "csv", *self.worked(commit=QUORLAN_COMMIT))
        # Plain CSV as pandas, R and spreadsheets read it with their defaults:
        # the header on the first line, no comment lines, the same fields on
        # every row, numbers where numbers belong.
        rows = list(csv.reader(io.StringIO(text)))
        self.assertEqual(rows[0], ["instance", "cities", "degree", "period", "rho",
                                   *OPTION_FIELDS, "setting", "source", "trial", "value",
                                   *ERROR_FIELDS, "reference_proven", "quorlan_commit",
                                   "tools_commit"])
        self.assertEqual(len(rows), 1 + 6 * 5)
        self.assertEqual({len(row) for row in rows}, {30})
        commit = tools_commit()
        no_errors = [""] * (len(ERROR_FIELDS) + 1)
        self.assertEqual(rows[1], ["eil51", "", "0.10", "1", "0.02", *WORKED_OPTIONS,
                                   "rho=0.02", "trace", "1", "10.0", *no_errors,
                                   QUORLAN_COMMIT, commit])
        self.assertEqual(rows[15], ["eil51", "", "0.10", "1", "0.50", *WORKED_OPTIONS,
                                    "rho=0.50", "trace", "5", "13.5", *no_errors,
                                    QUORLAN_COMMIT, commit])
        self.assertEqual(rows[-1][:21], ["eil51", "", "0.50", "1", "0.50", *WORKED_OPTIONS,
                                         "rho=0.50", "trace", "5", "13.5"])
        for row in rows[1:]:
            for field in (row[2], row[3], row[4], row[19], row[20]):
                float(field)

    def test_csv_reads_in_pandas_and_r_with_their_defaults(self):
        grid = Inputs.grid_folder(self, "runs", ["0.02", "0.20"])
        output = self.path("long.csv")
        self.ok("--format", "csv", "-o", output, grid)
        read = {"pandas": None, "R": None}
        for python in (sys.executable, "/usr/bin/python3", os.environ.get("QUORLAN_PYTHON")):
            if python and read["pandas"] is None and shutil.which(python):
                result = subprocess.run(
                    [python, "-c", "import sys, pandas; frame = pandas.read_csv(sys.argv[1]); "
                     "print(len(frame), *(f'{c}:{frame[c].dtype.kind}' for c in frame))",
                     output], capture_output=True, text=True, stdin=subprocess.DEVNULL)
                if result.returncode == 0:
                    read["pandas"] = result.stdout.split()
        if shutil.which("Rscript"):
            result = subprocess.run(
                ["Rscript", "-e", "frame <- read.csv(commandArgs(TRUE)[1]); "
                 "cat(nrow(frame), paste0(names(frame), ':', sapply(frame, class)))", output],
                capture_output=True, text=True, stdin=subprocess.DEVNULL)
            self.assertEqual(result.returncode, 0, result.stderr)
            read["R"] = result.stdout.split()
        if read == {"pandas": None, "R": None}:
            self.skipTest("neither pandas nor R is installed")
        # 60 rows; the size, degree, period, rate, options, trial and value
        # are numbers, the local search a word. (The commits are left out: a
        # hash of digits alone reads as a number.)
        numbers = {"pandas": ("i", "f"), "R": ("integer", "numeric")}
        expected = {}
        for reader, (whole, real) in numbers.items():
            word = "O" if reader == "pandas" else "character"
            kinds = [word, whole, real, whole, real] + [whole] * 12 + [word, word, whole, real]
            for in_words in ("local_search", "change", "cycle"):
                kinds[5 + OPTION_FIELDS.index(in_words)] = word
            names = ["instance", "cities", "degree", "period", "rho", *OPTION_FIELDS,
                     "setting", "source", "trial", "value"]
            expected[reader] = ["60"] + [f"{n}:{k}" for n, k in zip(names, kinds)]
        for reader, found in read.items():
            if found is not None:
                self.assertEqual(found[:22], expected[reader], reader)
                self.assertEqual([column.split(":")[0] for column in found[22:]],
                                 [*ERROR_FIELDS, "reference_proven", "quorlan_commit",
                                  "tools_commit"])

    def test_markdown_says_where_rows_came_from(self):
        # A trace and a log of other settings: the log's row carries the mark.
        log = self.path(PERFORMANCE.format("0.20"))
        with open(log, "w") as out:
            out.write(run_text("performance", 1, seed=1))
        trace = write_trace(self.path("a1.csv"), REFERENCE * 6)     # 30 trials, as the log
        stdout = self.ok(trace, log)
        rows = table_lines(stdout)
        self.assertEqual([row.split(" | ")[3] for row in rows[2:]], ["rho=0.02", "rho=0.20 †"])
        self.assertIn("† from a performance log (per-trial averages with two decimals); the "
                      "other rows from traces (full precision).", stdout)
        self.assertIn("All rows from traces (per-trial values in full precision).",
                      self.ok(*self.worked()))

    def test_columns_chosen(self):
        stdout = self.ok("--columns", "median,p,trials", *self.worked())
        rows = table_lines(stdout)
        self.assertEqual(rows[0], "| instance | degree | period | setting | median | p | trials |")
        self.assertEqual(rows[3], "| eil51 | 0.10 | 1 | rho=0.20 | 22.00 | 0.00794 | 5 |")
        # Only the chosen columns are explained under the table.
        self.assertIn("p: two-sided Wilcoxon rank-sum test against rho=0.02", stdout)
        self.assertNotIn("A12", stdout)
        self.assertNotIn("Holm", stdout)

    def latex(self, *args):
        return self.ok("--format", "latex", *args)

    def test_latex_rules(self):
        latex = self.latex(*self.worked(commit=QUORLAN_COMMIT))
        lines = latex.splitlines()
        self.assertEqual(lines[0], f"% Made by compare_runs (tools commit {tools_commit()}) from "
                                   f"runs of quorlan commit {QUORLAN_COMMIT}.")
        self.assertIn("\\label{tab:results}", lines)
        caption = next(line for line in lines if line.startswith("\\caption{"))
        self.assertEqual(caption, "\\caption{Offline performance on eil51 (lower is better).}")
        self.assertIn("Setting & Mean $\\pm$ SD & $p_\\mathrm{Holm}$ & $A_{12}$ &  \\\\", lines)
        self.assertIn("\\multicolumn{5}{@{}l}{\\emph{eil51}, degree 0.10, period 1} \\\\", lines)
        # Settings and p-values as mathematics; the best mean of each group in bold.
        self.assertIn("$\\rho = 0.02$ & 12.00 $\\pm$ 1.58 & -- & -- & ref \\\\", lines)
        self.assertIn("$\\rho = 0.20$ & 22.00 $\\pm$ 1.58 & $0.032$ & 0.00 & $-$ \\\\", lines)
        self.assertIn("$\\rho = 0.50$ & \\textbf{11.50} $\\pm$ 1.58 & $1$ & 0.60 & "
                      "$\\approx$ \\\\", lines)
        self.assertIn("$\\rho = 0.20$ & \\textbf{3.00} $\\pm$ 1.58 & $0.032$ & 1.00 & $+$ \\\\",
                      lines)
        self.assertEqual(len([line for line in lines if "\\textbf" in line]), 2)
        # The legend, where rows came from and the Friedman note under the table.
        note = next(line for line in lines if line.startswith("{\\raggedright\\footnotesize"))
        self.assertIn("$p_\\mathrm{Holm}$: two-sided Wilcoxon rank-sum test against "
                      "$\\rho = 0.02$, Holm-corrected over the 4 comparisons", note)
        self.assertIn("at $\\alpha = 0.05$", note)
        self.assertIn("All rows from traces", note)
        self.assertIn("Friedman test omitted: it needs three settings or more over three "
                      "groups or more (here 3 settings over 2 groups).", note)
        friedman = self.latex(*self.worked(WORKED + THIRD_GROUP))
        self.assertIn("Friedman test over 3 groups: $\\chi^2(2) = 2.000$, $p = 0.37$; average "
                      "ranks (1 = best): $\\rho = 0.02$ 2.33, $\\rho = 0.20$ 2.33, "
                      "$\\rho = 0.50$ 1.33.", friedman)

    def test_latex_p_values(self):
        # Worked out by hand: 5 against 5 all above is 2/252; the normal
        # approximation for 30 against 30 apart gives a power of ten.
        ten = write_trace(self.path("low.csv"), list(range(100, 130)), rho="0.02")
        apart = write_trace(self.path("high.csv"), list(range(200, 230)), rho="0.2")
        latex = self.latex("--columns", "p,p-holm", ten, apart)
        self.assertIn("$\\rho = 0.20$ & $3.0 \\times 10^{-11}$ & $3.0 \\times 10^{-11}$ \\\\",
                      latex.splitlines())
        self.assertIn("$\\rho = 0.20$ & $0.0079$ & $0.032$ \\\\",
                      self.latex("--columns", "p,p-holm", *self.worked()).splitlines())

    def test_latex_settings_and_labels(self):
        worked = self.worked()
        # A label for one rate; a label over a folder of two rates.
        os.mkdir(self.path("pair"))
        for name in ("a1.csv", "a2.csv"):
            shutil.copy(self.path(name), self.path("pair", name))
        lines = self.latex("new=" + self.path("pair"), "old_&#1=" + worked[2]).splitlines()
        settings = [line.split(" & ")[0] for line in lines if line.endswith("\\\\")
                    and not line.startswith(("\\multicolumn", "Setting"))]
        self.assertEqual(settings, ["new, $\\rho = 0.02$", "new, $\\rho = 0.20$",
                                    "old\\_\\&\\#1"])
        # The label: given, or from the output's name.
        self.assertIn("\\label{tab:eil51}", self.latex("--label", "tab:eil51", *worked))
        output = self.path("My results (final).tex")
        self.ok("--format", "latex", "-o", output, *worked)
        with open(output) as file:
            self.assertIn("\\label{tab:My-results-final}", file.read())

    def test_output_file(self):
        output = self.path("table.md")
        self.assertEqual(self.ok("-o", output, *self.worked()), "")
        with open(output) as file:
            self.assertTrue(file.read().startswith(WORKED_TABLE))
        self.assertEqual([n for n in os.listdir(self.tmp) if "partial" in n], [])

    def test_usage_errors(self):
        worked = self.worked()
        # arguments, expected part of the message
        cases = [(["--columns", "mean,bogus"], "unknown column 'bogus' (the columns are mean-sd,"),
                 (["--columns", "mean,mean"], "column 'mean' is named twice"),
                 (["--columns", "mean", "--format", "csv"], "the long CSV always holds every trial"),
                 (["--label", "tab:a b"], "'tab:a b' is not a LaTeX label")]
        for args, expected in cases:
            with self.subTest(args=args):
                result = run_tool(*args, *worked)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(expected, result.stderr)
                self.assertEqual(result.stdout, "")


class Factors(Fixture):
    """Runs compared on any factor inside groups of runs alike in every
    other, each setting labelled by the factor; runs that differ in more
    than the factor are never one group."""

    def traces(self, runs):
        """runs: (name, trial values, trace options, provenance changes)."""
        return [write_trace(self.path(name), values, header_changes=changes, **options)
                for name, values, options, changes in runs]

    def test_the_factor_compared_and_the_groups(self):
        periods = self.traces([("p1.csv", REFERENCE, {"period": 1}, None),
                               ("p2.csv", [1, 2, 3, 4, 5], {"period": 2}, None)])
        ants_and_rates = self.traces([
            ("a50r02.csv", REFERENCE, {}, None),
            ("a50r50.csv", [1, 2, 3, 4, 5], {"rho": "0.5"}, None),
            ("a25r02.csv", REFERENCE, {}, {"ants": "25"}),
            ("a25r50.csv", [2, 3, 4, 5, 6], {"rho": "0.5"}, {"ants": "25"})])
        cases = [
            # A grid of periods at one rate: the period compared, the rate a group column.
            (periods, [], "| instance | degree | rho | setting |",
             ["| eil51 | 0.10 | 0.02 | period=1 | 12.00 ± 1.58 |",
              "| eil51 | 0.10 | 0.02 | period=2 | 3.00 ± 1.58 |"]),
            # Rates and ants: the rate by default, inside groups of ants (in the order
            # given, the first setting given the reference) ...
            (ants_and_rates, [], "| instance | degree | period | ants | setting |",
             ["| eil51 | 0.10 | 1 | 50 | rho=0.02 | 12.00 ± 1.58 |",
              "| eil51 | 0.10 | 1 | 50 | rho=0.50 | 3.00 ± 1.58 |",
              "| eil51 | 0.10 | 1 | 25 | rho=0.02 | 12.00 ± 1.58 |",
              "| eil51 | 0.10 | 1 | 25 | rho=0.50 | 4.00 ± 1.58 |"]),
            # ... or the ants inside groups of rates.
            (ants_and_rates, ["--factor", "ants"], "| instance | degree | period | rho | setting |",
             ["| eil51 | 0.10 | 1 | 0.02 | ants=50 | 12.00 ± 1.58 |",
              "| eil51 | 0.10 | 1 | 0.02 | ants=25 | 12.00 ± 1.58 |",
              "| eil51 | 0.10 | 1 | 0.50 | ants=50 | 3.00 ± 1.58 |",
              "| eil51 | 0.10 | 1 | 0.50 | ants=25 | 4.00 ± 1.58 |"]),
        ]
        for paths, arguments, header, rows in cases:
            with self.subTest(arguments=arguments, runs=len(paths)):
                lines = table_lines(self.ok(*arguments, *paths))
                self.assertTrue(lines[0].startswith(header), lines[0])
                self.assertEqual([line[:len(row)] for line, row in zip(lines[2:], rows)], rows)
                self.assertEqual(len(lines), 2 + len(rows))

    def test_runs_alike_but_in_the_factor_or_refused(self):
        paths = self.traces([("a50r02.csv", REFERENCE, {}, None),
                             ("a25r50.csv", REFERENCE, {"rho": "0.5"}, {"ants": "25"}),
                             ("a50r02s2.csv", REFERENCE, {}, {"seed": "2"})])
        cases = [
            # The rate differs, but so do the ants: two groups of one setting each.
            ((paths[0], paths[1]), [], "the only setting (rho=0.02) of group eil51 D 0.10 S 1 "
                                       "trials 5; a group needs at least two settings"),
            # The seed alone differs, and the rate is compared: no group has two settings.
            ((paths[0], paths[2]), ["--factor", "rate"], "a group needs at least two settings"),
            ((paths[0], paths[1]), ["--factor", "colour"], "no factor colour"),
        ]
        for inputs, arguments, says in cases:
            with self.subTest(says=says, arguments=arguments):
                result = run_tool(*arguments, *inputs)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(says, result.stderr)
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                self.assertEqual(result.stdout, "")


PERFORMANCE = "Performance_D_0.10_S_1_Evap_{}_eil51.tsp.txt"


class Inputs(Fixture):
    def grid_folder(self, name, rates, done=True):
        """A run_grid results folder: one experiment folder per rate."""
        for seed, rate in enumerate(rates, 1):
            folder = self.path(name, f"eil51.tsp_D_0.1_S_1_Evap_{rate}")
            os.makedirs(folder)
            with open(os.path.join(folder, PERFORMANCE.format(rate)), "w") as out:
                out.write(run_text("performance", 1, seed=seed))
            with open(os.path.join(folder, "console.log"), "w") as out:
                out.write("Mean 1 Std 1\n")
            with open(os.path.join(folder, "eil51.tsp"), "w") as out:
                out.write("NAME: eil51\nTYPE: TSP\nDIMENSION : 51\nEDGE_WEIGHT_TYPE : EUC_2D\n")
            if done:
                open(os.path.join(folder, "DONE"), "w").close()
        return self.path(name)

    def test_kinds_of_change_and_cycles_are_never_compared(self):
        # Traffic and swap runs, and a cycle: each kind, each cycle a group
        # of its own; compared on the rate inside it, never on the kind.
        logs = []
        for seed, (given, rate) in enumerate([("", "0.02"), ("", "0.20"), ("_change_swap", "0.02"),
                                              ("_change_swap", "0.20"), ("_cycle_4", "0.02"),
                                              ("_cycle_4", "0.20")], 1):
            logs.append(self.path(f"Performance{given}_D_0.10_S_1_Evap_{rate}_eil51.tsp.txt"))
            with open(logs[-1], "w") as out:
                out.write(run_text("performance", 1, seed=seed))
        rows = table_lines(self.ok(*logs))
        found = [tuple(cell.strip() for cell in row.split("|")[4:7]) for row in rows[2:]]
        self.assertEqual(sorted(found), sorted((change, cycle, f"rho={rate}")
                                               for change, cycle in [("traffic", "none"), ("traffic", "4"),
                                                                     ("swap", "none")]
                                               for rate in ("0.02", "0.20")))
        # Each group's first row is its reference.
        self.assertEqual([row.endswith("| ref |") for row in rows[2:]], [True, False] * 3)
        self.assertEqual([found[k][:2] for k in (0, 2, 4)], [found[k][:2] for k in (1, 3, 5)])
        for factor in ("change", "cycle"):
            result = run_tool("--factor", factor, *logs)
            self.assertEqual(result.returncode, 2)
            self.assertIn("are never compared: the change degree means another thing under each "
                          "kind", result.stderr)

    def test_run_grid_folder_logs_and_labels(self):
        grid = self.grid_folder("runs", ["0.02", "0.20"])
        rows = table_lines(self.ok(grid))
        self.assertEqual([row.split(" | ")[3] for row in rows[2:]], ["rho=0.02", "rho=0.20"])
        self.assertTrue(rows[2].endswith("| ref |"))
        # The same logs named directly, one with a label of its own.
        log = os.path.join(grid, "eil51.tsp_D_0.1_S_1_Evap_0.20", PERFORMANCE.format("0.20"))
        single = os.path.join(grid, "eil51.tsp_D_0.1_S_1_Evap_0.02")
        rows = table_lines(self.ok("new=" + log, single))
        self.assertEqual([row.split(" | ")[3] for row in rows[2:]], ["new", "rho=0.02"])
        # 30 per-trial averages of the log: n is 30 in the legend.
        self.assertIn("over 30 trials per setting", self.ok(grid))
        self.assertIn("All rows from performance logs (per-trial averages with two decimals",
                      self.ok(grid))
        # The size of the instance beside the logs, in the long CSV.
        rows = list(csv.reader(io.StringIO(self.ok("--format", "csv", grid))))
        self.assertEqual({tuple(row[:5] + row[17:19]) for row in rows[1:]},
                         {("eil51", "51", "0.10", "1", rate, f"rho={rate}", "log")
                          for rate in ("0.02", "0.20")})

    def test_folder_of_logs_and_traces(self):
        # Logs of two runs side by side, and a trace of a third run; a log of
        # the traced run is left out for its trace.
        for seed, rate in enumerate(["0.02", "0.20", "0.50"], 1):
            with open(self.path(PERFORMANCE.format(rate)), "w") as out:
                out.write(run_text("performance", 1, seed=seed))
        write_trace(self.path("trace.csv"), REFERENCE * 6, rho="0.5")
        rows = table_lines(self.ok(self.tmp))
        self.assertEqual([row.split(" | ")[3] for row in rows[2:]],
                         ["rho=0.02 †", "rho=0.20 †", "rho=0.50"])
        # 10 to 14 six times over: sd sqrt(6 * 10 / 29).
        self.assertIn("| rho=0.50 | 12.00 ± 1.44 |", rows[4])

    def test_refused_with_one_line(self):
        worked = self.worked()
        grid = self.grid_folder("runs", ["0.02", "0.20"])
        unfinished = self.grid_folder("unfinished", ["0.02", "0.20"], done=False)
        os.mkdir(self.path("empty"))
        stopped = self.grid_folder("stopped", ["0.02", "0.20"])
        stopped_run = os.path.join(stopped, "eil51.tsp_D_0.1_S_1_Evap_0.20")
        open(os.path.join(stopped_run, PERFORMANCE.format("0.20").replace(".txt", ".journal")), "w").close()
        cut_log = self.path(PERFORMANCE.format("0.50"))
        with open(cut_log, "w") as out:
            out.write(run_text("performance", 1, seed=3)[:500])
        diversity = self.path("Diversity_D_0.10_S_1_Evap_0.50_eil51.tsp.txt")
        with open(diversity, "w") as out:
            out.write(run_text("diversity", 1, seed=3))
        good = trace_text(REFERENCE, rho="0.5")
        os.mkdir(self.path("other"))
        with open(self.path("other", "eil51.tsp"), "wb") as out:
            out.write(b"NAME: other")
        lines = good.split("\n")

        def trace(name, text):
            with open(self.path(name), "w") as out:
                out.write(text)
            return self.path(name)

        # case, inputs, expected start of the message after "compare_runs: "
        cases = [
            ("a log cut short", [grid, cut_log], f"{cut_log}:72: run 1: expected another per-iteration average"),
            ("a folder without results", [grid, self.path("empty")],
             f"{self.path('empty')}: no results in this folder"),
            ("a missing input", [grid, self.path("nothing")],
             f"{self.path('nothing')}: cannot read"),
            ("an unfinished grid", [unfinished],
             f"{unfinished}/eil51.tsp_D_0.1_S_1_Evap_0.02: the experiment is not complete"),
            ("a folder holding a journal", [stopped],
             f"{stopped_run}: a run is unfinished"),
            ("a group with one setting", worked[:3] + [worked[3]],
             f"{worked[3]}: the only setting (rho=0.02) of group eil51 D 0.50 S 1"),
            ("one experiment twice", [worked[0], worked[0], worked[1]],
             f"{worked[0]}: setting rho=0.02 of group eil51 D 0.10 S 1 trials 5 again"),
            ("a diversity log", [grid, diversity], f"{diversity}: a diversity log"),
            ("an unknown reference", ["--reference", "rho=0.99", *worked],
             "no setting rho=0.99"),
            ("a trace cut short", [worked[0], trace("cut.csv", "\n".join(lines[:300]))],
             f"{self.path('cut.csv')}:301: the trace is cut short: 284 rows of the 500"),
            ("a trace with more rows than its header",
             [worked[0], trace("long.csv", good.replace("# trials: 5", "# trials: 4")
                               .replace("# rows: 500", "# rows: 400"))],
             f"{self.path('long.csv')}:417: more rows than the 400"),
            ("a trace whose period disagrees with its rows",
             [worked[0], trace("period.csv", good.replace("# change_period: 1",
                                                          "# change_period: 2"))],
             f"{self.path('period.csv')}: the header's change period 2 and 100 iterations"),
            ("a trace whose environment index disagrees with its period",
             [worked[0], trace("env.csv", good.replace("\n1,5,4,", "\n1,5,3,"))],
             f"{self.path('env.csv')}:21: environment 3 at iteration 5, but with change "
             f"period 1 it is 4"),
            ("a trace whose best in trial is not the running best",
             [worked[0], trace("best.csv", good.replace("\n2,100,99,11,11,11,",
                                                        "\n2,100,99,11,11,10,"))],
             f"{self.path('best.csv')}:216: best in trial 10, but the best since the trial's start is 11"),
            ("a trace of another instance than the one beside it",
             [worked[0], trace("other/trace.csv", good)],
             f"{self.path('other', 'trace.csv')}:3: instance_bytes 579, but the instance "
             f"{self.path('other', 'eil51.tsp')} beside the trace has 11"),
            ("a trace whose instance checksum is not the one beside it",
             [worked[0], trace("other/sum.csv", good.replace("instance_bytes: 579",
                                                             "instance_bytes: 11"))],
             f"{self.path('other', 'sum.csv')}:4: instance_sha256 {'0' * 64}, but the "
             f"instance {self.path('other', 'eil51.tsp')} beside the trace has "
             f"{hashlib.sha256(b'NAME: other').hexdigest()}"),
            ("a trace without its header line",
             [worked[0], trace("rows.csv", "\n".join(l for l in lines if "# rows" not in l))],
             f"{self.path('rows.csv')}:15: the header has no 'rows' line"),
        ]
        for case, inputs, expected in cases:
            with self.subTest(case):
                output = self.path("out.md")
                result = run_tool("-o", output, *inputs)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stdout, "")
                self.assertEqual(result.stderr.count("\n"), 1, result.stderr)
                self.assertTrue(result.stderr.startswith(f"compare_runs: {expected}"),
                                result.stderr)
                self.assertFalse(os.path.exists(output))


if __name__ == "__main__":
    TOOL = os.path.abspath(sys.argv.pop(1))
    with tempfile.TemporaryDirectory() as tmp:
        probe = run_tool(write_trace(os.path.join(tmp, "a.csv"), REFERENCE),
                         write_trace(os.path.join(tmp, "b.csv"), REFERENCE, rho="0.5"))
    if probe.returncode == 3:
        print("SKIP: " + probe.stderr.strip())
        sys.exit(77)
    unittest.main(verbosity=2)
