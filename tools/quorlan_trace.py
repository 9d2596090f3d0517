"""Reading quorlan's per-trial traces, the files QUORLAN_TRACE=FILE.csv asks for.

A trace starts with comment lines "# key: value" that tell where its numbers
come from (the instance, the four arguments, the program's version, ...),
then the column names, then one row per trial and iteration, trials in
order and each trial's iterations in order:

    trial,iteration,environment,iteration_best,best_since_change,best_in_trial,diversity

best_since_change is what the performance log averages, diversity what the
diversity log averages. iteration_best is the shortest ant of the iteration
once the local search has refined the one it refines; as the local search
measures lengths its own way, that ant can come out longer than it went in,
so neither best_since_change nor iteration_best bounds the other. read_trace checks every row against the header and
against the run's rules, and raises TraceError naming the file and line of
the first disagreement. When the instance the header names is found beside
the trace (as in a run_grid experiment folder), its size and checksum must
be the header's.
"""

import hashlib
import os

MARK = "# quorlan trace"
COLUMNS = ("trial,iteration,environment,iteration_best,best_since_change,"
           "best_in_trial,diversity")
ITERATIONS_PER_PERIOD = 100     # a trial lasts 100 change periods
REQUIRED = ("instance", "change_degree", "change_period", "evaporation_rate",
            "trials", "iterations", "rows")

PERFORMANCE = "performance"
DIVERSITY = "diversity"


class TraceError(Exception):
    """A trace that cannot be read, is cut short, or disagrees with its header."""


def is_trace(path):
    """Whether the file starts like a trace (False for what cannot be read)."""
    try:
        with open(path, "rb") as file:
            return file.read(len(MARK)) == MARK.encode()
    except OSError:
        return False


class Trace:
    """One run's rows: per trial, per iteration."""

    def __init__(self, path, provenance):
        self.path = path
        self.provenance = provenance
        self.instance = os.path.basename(provenance["instance"])
        self.degree = float(provenance["change_degree"])
        self.period = int(provenance["change_period"])
        self.evaporation = float(provenance["evaporation_rate"])
        self.trials = int(provenance["trials"])
        self.iterations = int(provenance["iterations"])
        self.best_since_change = []     # [trial][iteration], ints
        self.diversity = []             # [trial][iteration], floats

    def table(self, measure):
        return self.best_since_change if measure == PERFORMANCE else self.diversity

    def trial_averages(self, measure=PERFORMANCE):
        """Each trial's average over its iterations, summed in the program's order."""
        averages = []
        for row in self.table(measure):
            total = 0.0
            for value in row:
                total += float(value)
            averages.append(total / self.iterations)
        return averages

    def iteration_averages(self, measure=PERFORMANCE):
        """Each iteration's average over the trials, summed in the program's order."""
        table = self.table(measure)
        averages = []
        for k in range(self.iterations):
            total = 0.0
            for row in table:
                total += float(row[k])
            averages.append(total / self.trials)
        return averages


def _whole(text, path, number, what):
    try:
        value = int(text)
    except ValueError:
        raise TraceError(f"{path}:{number}: {what} '{text}' is not a whole number")
    return value


def _header(path, lines):
    """The provenance of a trace and the number of the column line."""
    if not lines or lines[0] != MARK:
        raise TraceError(f"{path}:1: not a quorlan trace (it does not start with '{MARK}')")
    provenance = {}
    lines_of = {}
    number = 1
    while number < len(lines) and lines[number].startswith("#"):
        line = lines[number]
        number += 1
        key, colon, value = line[1:].strip().partition(":")
        if not colon:
            raise TraceError(f"{path}:{number}: expected '# key: value', found {line[:40]!r}")
        provenance[key.strip()] = value.strip()
        lines_of[key.strip()] = number
    for key in REQUIRED:
        if key not in provenance:
            raise TraceError(f"{path}:{number + 1}: the header has no '{key}' line")
    number += 1
    if number > len(lines) or lines[number - 1] != COLUMNS:
        found = lines[number - 1][:40] if number <= len(lines) else "the end of the file"
        raise TraceError(f"{path}:{number}: expected the column names '{COLUMNS[:30]}...', "
                         f"found {found!r}")
    for key in ("change_period", "trials", "iterations", "rows"):
        _whole(provenance[key], path, number, key)
    for key in ("change_degree", "evaporation_rate"):
        try:
            float(provenance[key])
        except ValueError:
            raise TraceError(f"{path}: {key} '{provenance[key]}' is not a number")
    period, trials = int(provenance["change_period"]), int(provenance["trials"])
    iterations, rows = int(provenance["iterations"]), int(provenance["rows"])
    if period < 1 or trials < 1 or iterations != ITERATIONS_PER_PERIOD * period:
        raise TraceError(f"{path}: the header's change period {period} and {iterations} "
                         f"iterations per trial do not agree (a trial is "
                         f"{ITERATIONS_PER_PERIOD} change periods), or it has no trial")
    if rows != trials * iterations:
        raise TraceError(f"{path}: the header promises {rows} rows, but {trials} trials of "
                         f"{iterations} iterations are {trials * iterations}")
    return provenance, lines_of, number


