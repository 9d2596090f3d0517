"""plot_logs reads logs in quorlan's layout and refuses others with one line.

    python3 test_plot_logs_layout.py PATH/TO/tools/plot_logs

Made-up logs only, so no program run and no matplotlib are needed: every
refusal happens before anything is drawn, and valid logs are read with --check.
"""

import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from synthetic_log import log_text, run_text  # noqa: E402

TOOL = None
NAME = "Performance_D_0.10_S_1_Evap_0.02_eil51.tsp.txt"
GOOD = run_text("performance", 1, seed=1)
LINES = GOOD.split("\n")        # 100 averages, "", the heading, 30 averages, closing
CLOSING = LINES[132]
assert len(LINES) == 133 and CLOSING.startswith("Mean ")


def lines(*parts):
    return "\n".join(parts)


def closing_numbers(text):
    return re.findall(r"Mean (\S+)\t", text)


class Case:
    def __init__(self, tmp, name, content):
        self.path = os.path.join(tmp, name)
        if content is not None:
            with open(self.path, "wb") as out:
                out.write(content if isinstance(content, bytes) else content.encode())


def run_tool(*args, cwd=None):
    return subprocess.run([TOOL, *args], capture_output=True, text=True, cwd=cwd,
                          stdin=subprocess.DEVNULL, timeout=120)


# name of the case, file name, content (None: no file), expected part of the message
BAD_LOGS = [
    ("empty file", NAME, "", "empty, there is no run in it"),
    ("only blank lines", NAME, "\n\n  \n", "empty, there is no run in it"),
    ("missing file", NAME, None, "cannot read: No such file"),
    ("not ASCII", NAME, b"590.00\n\xff\xfe\n", "not a text log (byte 7"),
    ("console output instead of a log", NAME,
     "-------------Run: 1------------------\niteration: 1 best_so_far 450\n",
     ":1: expected a per-iteration average such as 1234.50, found '-------------Run"),
    ("average with one decimal", NAME,
     lines(*LINES[:4], "590.5", *LINES[5:]),
     ":5: run 1: expected another per-iteration average or the blank line"),
    ("CRLF line ends", NAME, GOOD.replace("\n", "\r\n"), ":1: CRLF line ends (quorlan writes "
     "line feeds alone"),
    ("a rate no run has", NAME.replace("Evap_0.02", "Evap_1.50"), GOOD,
     "named as a log of quorlan, but Evap_1.50 is outside 0 to 1"),
    ("a period of 0", NAME.replace("_S_1_", "_S_0_"), GOOD, "S_0 is no change period"),
    ("a period with a leading zero", NAME.replace("_S_1_", "_S_01_"), GOOD,
     "S_01 is no change period"),
    ("a degree with one decimal", NAME.replace("D_0.10", "D_0.1"), GOOD,
     "D_0.1 is no change degree as quorlan writes one"),
    ("a degree above 1", NAME.replace("D_0.10", "D_1.01"), GOOD, "D_1.01 is above 1"),
    ("a setting these tools do not know", NAME.replace("Performance_", "Performance_nests_25_"),
     GOOD, "it carries a setting nests (before _D_) that these tools do not know"),
    ("a setting at the design's value", NAME.replace("Performance_", "Performance_ants_50_"),
     GOOD, "its setting ants_50: the design's value, which quorlan leaves out of its names"),
    ("fewer trials named than logged", NAME.replace("Performance_", "Performance_trials_5_"),
     GOOD, ":133: run 1 has 30 per-trial averages after 'Statistical results', expected 5"),
    ("more periods named than logged", NAME.replace("Performance_", "Performance_periods_50_"),
     GOOD, "named for change period 1 (50 iterations), but run 1 has 100 per-iteration"),
    ("99 per-iteration averages", NAME, lines(*LINES[1:]),
     "run 1 has 99 per-iteration averages, but a run has 100 per iteration"),
    ("blank line missing", NAME, lines(*LINES[:100], *LINES[101:]),
     ":101: run 1: expected another per-iteration average or the blank line before "
     "'Statistical results', found 'Statistical results'"),
    ("heading misspelt", NAME, lines(*LINES[:101], "Statistical result", *LINES[102:]),
     ":102: run 1: expected 'Statistical results', found 'Statistical result'"),
    ("29 per-trial averages", NAME, lines(*LINES[:102], *LINES[103:]),
     ":132: run 1 has 29 per-trial averages after 'Statistical results', expected 30"),
    ("31 per-trial averages", NAME, lines(*LINES[:103], *LINES[102:]),
     ":134: run 1 has 31 per-trial averages"),
    ("closing line missing", NAME, lines(*LINES[:132], ""),
     ":133: run 1: expected the closing 'Mean <mean> Std Dev <std dev>' fields, "
     "found ''"),
    ("file ends in the per-trial averages", NAME, lines(*LINES[:120]),
     "run 1 has 18 per-trial averages"),
    ("closing line cut short", NAME, lines(*LINES[:132], CLOSING[:-3]),
     ":133: run 1: expected the closing"),
    ("closing mean of another run", NAME,
     lines(*LINES[:132], CLOSING.replace("Mean 5", "Mean 6", 1)),
     ":133: run 1: closing Mean 6"),
    ("closing std dev of another run", NAME,
     lines(*LINES[:132], re.sub(r"Std Dev \d", "Std Dev 9", CLOSING)),
     "closing Std Dev 9"),
    ("per-iteration block of another run", NAME,
     lines(*["%.2f" % (float(v) + 50) for v in LINES[:100]], *LINES[100:]),
     "run 1: its per-iteration averages (mean"),
    ("named a diversity log", NAME.replace("Performance", "Diversity"), GOOD,
     "named as a diversity log, but run 1 closes like a performance log"),
    ("runs of both kinds appended", NAME,
     GOOD + run_text("diversity", 1, seed=2),
     "run 2 closes like a diversity log, run 1 like a performance log"),
    ("name says another change period", NAME.replace("_S_1_", "_S_10_"), GOOD,
     "named for change period 10 (1000 iterations), but run 1 has 100 per-iteration"),
    ("second run cut short", NAME, GOOD + lines(*LINES[:60]),
     ":193: run 2: the file ends after 60 per-iteration averages, before "
     "'Statistical results'"),
    ("text after the closing fields", NAME, GOOD + "garbage\n",
     ":133: expected a per-iteration average such as 1234.50, found 'garbage'"),
]


