"""The tools write only their own files: compare_runs -o, plot_logs -o and
reference_optima -o refuse, with one line and status 2 and before any work,
a name that is one of their inputs, a file they did not write (a log's
trace companion, the instance copy, DONE, any other file), a FIFO, a
device, a symbolic link, a folder or a name in a missing folder, and leave
every file as it was; an output of their own is replaced whole.

    python3 test_outputs.py SOURCE-DIR
"""

import os
import shutil
import stat
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from scratch import ScratchCase  # noqa: E402
from synthetic_log import run_text  # noqa: E402
from synthetic_trace import write_trace  # noqa: E402

SOURCE = None
LOG = "Performance_D_0.10_S_1_Evap_0.02_eil51.tsp.txt"


def tool(name):
    return os.path.join(SOURCE, "tools", name)


def snapshot(folder):
    """Every entry below folder: its kind, inode and bytes."""
    found = {}
    for root, folders, files in os.walk(folder):
        for name in folders + files:
            path = os.path.join(root, name)
            info = os.lstat(path)
            content = None
            if stat.S_ISREG(info.st_mode):
                with open(path, "rb") as file:
                    content = file.read()
            elif stat.S_ISLNK(info.st_mode):
                content = os.readlink(path)
            found[path] = (stat.S_IFMT(info.st_mode), info.st_ino, content)
    return found


class Targets(ScratchCase):
    def setUp(self):
        super().setUp()
        self.experiment = os.path.join(self.tmp, "eil51.tsp_D_0.10_S_1_Evap_0.02")
        os.mkdir(self.experiment)
        self.log = self.path("eil51.tsp_D_0.10_S_1_Evap_0.02", LOG)
        with open(self.log, "w") as file:
            file.write(run_text("performance", 1, seed=1))
        shutil.copy(os.path.join(SOURCE, "data", "eil51.tsp"), self.experiment)
        open(os.path.join(self.experiment, "DONE"), "w").close()
        self.trace = write_trace(self.path("trace.csv"), [10, 11, 12], rho="0.5")
        with open(self.trace + "-metadata.json", "w") as file:
            file.write("{}\n")
        # A log whose name ends in .png, as plot_logs takes any name for a log.
        self.png_log = self.path("log.png")
        shutil.copy(self.log, self.png_log)
        with open(self.path("notes.md"), "w") as file:
            file.write("a researcher's own notes\n")
        os.mkfifo(self.path("fifo.md"))
        os.mkdir(self.path("folder.md"))
        os.symlink("notes.md", self.path("link.md"))
        os.symlink("nowhere.md", self.path("dangling.md"))

    def device(self, name):
        """A copy of /dev/null's device node, where this user may make one."""
        path = self.path(name)
        try:
            os.mknod(path, 0o600 | stat.S_IFCHR, os.makedev(1, 3))
        except PermissionError:
            return None
        return path

    def refused(self, command, target, says):
        before = snapshot(self.tmp)
        result = subprocess.run(command, capture_output=True, text=True, cwd=self.tmp,
                                stdin=subprocess.DEVNULL, timeout=120)
        name = os.path.basename(command[0])
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertEqual(result.stdout, "")
        self.assertEqual(result.stderr.count("\n"), 1, result.stderr)
        self.assertTrue(result.stderr.startswith(f"{name}: {target}: not written: "),
                        result.stderr)
        self.assertIn(says, result.stderr)
        self.assertEqual(snapshot(self.tmp), before)

    # target, what the refusal says
    def cases(self, suffix):
        return [
            (self.path(f"fifo{suffix}") if suffix == ".md" else None, "not a regular file"),
            (self.path("folder.md") if suffix == ".md" else None, "a folder, not a file"),
            (self.path("link.md") if suffix == ".md" else None, "a symbolic link"),
            (self.path("dangling.md") if suffix == ".md" else None, "a symbolic link"),
            (self.path("notes.md") if suffix == ".md" else None, "was not written by"),
            (self.trace + "-metadata.json", "was not written by"),
            (os.path.join(self.experiment, "eil51.tsp"), "was not written by"),
            (os.path.join(self.experiment, "DONE"), "was not written by"),
            (self.path("missing", "out" + suffix), "no folder"),
        ]

    def test_compare_runs(self):
        # The log is read from the experiment's folder, the trace is named.
        for target, says in self.cases(".md") + [(self.log, "was not written by"),
                                                 (self.trace, "one of the inputs")]:
            if target is not None:
                with self.subTest(target):
                    self.refused([tool("compare_runs"), self.experiment, self.trace, "-o", target],
                                 target, says)
        device = self.device("device.md")
        if device:
            self.refused([tool("compare_runs"), self.experiment, self.trace, "-o", device],
                         device, "not a regular file")

    def test_plot_logs(self):
        self.refused([tool("plot_logs"), self.png_log, "-o", self.png_log], self.png_log,
                     "one of the inputs")
        for target, says in [(self.path("notes.png"), "was not written by"),
                             (self.path("missing", "x.png"), "no folder")]:
            with self.subTest(target):
                if "missing" not in target:
                    shutil.copy(self.png_log, target)
                self.refused([tool("plot_logs"), self.log, "-o", target], target, says)
        # The SVG --svg would write beside the image is checked too.
        with open(self.path("figure.svg"), "w") as file:
            file.write("<svg/>\n")
        self.refused([tool("plot_logs"), self.log, "--svg", "-o", self.path("figure.png")],
                     self.path("figure.svg"), "was not written by")

    def test_reference_optima(self):
        instance = os.path.join(self.experiment, "eil51.tsp")
        targets = [(instance, "one of the inputs"), (self.path("fifo.md"), "not a regular file"),
                   (self.path("link.md"), "a symbolic link"),
                   (self.path("notes.md"), "was not written by")]
        device = self.device("device.csv")
        if device:
            targets.append((device, "not a regular file"))
        for target, says in targets:
            with self.subTest(target):
                self.refused([tool("reference_optima"), instance, "0.5", "-o", target], target,
                             says)

    def test_a_full_standard_output_is_one_line(self):
        other = write_trace(self.path("other.csv"), [20, 21, 22], rho="0.02")
        with open("/dev/full", "w") as full:
            result = subprocess.run([tool("compare_runs"), self.trace, other], stdout=full,
                                    stderr=subprocess.PIPE, text=True, timeout=120)
        if result.returncode == 3:
            self.skipTest(result.stderr.strip())
        self.assertEqual((result.returncode, result.stderr),
                         (1, "compare_runs: standard output: a write failed (No space left on "
                             "device)\n"))

    def test_an_own_output_is_replaced_whole(self):
        table = self.path("table.md")
        command = [tool("compare_runs"), self.trace,
                   write_trace(self.path("other.csv"), [20, 21, 22], rho="0.02"), "-o", table]
        first = subprocess.run(command, capture_output=True, text=True, timeout=120)
        if first.returncode == 3:
            self.skipTest(first.stderr.strip())
        self.assertEqual(first.returncode, 0, first.stderr)
        with open(table, "a") as file:
            file.write("an edit\n")
        again = subprocess.run(command, capture_output=True, text=True, timeout=120)
        self.assertEqual(again.returncode, 0, again.stderr)
        with open(table) as file:
            self.assertNotIn("an edit", file.read())
        self.assertEqual([name for name in os.listdir(self.tmp) if "partial" in name], [])


if __name__ == "__main__":
    SOURCE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