def _check_instance(path, provenance, lines_of):
    """The instance beside the trace, if it is there, is the one the header names."""
    instance = os.path.join(os.path.dirname(path), provenance["instance"])
    try:
        with open(instance, "rb") as file:
            data = file.read()
    except OSError:
        return
    for key, found in (("instance_bytes", str(len(data))),
                       ("instance_sha256", hashlib.sha256(data).hexdigest())):
        if key in provenance and provenance[key] != found:
            raise TraceError(f"{path}:{lines_of[key]}: {key} {provenance[key]}, but the "
                             f"instance {instance} beside the trace has {found}")


def read_trace(path):
    """Return the Trace in path, or raise TraceError."""
    try:
        with open(path, "rb") as file:
            data = file.read()
    except OSError as error:
        raise TraceError(f"{path}: cannot read: {error.strerror or error}")
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as error:
        raise TraceError(f"{path}: not a text file (byte {error.start})")
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    provenance, lines_of, columns_line = _header(path, lines)
    _check_instance(path, provenance, lines_of)
    trace = Trace(path, provenance)
    rows = len(lines) - columns_line
    expected = trace.trials * trace.iterations
    if rows < expected:
        raise TraceError(f"{path}:{len(lines) + 1}: the trace is cut short: {rows} rows of "
                         f"the {expected} its header promises")
    if rows > expected:
        raise TraceError(f"{path}:{columns_line + expected + 1}: more rows than the "
                         f"{expected} its header promises")

    number = columns_line
    for trial in range(1, trace.trials + 1):
        lengths, diversities = [], []
        best_in_trial = None
        for iteration in range(1, trace.iterations + 1):
            number += 1
            fields = lines[number - 1].split(",")
            if len(fields) != 7:
                raise TraceError(f"{path}:{number}: expected 7 fields, found {len(fields)}")
            t, k, environment, _, since_change, in_trial = (
                _whole(field, path, number, name) for field, name in
                zip(fields[:6], COLUMNS.split(",")))
            if (t, k) != (trial, iteration):
                raise TraceError(f"{path}:{number}: expected trial {trial} iteration "
                                 f"{iteration}, found trial {t} iteration {k}")
            if environment != (iteration - 1) // trace.period:
                raise TraceError(f"{path}:{number}: environment {environment} at iteration "
                                 f"{iteration}, but with change period {trace.period} it is "
                                 f"{(iteration - 1) // trace.period}")
            best_in_trial = since_change if best_in_trial is None else min(best_in_trial,
                                                                           since_change)
            if in_trial != best_in_trial:
                raise TraceError(f"{path}:{number}: best in trial {in_trial}, but the best "
                                 f"since the trial's start is {best_in_trial}")
            try:
                diversity = float(fields[6])
            except ValueError:
                raise TraceError(f"{path}:{number}: diversity '{fields[6]}' is not a number")
            if not 0.0 <= diversity <= 1.0:
                raise TraceError(f"{path}:{number}: diversity {fields[6]} is not from 0 to 1")
            lengths.append(since_change)
            diversities.append(diversity)
        trace.best_since_change.append(lengths)
        trace.diversity.append(diversities)
    return trace
