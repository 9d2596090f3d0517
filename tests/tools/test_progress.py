"""The live progress line: on standard error when it is a terminal and standard
output is not; nothing otherwise; standard output the same in every case.

    python3 test_progress.py QUORLAN SOURCE-DIR
"""

import fcntl
import os
import pty
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import unittest

QUORLAN = None
SOURCE = None
ARGS = ["eil51.tsp", "0.1", "1", "0.02"]
COLUMNS = 60
CLEAR = b"\r\x1b[K"
LINE = re.compile(rb"trials done (\d+)/30, trial (\d+) iteration (\d+)/100, "
                  rb"(\d+:\d\d) elapsed, about (--:--|\d+:\d\d) left")


def terminal():
    """A pseudo-terminal COLUMNS wide: (master, slave)."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, COLUMNS, 0, 0))
    return master, slave


def read_all(master):
    data = b""
    while True:
        try:
            chunk = os.read(master, 4096)
        except OSError:     # the slave side is closed
            return data
        if not chunk:
            return data
        data += chunk


def run(folder, stdout_terminal, stderr_terminal, threads=None):
    """Standard output and standard error of one run, as bytes; `threads`
    sets QUORLAN_THREADS (None: the program's own choice)."""
    environment = dict(os.environ)
    environment.pop("QUORLAN_THREADS", None)
    if threads is not None:
        environment["QUORLAN_THREADS"] = str(threads)
    masters, slaves = {}, {}
    for stream, on_terminal in (("stdout", stdout_terminal), ("stderr", stderr_terminal)):
        if on_terminal:
            masters[stream], slaves[stream] = terminal()
    process = subprocess.Popen(
        [QUORLAN, *ARGS], cwd=folder, stdin=subprocess.DEVNULL, env=environment,
        stdout=slaves.get("stdout", subprocess.PIPE),
        stderr=slaves.get("stderr", subprocess.PIPE))
    for slave in slaves.values():
        os.close(slave)
    # Both streams read at once, so that neither fills up and stops the run.
    readers = {stream: (lambda m=master: read_all(m)) for stream, master in masters.items()}
    if not stdout_terminal:
        readers["stdout"] = process.stdout.read
    if not stderr_terminal:
        readers["stderr"] = process.stderr.read
    outputs = {}
    threads = [threading.Thread(target=lambda s=s, r=r: outputs.__setitem__(s, r()))
               for s, r in readers.items()]
    for thread in threads:
        thread.start()
    process.wait(timeout=300)
    for thread in threads:
        thread.join()
    for master in masters.values():
        os.close(master)
    for pipe in (process.stdout, process.stderr):
        if pipe is not None:
            pipe.close()
    assert process.returncode == 0, outputs
    # A terminal turns "\n" into "\r\n".
    return {stream: data.replace(b"\r\n", b"\n") if stream in masters else data
            for stream, data in outputs.items()}


def drawn_lines(stderr):
    """The lines drawn, each after a carriage return and before its erase."""
    return [part[:-len(b"\x1b[K")] for part in stderr[:-len(CLEAR)].split(b"\r")[1:]]


class Progress(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp()
        shutil.copy(os.path.join(SOURCE, "data", "eil51.tsp"), cls.tmp)
        cls.plain = run(cls.tmp, False, False)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp)

    def test_shown_on_a_terminal_when_stdout_is_not_one(self):
        outputs = run(self.tmp, False, True, threads=1)
        self.assertEqual(outputs["stdout"], self.plain["stdout"])
        stderr = outputs["stderr"]
        self.assertTrue(stderr.startswith(b"\r") and stderr.endswith(CLEAR), stderr[-80:])
        drawn = drawn_lines(stderr)
        self.assertGreaterEqual(len(drawn), 1)
        for line in drawn:
            # Never wider than the terminal, so it is redrawn in place.
            self.assertLessEqual(len(line), COLUMNS - 1, line)
        self.assertTrue(drawn[0].startswith(b"trials done 0/30, trial 1 iteration 1/100"),
                        drawn[0])
        self.assertNotIn(b"\n", stderr)

    def test_absent_otherwise(self):
        # standard output on a terminal, standard error on a terminal or not
        for stdout_terminal, stderr_terminal in ((True, True), (True, False), (False, False)):
            with self.subTest(stdout_terminal=stdout_terminal, stderr_terminal=stderr_terminal):
                outputs = run(self.tmp, stdout_terminal, stderr_terminal)
                self.assertEqual(outputs["stderr"], b"")
                self.assertEqual(outputs["stdout"], self.plain["stdout"])

    def test_the_whole_line_on_a_wide_terminal(self):
        global COLUMNS
        saved, COLUMNS = COLUMNS, 200
        try:
            for threads in (1, 4):
                with self.subTest(threads=threads):
                    stderr = run(self.tmp, False, True, threads)["stderr"]
                    shown = 0
                    for line in drawn_lines(stderr):
                        match = LINE.fullmatch(line)
                        self.assertIsNotNone(match, line)
                        done, trial = int(match.group(1)), int(match.group(2))
                        # The trial shown is the first not yet done: every one
                        # before it is done, and later ones may be too.
                        self.assertGreaterEqual(done, trial - 1)
                        if threads == 1:
                            self.assertIn(done, (trial - 1, trial))
                        self.assertGreaterEqual(trial, shown)
                        shown = trial
        finally:
            COLUMNS = saved


if __name__ == "__main__":
    QUORLAN = os.path.abspath(sys.argv.pop(1))
    SOURCE = os.path.abspath(sys.argv.pop(1))
    try:
        for end in pty.openpty():
            os.close(end)
    except OSError as error:
        print(f"SKIP: no pseudo-terminal: {error}")
        sys.exit(77)
    unittest.main(verbosity=2)
