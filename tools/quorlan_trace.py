"""Reading quorlan's per-trial traces, the files QUORLAN_TRACE=FILE.csv asks for.

A trace is a plain CSV: the column names, then one row per trial and
iteration, trials in order and each trial's iterations in order:

    trial,iteration,environment,iteration_best,best_since_change,best_in_trial,diversity

Where its numbers come from (the instance, the four arguments, the
program's version, ...) stands beside it, in its companion FILE.csv-metadata.json
(the "CSV on the Web" name for it): a JSON object with the provenance, the
CSV's size and SHA-256, and a schema of the columns. Traces of the earlier
form held the provenance in the CSV itself, as comment lines "# key: value"
before the column names; read_trace reads both and gives the same
provenance: each value as the text it had in the comment lines.

A file is a trace (is_trace) when its first line is "# quorlan trace" (the
earlier form), or when its first line is exactly the column names and its
companion starts with exactly the bytes of METADATA_MARK, which names quorlan
as the generator.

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
import json
import os

MARK = "# quorlan trace"
COLUMNS = ("trial,iteration,environment,iteration_best,best_since_change,"
           "best_in_trial,diversity")
METADATA_MARK = ('{\n  "@context": "http://www.w3.org/ns/csvw",\n'
                 '  "generator": "quorlan",\n')
ITERATIONS_PER_PERIOD = 100     # a trial lasts 100 change periods
REQUIRED = ("instance", "change_degree", "change_period", "evaporation_rate",
            "trials", "iterations", "rows")

PERFORMANCE = "performance"
DIVERSITY = "diversity"


class TraceError(Exception):
    """A trace that cannot be read, is cut short, or disagrees with its header."""


def metadata_path(path):
    """The companion of the trace at path."""
    return path + "-metadata.json"


def _starts_with(path, expected):
    try:
        with open(path, "rb") as file:
            return file.read(len(expected)) == expected
    except OSError:
        return False


def is_trace(path):
    """Whether the file is a trace, by the rule above (False for what cannot be read)."""
    if not os.path.isfile(path):
        return False
    if _starts_with(path, (MARK + "\n").encode()):
        return True
    return (_starts_with(path, (COLUMNS + "\n").encode())
            and _starts_with(metadata_path(path), METADATA_MARK.encode()))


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
        raise TraceError(f"{path}:1: not a quorlan trace (it starts neither with the column "
                         f"names nor with '{MARK}')")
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
    number += 1
    if number > len(lines) or lines[number - 1] != COLUMNS:
        found = lines[number - 1][:40] if number <= len(lines) else "the end of the file"
        missing = [key for key in REQUIRED if key not in provenance]
        if missing:
            raise TraceError(f"{path}:{number}: the header has no '{missing[0]}' line")
        raise TraceError(f"{path}:{number}: expected the column names '{COLUMNS[:30]}...', "
                         f"found {found!r}")
    _check_provenance(path, provenance, f"{path}:{number}")
    return provenance, {key: f"{path}:{line}" for key, line in lines_of.items()}, number


def _metadata(path, data):
    """The provenance in a trace's companion, each value as the earlier form's
    comment line held it, and the whole companion."""
    companion = metadata_path(path)
    try:
        with open(companion, "rb") as file:
            text = file.read().decode("utf-8")
    except OSError as error:
        raise TraceError(f"{path}: its companion {companion}, which tells where its numbers "
                         f"come from, cannot be read: {error.strerror or error}")
    except UnicodeDecodeError as error:
        raise TraceError(f"{companion}: not a text file (byte {error.start})")
    try:
        # Numbers as they are written, so that a setting keeps all its digits.
        metadata = json.loads(text, parse_float=str, parse_int=str)
    except ValueError as error:
        raise TraceError(f"{companion}: not JSON: {error}")
    if not isinstance(metadata, dict) or metadata.get("generator") != "quorlan":
        raise TraceError(f"{companion}: not the companion of a quorlan trace "
                         f"(no \"generator\": \"quorlan\")")
    provenance = metadata.get("provenance")
    if not isinstance(provenance, dict):
        raise TraceError(f"{companion}: it has no provenance object")
    flat = {}
    for key, value in provenance.items():
        if isinstance(value, list):
            value = " ".join(str(v) for v in value)
        elif not isinstance(value, str):
            raise TraceError(f"{companion}: provenance {key} is neither a text nor a number")
        flat[key] = value
    return flat, metadata


def _check_pairing(path, data, metadata):
    """The companion was written with this very CSV."""
    companion = metadata_path(path)
    for key, found in (("csv_bytes", str(len(data))),
                       ("csv_sha256", hashlib.sha256(data).hexdigest())):
        if key in metadata and metadata[key] != found:
            raise TraceError(f"{companion}: {key} {metadata[key]}, but {path} has {found}: "
                             f"the two files are not of the same run")


def _check_provenance(path, provenance, place):
    """The provenance's settings and sizes agree; place is where an error points."""
    for key in REQUIRED:
        if key not in provenance:
            raise TraceError(f"{place}: the header has no '{key}' line")
    for key in ("change_period", "trials", "iterations", "rows"):
        try:
            int(provenance[key])
        except ValueError:
            raise TraceError(f"{place}: {key} '{provenance[key]}' is not a whole number")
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


def _check_instance(path, provenance, places):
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
            raise TraceError(f"{places[key]}: {key} {provenance[key]}, but the "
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
    metadata = None
    if lines and lines[0] == COLUMNS:
        provenance, metadata = _metadata(path, data)
        companion = metadata_path(path)
        _check_provenance(path, provenance, companion)
        places = {key: companion for key in provenance}
        columns_line = 1
    else:
        provenance, places, columns_line = _header(path, lines)
    _check_instance(path, provenance, places)
    trace = Trace(path, provenance)
    rows = len(lines) - columns_line
    expected = trace.trials * trace.iterations
    if rows < expected:
        raise TraceError(f"{path}:{len(lines) + 1}: the trace is cut short: {rows} rows of "
                         f"the {expected} its header promises")
    if rows > expected:
        raise TraceError(f"{path}:{columns_line + expected + 1}: more rows than the "
                         f"{expected} its header promises")
    if metadata is not None:
        _check_pairing(path, data, metadata)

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
