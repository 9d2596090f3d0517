"""Reading quorlan's performance and diversity logs.

Each log holds one or more runs, appended one after the other. A run is
max_iterations lines of per-iteration averages ("%.2f"), a blank line, the
line "Statistical results", a line of per-trial average for each of its
trials (30, or --trials; the log's name tells), and the closing
fields "Mean <mean>\\t \\tStd Dev <std dev>" followed by "\\t " in a
performance log and by " " in a diversity log, without an end of line: the
next run appended to the same log starts on that line. Line ends are the
program's, a line feed alone: a log with CRLF line ends has been through
another program and is refused, by name.

parse_log() reads every run of a log and checks it: the layout, the
closing fields against the per-trial averages, the two blocks against each
other, the kind and the change period against the log's name (names.parse,
which also refuses a name no run can have), and the counts of trials and
of periods against the name's (a log without quorlan's name is taken to
have the design's: 30 trials of 100 periods). A log is refused while a run
with its settings is unfinished beside it (its journal, or the rollback
record of an append that was stopped). Every refusal is a LogError: one
line naming the file and line.
"""

import math
import os
import re

from quorlan_tools import inputs, names, options
from quorlan_tools.failures import Refused

TRIALS = options.BY_NAME["trials"].design
PERIODS = options.BY_NAME["periods"].design     # change periods per trial
PERFORMANCE = "performance"
DIVERSITY = "diversity"

VALUE = re.compile(r"-?\d+\.\d\d\Z")
# The closing fields; group 3 tells the two kinds of log apart.
CLOSING = re.compile(r"Mean (-?\d+\.\d{6})\t \tStd Dev (-?\d+\.\d{6})(\t | )")

# The closing mean and standard deviation are printed with six decimals from
# unrounded per-trial averages; recomputed from the two-decimal lines they
# can differ by a little over 0.005.
TOLERANCE = 0.01


class LogError(Refused):
    """A log that cannot be read or is not in the expected layout."""


class Run:
    """One run of a log: its per-iteration and per-trial averages."""

    def __init__(self, path, number, kind, iterations, trials, mean, stdev, periods):
        self.path = path
        self.number = number        # 1-based position in its log
        self.runs_in_log = 1
        self.kind = kind
        self.iterations = iterations
        self.trials = trials
        self.mean = mean
        self.stdev = stdev
        self.periods = periods      # change periods per trial
        self.period = len(iterations) // periods
        self.name = None            # the names.LogName of the log's name, if it has one


def show(line):
    """A line as it should appear in an error message."""
    if line is None:
        return "the end of the file"
    if len(line) > 40:
        line = line[:40] + "..."
    return repr(line)


def mean(values):
    return sum(values) / len(values)


def stdev(values, centre):
    if len(values) <= 1:
        return 0.0
    return math.sqrt(sum((v - centre) ** 2 for v in values) / (len(values) - 1))


class Lines:
    """The lines of a log, with a cursor; a line can be cut at the front."""

    def __init__(self, path, text):
        self.path = path
        self.lines = text.split("\n")
        self.index = 0

    def current(self):
        return self.lines[self.index] if self.index < len(self.lines) else None

    def advance(self):
        self.index += 1

    def rest_is_blank(self):
        return all(line.strip() == "" for line in self.lines[self.index:])

    def error(self, message):
        return LogError(f"{self.path}:{self.index + 1}: {message}")

    def values(self):
        found = []
        while self.current() is not None and VALUE.match(self.current()):
            found.append(float(self.current()))
            self.advance()
        return found


def counts(name):
    """The trials and the change periods per trial of a log's runs: its
    name's, else the design's."""
    given = dict(name.extra) if name is not None else {}
    return (int(given.get("trials", TRIALS)), int(given.get("periods", PERIODS)))


