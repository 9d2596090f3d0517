"""compare_runs' LaTeX tables compile in one column of a two-column article
with booktabs, with no overfull box: the worked example, six-digit means
over three groups (with the Friedman note), labels with LaTeX's special
characters beside rows from a log, and the default with the error columns
of --references; a column set too wide for one column is warned of, and
fits across both with --wide.

    python3 test_compare_runs_latex.py PATH/TO/tools/compare_runs

Skipped, with the reason, where pdflatex is missing
(tools/install_dependencies --tests installs it); under CI (CI set) a
missing pdflatex is a failure instead.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from scratch import ScratchCase  # noqa: E402
import error_fixture  # noqa: E402
from synthetic_log import run_text  # noqa: E402
from synthetic_trace import write_trace  # noqa: E402

TOOL = None
DOCUMENT = """\\documentclass[twocolumn]{article}
\\usepackage{booktabs}
\\begin{document}
Text in the column before the table.

\\input{table}

Text in the column after the table.
\\end{document}
"""


def run_tool(*args):
    return subprocess.run([TOOL, *args], capture_output=True, text=True,
                          stdin=subprocess.DEVNULL, timeout=300)


class OneColumn(ScratchCase):
    def traces(self, base, degrees, rates, trials=30):
        paths = []
        for d, degree in enumerate(degrees):
            for r, rate in enumerate(rates):
                values = [base + 37.5 * r + 11.25 * d + (t * 7 % 13) * 0.75
                          for t in range(trials)]
                paths.append(write_trace(self.path(f"t_{degree}_{rate}.csv"), values,
                                         degree=degree, rho=rate))
        return paths

    def compile(self, *inputs, warning=""):
        """The table in the article; returns the log's overfull boxes."""
        result = run_tool("--format", "latex", "-o", self.path("table.tex"), *inputs)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(result.stderr.startswith(warning) and result.stderr.count("\n") ==
                        (1 if warning else 0), result.stderr)
        with open(self.path("article.tex"), "w") as out:
            out.write(DOCUMENT)
        result = subprocess.run(["pdflatex", "-interaction=nonstopmode", "-halt-on-error",
                                 "article.tex"], cwd=self.tmp, capture_output=True, text=True,
                                stdin=subprocess.DEVNULL, timeout=300)
        self.assertEqual(result.returncode, 0, result.stdout[-3000:])
        self.assertTrue(os.path.exists(self.path("article.pdf")))
        with open(self.path("article.log"), encoding="latin-1") as log:
            return re.findall(r"Overfull \\hbox \(([\d.]+)pt too wide\)", log.read())

    def test_worked_example_fits(self):
        self.assertEqual(self.compile(*self.traces(440, ["0.1", "0.5"], ["0.02", "0.2",
                                                                         "0.5"])), [])

    def test_six_digit_means_over_three_groups_fit(self):
        self.assertEqual(self.compile(*self.traces(312345.67, ["0.1", "0.5", "0.9"],
                                                   ["0.02", "0.2", "0.5"])), [])

    def test_labels_and_rows_from_a_log_fit(self):
        log = self.path("Performance_D_0.10_S_1_Evap_0.20_eil51.tsp.txt")
        with open(log, "w") as out:
            out.write(run_text("performance", 1, seed=1))
        reference, _ = self.traces(440, ["0.1"], ["0.02", "0.5"])
        self.assertEqual(self.compile("base_#1 & 50%=" + reference, "new {x}~=" + log), [])

    def test_a_wide_column_set_is_warned_of_and_fits_both_columns(self):
        traces = self.traces(440, ["0.1", "0.5"], ["0.02", "0.2", "0.5"])
        columns = ["--columns", "mean-sd,median,iqr,p,p-holm,a12,mark"]
        self.assertNotEqual(self.compile(*columns, *traces, warning=(
            "compare_runs: warning: the LaTeX table is about 31")), [])
        self.assertIn("more than the 229.5 pt of one column of a two-column paper; --wide "
                      "sets it across both columns, or choose fewer --columns",
                      run_tool("--format", "latex", *columns, *traces).stderr)
        caption = "Two rates on eil51, $\\rho$ against $\\rho'$."
        self.assertEqual(self.compile(*columns, "--wide", "--caption", caption, *traces), [])
        with open(self.path("table.tex")) as table:
            text = table.read()
        self.assertIn("\\begin{table*}[htbp]", text)
        self.assertIn("\\caption{" + caption + "}", text)
        result = run_tool("--wide", *traces)
        self.assertEqual((result.returncode, result.stdout), (2, ""))
        self.assertIn("--wide and --caption shape the LaTeX table: give --format latex",
                      result.stderr)

    def test_default_with_error_columns_fits(self):
        # Six-digit means, errors from references not all proven, and a row from a log.
        error_fixture.write_instance(self.tmp)
        inputs = ["--references", self.path("references")]
        os.mkdir(self.path("references"))
        for degree in ("0.10", "0.50"):
            error_fixture.write_references(self.path("references", f"{degree}.csv"),
                                           degree=degree, not_proven=True, scale=1000)
            for r, rate in enumerate(["0.02", "0.2"]):
                inputs.append(error_fixture.write_trace(
                    self.path(f"e_{degree}_{rate}.csv"), range(5 * r, 5 * r + 30),
                    degree=degree, rho=rate, scale=1000))
        os.mkdir(self.path("log"))
        inputs.append(error_fixture.write_log(self.path("log"), rho="0.50", scale=1000))
        self.assertEqual(self.compile(*inputs), [])
        with open(self.path("table.tex")) as table:
            self.assertIn("Error (\\%)", table.read())


if __name__ == "__main__":
    TOOL = os.path.abspath(sys.argv.pop(1))
    if not shutil.which("pdflatex"):
        reason = ("no pdflatex to compile the LaTeX tables (tools/install_dependencies "
                  "--tests installs it)")
        if os.environ.get("CI"):
            print(f"FAIL: {reason}; under CI this test must run")
            sys.exit(1)
        print(f"SKIP: {reason}")
        sys.exit(77)
    with tempfile.TemporaryDirectory() as tmp:
        probe = run_tool(write_trace(os.path.join(tmp, "a.csv"), [1, 2, 3]),
                         write_trace(os.path.join(tmp, "b.csv"), [1, 2, 3], rho="0.5"))
    if probe.returncode == 3:
        print("SKIP: " + probe.stderr.strip())
        sys.exit(77)
    unittest.main(verbosity=2)