class BadLogs(unittest.TestCase):
    def test_each_bad_log_fails_with_one_line(self):
        with tempfile.TemporaryDirectory() as tmp:
            for case, name, content, expected in BAD_LOGS:
                with self.subTest(case):
                    folder = os.path.join(tmp, case.replace(" ", "_"))
                    os.mkdir(folder)
                    log = Case(folder, name, content)
                    result = run_tool(log.path, "-o", os.path.join(folder, "plot.png"))
                    self.assertEqual(result.returncode, 2, result.stderr)
                    self.assertEqual(result.stdout, "")
                    self.assertEqual(result.stderr.count("\n"), 1, result.stderr)
                    self.assertTrue(result.stderr.startswith(f"plot_logs: {log.path}"),
                                    result.stderr)
                    self.assertIn(expected, result.stderr)
                    self.assertFalse(os.path.exists(os.path.join(folder, "plot.png")))

    def test_a_folder_is_not_a_log(self):
        with tempfile.TemporaryDirectory() as tmp:
            result = run_tool(tmp)
            self.assertEqual(result.returncode, 2)
            self.assertEqual(result.stderr, f"plot_logs: {tmp}: cannot read: Is a directory\n")

    def test_one_bad_log_among_good_ones_is_named(self):
        with tempfile.TemporaryDirectory() as tmp:
            good = Case(tmp, NAME, GOOD)
            bad = Case(tmp, "Performance_D_0.50_S_1_Evap_0.02_eil51.tsp.txt", GOOD[:-5])
            result = run_tool(good.path, bad.path, "--check")
            self.assertEqual(result.returncode, 2)
            self.assertEqual(result.stderr.count("\n"), 1)
            self.assertIn(bad.path + ":133:", result.stderr)


class UnfinishedRun(unittest.TestCase):
    def test_a_log_with_a_journal_beside_it_is_refused(self):
        # A run with the log's arguments is going on or was stopped: its
        # journal, named after the performance log, lies beside both logs.
        with tempfile.TemporaryDirectory() as tmp:
            Case(tmp, NAME.replace(".txt", ".journal"), "quorlan journal 1\n")
            for name in (NAME, NAME.replace("Performance", "Diversity")):
                with self.subTest(name):
                    log = Case(tmp, name, GOOD)
                    result = run_tool(log.path, "--check")
                    self.assertEqual(result.returncode, 2)
                    self.assertEqual(result.stderr.count("\n"), 1, result.stderr)
                    self.assertIn(f"{log.path}: a run with these arguments is unfinished", result.stderr)


