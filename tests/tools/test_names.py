"""The names of quorlan's files as the tools read and make them
(names.py): every row of data/log_names.tsv read back to its settings (or
refused, or not taken for a log), made again from them, with its journal's
name; the program's own table of names, options included; and the names
the built quorlan gives its logs and its journal.

    python3 test_names.py QUORLAN SOURCE-DIR
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

QUORLAN = SOURCE = None
names = settings = options = None
TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "log_names.tsv")


def rows():
    with open(TABLE) as file:
        for line in file:
            if not line.startswith("#"):
                yield line.rstrip("\n").split("\t")


class Table(unittest.TestCase):
    def test_every_name(self):
        for row in rows():
            name, verdict = row[:2]
            with self.subTest(name):
                if verdict == "not a log":
                    self.assertIsNone(names.parse(name))
                    continue
                if verdict.startswith("refused: "):
                    with self.assertRaisesRegex(names.NameRefused,
                                                re.escape(verdict[len("refused: "):])):
                        names.parse(name, "the file")
                    continue
                kind, degree, period, rate, instance, journal, segment = row[2:]
                words = [] if segment == "-" else segment.split("_")
                extra = tuple(zip(words[0::2], words[1::2]))
                found = names.parse(name)
                self.assertEqual((found.kind, found.degree, found.period, found.rate,
                                  found.instance, found.extra),
                                 (kind, degree, int(period), rate, instance, extra))
                self.assertEqual(names.log_name(kind, degree, int(period), rate, instance,
                                                extra), name)
                self.assertEqual(names.journal_of(os.path.join("folder", name)),
                                 os.path.join("folder", journal))


class TheProgramsTable(unittest.TestCase):
    """The program's own table of names (tests/data/log_names.tsv, which the
    C++ tests read too): a run is named, and its journal, as the tools name
    them from its settings and options, and read back; a refused command
    line is refused by settings.py and options.py in the same words."""

    COLUMNS = ("instance", "degree", "period", "rate", "parameters", "performance",
               "diversity", "journal", "refusal")

    def rows(self):
        path = os.path.join(SOURCE, "tests", "data", "log_names.tsv")
        if not os.path.exists(path):
            self.skipTest("no tests/data/log_names.tsv in this tree")
        with open(path) as file:
            lines = [line.rstrip("\n").split("\t") for line in file if not line.startswith("#")]
        header, found = lines[0], lines[1:]
        if not all(column in header for column in self.COLUMNS):
            self.skipTest(f"tests/data/log_names.tsv has the columns {header}")
        return [dict(zip(header, row)) for row in found]

    def test_every_row(self):
        for row in self.rows():
            with self.subTest(row["performance"] if row["refusal"] == "-" else row["refusal"]):
                values = (row["degree"], row["period"], row["rate"])
                given = ([] if row["parameters"] == "-" else
                         [word.split("=", 1) for word in row["parameters"].split()])
                if row["refusal"] != "-":
                    if row["refusal"].startswith(("the change", "the evaporation", "--")):
                        with self.assertRaises((settings.SettingError,
                                                options.OptionError)) as caught:
                            for name, value in given:
                                options.option(name).read(value)
                            settings.change_degree(values[0])
                            settings.change_period(values[1])
                            settings.evaporation_rate(values[2])
                        self.assertEqual(str(caught.exception), row["refusal"])
                    continue
                logged = {name: options.option(name).logged_text(value) for name, value in given}
                extra = options.non_design(logged)
                numbers = (settings.change_degree(values[0]), settings.change_period(values[1]),
                           settings.evaporation_rate(values[2]))
                for kind in ("performance", "diversity"):
                    made = names.log_name(kind, *numbers, row["instance"], extra)
                    self.assertEqual(made, row[kind])
                    self.assertEqual((names.parse(made).instance, names.parse(made).extra),
                                     (row["instance"], extra))
                    self.assertEqual(names.journal_of(made), row["journal"])


class TheProgramsNames(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        shutil.copy(os.path.join(SOURCE, "data", "eil51.tsp"), self.tmp)

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def test_logs_and_journal(self):
        # Values as a user types them: the names carry them as logged.
        arguments = ["eil51.tsp", "5e-1", "+10", "2E-2"]
        run = subprocess.Popen([QUORLAN, *arguments], cwd=self.tmp, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                               env=dict(os.environ, QUORLAN_THREADS="1"))
        for line in run.stdout:
            if line.startswith(b"-------------Run: 2-"):
                break
        journals = [n for n in os.listdir(self.tmp) if n.endswith(".journal")]
        run.send_signal(signal.SIGTERM)
        run.communicate(timeout=120)
        self.assertEqual(run.returncode, 4)
        log = names.log_name("performance", 0.5, 10, 0.02, "eil51.tsp")
        self.assertEqual(journals, [os.path.basename(names.journal_of(log))])
        # Resumed to the end: the two logs are named so.
        finished = subprocess.run([QUORLAN, *arguments], cwd=self.tmp, capture_output=True,
                                  stdin=subprocess.DEVNULL, timeout=300)
        self.assertEqual(finished.returncode, 0, finished.stderr)
        self.assertEqual(sorted(n for n in os.listdir(self.tmp) if n.endswith(".txt")),
                         sorted([names.log_name("diversity", 0.5, 10, 0.02, "eil51.tsp"), log]))
        self.assertEqual(names.parse(log).settings(),
                         (("degree", "0.50"), ("period", "10"), ("rate", "0.02")))


if __name__ == "__main__":
    QUORLAN = os.path.abspath(sys.argv.pop(1))
    SOURCE = os.path.abspath(sys.argv.pop(1))
    sys.path.insert(0, os.path.join(SOURCE, "tools"))
    from quorlan_tools import names, options, settings  # noqa: E402,F811
    unittest.main(verbosity=2)
