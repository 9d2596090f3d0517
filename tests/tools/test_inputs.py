"""The tools read their inputs strictly: a FIFO or a device where a file is
read (a log, a trace's companion, a grid file, references, an instance) is
refused at once with one line and status 2, never waited on; a trace whose
companion is missing or not its own is refused, never passed over for the
log of the same run beside it.

    python3 test_inputs.py SOURCE-DIR
"""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from scratch import ScratchCase  # noqa: E402
from synthetic_log import run_text  # noqa: E402
from synthetic_trace import trace_text  # noqa: E402

SOURCE = None
LOG = "Performance_D_0.10_S_1_Evap_0.02_eil51.tsp.txt"


def tool(name):
    return os.path.join(SOURCE, "tools", name)


class Inputs(ScratchCase):
    def write(self, name, text):
        with open(self.path(name), "w") as file:
            file.write(text)
        return self.path(name)

    def refused(self, command, says):
        result = subprocess.run(command, capture_output=True, text=True, cwd=self.tmp,
                                stdin=subprocess.DEVNULL, timeout=60)
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertEqual(result.stderr.count("\n"), 1, result.stderr)
        self.assertIn(says, result.stderr)

    def test_special_files_are_refused_at_once(self):
        fifo = self.path("fifo")
        os.mkfifo(fifo)
        log = self.write(LOG, run_text("performance", 1, seed=1))
        trace = self.write("trace.csv", "trial,iteration,environment\n")
        os.mkfifo(trace + "-metadata.json")
        # command, what the one line says
        cases = [([tool("plot_logs"), fifo, "--check"], f"{fifo}: cannot read: not a regular file"),
                 ([tool("compare_runs"), fifo, log], f"{fifo}: cannot read: not a regular file"),
                 ([tool("plot_logs"), trace, "--check"], "its companion, which tells where its "
                                                         "numbers come from"),
                 ([tool("compare_runs"), "--references", fifo, log, log],
                  f"{fifo}: cannot read: not a regular file"),
                 ([tool("run_grid"), fifo, "--list"],
                  f"cannot read the grid file {fifo}: not a regular file"),
                 ([tool("reference_optima"), fifo, "0.5"],
                  f"cannot read the instance {fifo}: not a regular file")]
        for command, says in cases:
            with self.subTest(command[0] + " " + command[1]):
                self.refused(command, says)

    def test_a_trace_with_a_wrong_companion_is_refused_not_passed_over(self):
        # One run's folder: its log, its trace, and the trace's companion missing,
        # of another CSV, or without the names of its columns.
        folder = self.path("run")
        os.mkdir(folder)
        with open(os.path.join(folder, LOG), "w") as file:
            file.write(run_text("performance", 1, seed=1))
        text = trace_text([10, 11, 12], rho="0.02")
        body = text[text.index("trial,"):]
        with open(os.path.join(folder, "trace.csv"), "w") as file:
            file.write(body)
        companion = os.path.join(folder, "trace.csv-metadata.json")
        cases = [(None, "its companion, which tells where its numbers come from"),
                 ('{\n  "@context": "http://www.w3.org/ns/csvw",\n  "generator": "quorlan",\n'
                  '  "csv_bytes": 1, "csv_sha256": "0", "provenance": {}\n}\n',
                  "it has no tableSchema"),
                 ('{"generator": "other"}\n', "not the companion of a quorlan trace")]
        for content, says in cases:
            with self.subTest(says):
                if content is None:
                    if os.path.exists(companion):
                        os.unlink(companion)
                else:
                    with open(companion, "w") as file:
                        file.write(content)
                self.refused([tool("compare_runs"), folder], says)


if __name__ == "__main__":
    SOURCE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