class Usage(unittest.TestCase):
    def test_refused_before_drawing(self):
        with tempfile.TemporaryDirectory() as tmp:
            performance = Case(tmp, NAME, GOOD)
            diversity = Case(tmp, NAME.replace("Performance", "Diversity"),
                             run_text("diversity", 1, seed=1))
            for args, expected in [
                    ((performance.path, diversity.path),
                     "plot_logs: cannot draw performance and diversity logs in one plot\n"),
                    ((performance.path, "-o", os.path.join(tmp, "plot.jpg")),
                     f"plot_logs: {tmp}/plot.jpg: the image must be a .png, .svg or .pdf file\n")]:
                with self.subTest(args=args):
                    result = run_tool(*args)
                    self.assertEqual(result.returncode, 2)
                    self.assertEqual(result.stderr, expected)
            self.assertEqual(os.listdir(tmp).count("plot.jpg"), 0)


class Factor(unittest.TestCase):
    """--factor: curves alike in everything but the factor are one figure;
    any other difference, or a name that does not tell the settings, is
    refused before drawing."""

    def test_one_group_or_refused(self):
        with tempfile.TemporaryDirectory() as tmp:
            def log(name):
                folder = tempfile.mkdtemp(dir=tmp)
                return Case(folder, name, GOOD).path
            design = log(NAME)
            ants = log(NAME.replace("Performance_", "Performance_ants_25_"))
            ants_and_rate = log(NAME.replace("Performance_", "Performance_ants_25_")
                                .replace("Evap_0.02", "Evap_0.50"))
            renamed = log("results.txt")
            self.assertEqual(run_tool("--check", "--factor", "ants", design, ants).returncode, 0)
            for args, says in [
                    (("--factor", "ants", design, ants_and_rate),
                     f"plot_logs: {ants_and_rate}: rho 0.50, but {design} has 0.02: curves "
                     f"compared on --factor ants must be alike in everything else"),
                    (("--factor", "rate", design, renamed),
                     f"plot_logs: {renamed}: the name does not tell its settings"),
                    (("--factor", "colour", design, ants), "plot_logs: argument --factor: no factor "
                                                           "colour")]:
                with self.subTest(args=args[:2]):
                    result = run_tool("--check", *args)
                    self.assertEqual(result.returncode, 2, result.stderr)
                    self.assertTrue(result.stderr.startswith(says), result.stderr)
                    self.assertEqual(len(result.stderr.splitlines()), 1)


class GoodLogs(unittest.TestCase):
    # file name, content, expected description
    CASES = [
        ("one run", NAME, GOOD, "performance log, 1 run, 100 iterations, change period 1"),
        ("three appended runs", NAME, log_text("performance", 1, runs=3),
         "performance log, 3 runs, 100 iterations, change period 1"),
        ("diversity log of zeros, two runs", NAME.replace("Performance", "Diversity"),
         log_text("diversity", 1, runs=2),
         "diversity log, 2 runs, 100 iterations, change period 1"),
        ("change period 3, two runs", NAME.replace("_S_1_", "_S_3_"),
         log_text("performance", 3, runs=2),
         "performance log, 2 runs, 300 iterations, change period 3"),
        ("end of line added after the closing", NAME, GOOD + "\n",
         "performance log, 1 run, 100 iterations, change period 1"),
        ("renamed: the period comes from the line count", "results.txt",
         log_text("performance", 2, runs=2),
         "performance log, 2 runs, 200 iterations, change period 2"),
    ]

    def test_described(self):
        with tempfile.TemporaryDirectory() as tmp:
            for case, name, content, expected in self.CASES:
                with self.subTest(case):
                    folder = os.path.join(tmp, case.replace(" ", "_").replace(":", ""))
                    os.mkdir(folder)
                    log = Case(folder, name, content)
                    result = run_tool("--check", log.path)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(result.stderr, "")
                    means = " ".join(closing_numbers(content))
                    self.assertEqual(result.stdout,
                                     f"{log.path}: {expected}, mean {means}\n")


if __name__ == "__main__":
    TOOL = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