def parse_run(lines, number, trials_expected, periods):
    iterations = lines.values()
    line = lines.current()
    if not iterations:
        raise lines.error(
            f"expected a per-iteration average such as 1234.50, found {show(line)}")
    if line is None:
        raise lines.error(
            f"run {number}: the file ends after {len(iterations)} per-iteration "
            f"averages, before 'Statistical results'")
    if line != "":
        raise lines.error(
            f"run {number}: expected another per-iteration average or the blank line "
            f"before 'Statistical results', found {show(line)}")
    if len(iterations) % periods:
        raise lines.error(
            f"run {number} has {len(iterations)} per-iteration averages, "
            f"but a run has {periods} per iteration of its change period")
    lines.advance()
    if lines.current() != "Statistical results":
        raise lines.error(
            f"run {number}: expected 'Statistical results', found {show(lines.current())}")
    lines.advance()
    trials = lines.values()
    if len(trials) != trials_expected:
        raise lines.error(
            f"run {number} has {len(trials)} per-trial averages after "
            f"'Statistical results', expected {trials_expected}")
    line = lines.current()
    match = CLOSING.match(line) if line is not None else None
    if not match:
        raise lines.error(
            f"run {number}: expected the closing 'Mean <mean> Std Dev <std dev>' "
            f"fields, found {show(line)}")
    kind = PERFORMANCE if match.group(3) == "\t " else DIVERSITY
    closing_mean, closing_stdev = float(match.group(1)), float(match.group(2))
    check_closing(lines, number, iterations, trials, closing_mean, closing_stdev)
    rest = line[match.end():]
    if rest:
        lines.lines[lines.index] = rest     # the next run starts here
    else:
        lines.advance()
    return Run(lines.path, number, kind, iterations, trials, closing_mean, closing_stdev,
               periods)


def check_closing(lines, number, iterations, trials, closing_mean, closing_stdev):
    """The closing fields and both blocks are of one run."""
    trial_mean = mean(trials)
    if abs(trial_mean - closing_mean) > TOLERANCE:
        raise lines.error(
            f"run {number}: closing Mean {closing_mean:f} differs from the mean "
            f"{trial_mean:.6f} of its {len(trials)} per-trial averages")
    if abs(stdev(trials, trial_mean) - closing_stdev) > TOLERANCE:
        raise lines.error(
            f"run {number}: closing Std Dev {closing_stdev:f} differs from the standard "
            f"deviation {stdev(trials, trial_mean):.6f} of its per-trial averages")
    if abs(mean(iterations) - trial_mean) > TOLERANCE:
        raise lines.error(
            f"run {number}: its per-iteration averages (mean {mean(iterations):.6f}) "
            f"and per-trial averages (mean {trial_mean:.6f}) do not come from one run")


def check_finished(path):
    """Refuses a log that a run with its settings has not finished with."""
    # quorlan leaves this record only when it was stopped while appending.
    if os.path.lexists(path + ".rollback"):
        raise LogError(f"{path}: a run was stopped while appending to it ({path}.rollback); "
                       "run quorlan again with the same arguments in the same folder to roll it back")
    journal = names.journal_of(path)
    if journal is not None and os.path.lexists(journal):
        raise LogError(f"{path}: a run with these arguments is unfinished ({journal} lies beside it); "
                       "run quorlan again with the same arguments in the same folder to finish it, "
                       "or remove the journal")


def read_text(path):
    text = inputs.read_program_text(path, "ascii", "log")
    if text.strip() == "":
        raise LogError(f"{path}: empty, there is no run in it")
    return text


def parse_log(path):
    """Return the runs of one log, or raise LogError (names.NameRefused for
    a name no run can have)."""
    name = names.parse(os.path.basename(path), path)
    check_finished(path)
    lines = Lines(path, read_text(path))
    trials, periods = counts(name)
    runs = []
    while not lines.rest_is_blank():
        runs.append(parse_run(lines, len(runs) + 1, trials, periods))
    for run in runs:
        run.runs_in_log = len(runs)
        run.name = name
        if run.kind != runs[0].kind:
            raise LogError(
                f"{path}: run {run.number} closes like a {run.kind} log, "
                f"run 1 like a {runs[0].kind} log")
        if name is not None:
            check_name(path, run, name)
    return runs


def check_name(path, run, name):
    if run.kind != name.kind:
        raise LogError(
            f"{path}: named as a {name.kind} log, but run {run.number} "
            f"closes like a {run.kind} log")
    if name.period != run.period:
        raise LogError(
            f"{path}: named for change period {name.period} "
            f"({name.period * run.periods} iterations), but run {run.number} "
            f"has {len(run.iterations)} per-iteration averages")
