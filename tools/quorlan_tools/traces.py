"""Reading quorlan's per-trial traces, the files QUORLAN_TRACE=FILE.csv asks for.

A trace is a plain CSV: its column row, then one row per trial and
iteration, trials in order and each trial's iterations in order. Where its
numbers come from (the instance, the settings, the program's version, ...)
stands beside it, in its companion FILE.csv-metadata.json (the "CSV on the
Web" name for it): a JSON object with the provenance, the CSV's size and
SHA-256, and a schema of the columns, which is where the columns are
defined: the CSV's column row must be the schema's names, and the tools
take each value by its column's name (COLUMNS_READ). Traces of the earlier
form held the provenance in the CSV itself, as comment lines "# key: value"
before the column row; read_trace reads both and gives the same
provenance: each value as the text it had in the comment lines.

A file is a trace (is_trace) when its first line is "# quorlan trace" (the
earlier form), or when its companion starts with exactly the bytes of
METADATA_MARK, which names quorlan as the generator. A CSV that looks
meant as one (looks_like_trace: a companion beside it, or a first line
that begins with the trial and iteration columns) and is not one is
refused, never passed over for the log of the same run.

best_since_change is what the performance log averages, diversity what the
diversity log averages. read_trace checks every row against the
provenance and against the run's rules, and raises TraceError naming the
file and line of the first disagreement. When the instance the provenance
names is found beside the trace (as in a run_grid experiment folder), its
size and checksum must be the provenance's.
"""

import hashlib
import json
import os

from quorlan_tools import factors, inputs, options
from quorlan_tools.failures import Refused

MARK = "# quorlan trace"
METADATA_MARK = ('{\n  "@context": "http://www.w3.org/ns/csvw",\n'
                 '  "generator": "quorlan",\n')
# The columns the tools read, by name, and how each is read.
COLUMNS_READ = {"trial": int, "iteration": int, "environment": int,
                "best_since_change": int, "best_in_trial": int, "diversity": float}
REQUIRED = ("instance", "change_degree", "change_period", "evaporation_rate",
            "trials", "iterations", "rows")

PERFORMANCE = "performance"
DIVERSITY = "diversity"


class TraceError(Refused):
    """A trace that cannot be read, is cut short, or disagrees with its provenance."""


def metadata_path(path):
    """The companion of the trace at path."""
    return path + "-metadata.json"


def _starts_with(path, expected):
    return inputs.head(path, len(expected)) == expected


def is_trace(path):
    """Whether the file is a trace, by the rule above (False for what cannot be read)."""
    if not os.path.isfile(path):
        return False
    return (_starts_with(path, (MARK + "\n").encode())
            or _starts_with(metadata_path(path), METADATA_MARK.encode()))


def looks_like_trace(path):
    """Whether the file is a trace or is meant as one."""
    return (is_trace(path) or os.path.lexists(metadata_path(path))
            or (os.path.isfile(path) and _starts_with(path, b"trial,iteration,")))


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
        self.periods = periods_of(provenance)
        self.columns = ()               # the column names, as the trace defines them
        self.best_since_change = []     # [trial][iteration], ints
        self.diversity = []             # [trial][iteration], floats

    def settings(self):
        """The run's settings (factors.py): the options the provenance
        records, the design's value of any it does not (a trace of a build
        before the options)."""
        given = [(option.name, self.provenance[option.key]) for option in options.OPTIONS
                 if option.key in self.provenance]
        try:
            return factors.settings_of(self.instance, "%.2f" % self.degree, self.period,
                                       "%.2f" % self.evaporation, given)
        except options.OptionError as error:
            raise TraceError(f"{self.path}: its provenance records {error}") from None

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


def _header(path, lines):
    """The provenance of an earlier-form trace, where each key stands, and
    the number of its column line."""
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
    missing = [key for key in REQUIRED if key not in provenance]
    if missing:
        raise TraceError(f"{path}:{number}: the header has no '{missing[0]}' line")
    if number > len(lines):
        raise TraceError(f"{path}:{number}: expected the column row, found the end of the file")
    _check_provenance(path, provenance, f"{path}:{number}")
    return provenance, {key: f"{path}:{line}" for key, line in lines_of.items()}, number


def _read_companion(path):
    companion = metadata_path(path)
    try:
        text = inputs.read_whole(companion).decode("utf-8")
    except inputs.InputRefused as error:
        raise TraceError(f"{path}: its companion, which tells where its numbers come from "
                         f"and defines its columns: {error}") from None
    except UnicodeDecodeError as error:
        raise TraceError(f"{companion}: not a text file (byte {error.start})") from None
    try:
        # Numbers as they are written, so that a setting keeps all its digits.
        metadata = json.loads(text, parse_float=str, parse_int=str)
    except ValueError as error:
        raise TraceError(f"{companion}: not JSON: {error}") from None
    if not isinstance(metadata, dict) or metadata.get("generator") != "quorlan":
        raise TraceError(f"{companion}: not the companion of a quorlan trace "
                         f"(no \"generator\": \"quorlan\")")
    return companion, metadata


def _metadata(path):
    """The provenance in a trace's companion, each value as the earlier form's
    comment line held it, the schema's column names, and the whole companion."""
    companion, metadata = _read_companion(path)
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
    schema = metadata.get("tableSchema")
    columns = schema.get("columns") if isinstance(schema, dict) else None
    if (not isinstance(columns, list) or not columns
            or not all(isinstance(c, dict) and isinstance(c.get("name"), str) for c in columns)):
        raise TraceError(f"{companion}: it has no tableSchema with the names of the columns")
    return flat, [column["name"] for column in columns], metadata


def _check_pairing(path, data, metadata):
    """The companion was written with this very CSV."""
    companion = metadata_path(path)
    for key, found in (("csv_bytes", str(len(data))),
                       ("csv_sha256", hashlib.sha256(data).hexdigest())):
        if key not in metadata:
            raise TraceError(f"{companion}: it has no {key}, so it cannot tell whether "
                             f"{path} is its CSV")
        if metadata[key] != found:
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
            raise TraceError(f"{place}: {key} '{provenance[key]}' is not a whole number") from None
    for key in ("change_degree", "evaporation_rate"):
        try:
            float(provenance[key])
        except ValueError:
            raise TraceError(f"{path}: {key} '{provenance[key]}' is not a number") from None
    period, trials = int(provenance["change_period"]), int(provenance["trials"])
    iterations, rows = int(provenance["iterations"]), int(provenance["rows"])
    try:
        periods = periods_of(provenance)
    except ValueError:
        raise TraceError(f"{place}: periods '{provenance['periods']}' is not a whole "
                         f"number") from None
    if period < 1 or trials < 1 or iterations != periods * period:
        raise TraceError(f"{path}: the header's change period {period} and {iterations} "
                         f"iterations per trial do not agree (a trial is "
                         f"{periods} change periods), or it has no trial")
    if rows != trials * iterations:
        raise TraceError(f"{path}: the header promises {rows} rows, but {trials} trials of "
                         f"{iterations} iterations are {trials * iterations}")


def periods_of(provenance):
    """The change periods per trial the provenance records (the design's 100
    where it does not: a trace of a build before the options)."""
    return int(provenance.get("periods", options.BY_NAME["periods"].design))


def _check_instance(path, provenance, places):
    """The instance beside the trace, if it is there, is the one the header names."""
    instance = os.path.join(os.path.dirname(path), provenance["instance"])
    try:
        data = inputs.read_whole(instance)
    except inputs.InputRefused:
        return
    for key, found in (("instance_bytes", str(len(data))),
                       ("instance_sha256", hashlib.sha256(data).hexdigest())):
        if key in provenance and provenance[key] != found:
            raise TraceError(f"{places[key]}: {key} {provenance[key]}, but the "
                             f"instance {instance} beside the trace has {found}")


def _column_indexes(path, line, names, where):
    """Where each column the tools read stands in the rows."""
    if line != ",".join(names):
        raise TraceError(f"{path}:{where}: the column row {line[:60]!r} is not the columns "
                         f"its {'companion' if where == 1 else 'header'} defines")
    missing = [name for name in COLUMNS_READ if name not in names]
    if missing:
        raise TraceError(f"{path}: it has no column {missing[0]}")
    return {name: names.index(name) for name in COLUMNS_READ}


def read_trace(path):
    """Return the Trace in path, or raise TraceError."""
    text = inputs.read_program_text(path, "utf-8", "trace")
    data = text.encode("utf-8")     # the very bytes read: UTF-8 goes there and back
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    metadata = None
    if lines and lines[0] == MARK:
        provenance, places, columns_line = _header(path, lines)
        names = lines[columns_line - 1].split(",")
    else:
        provenance, names, metadata = _metadata(path)
        companion = metadata_path(path)
        _check_provenance(path, provenance, companion)
        places = {key: companion for key in provenance}
        columns_line = 1
    _check_instance(path, provenance, places)
    trace = Trace(path, provenance)
    trace.columns = tuple(names)
    index = _column_indexes(path, lines[columns_line - 1] if lines else "", names,
                            columns_line)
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
    _read_rows(trace, lines, columns_line, names, index)
    return trace


def _field(fields, index, name, path, number):
    text = fields[index[name]]
    try:
        return COLUMNS_READ[name](text)
    except ValueError:
        raise TraceError(f"{path}:{number}: {name} '{text}' is not a "
                         f"{'whole number' if COLUMNS_READ[name] is int else 'number'}") from None


def _read_rows(trace, lines, columns_line, names, index):
    path = trace.path
    number = columns_line
    for trial in range(1, trace.trials + 1):
        lengths, diversities = [], []
        best_in_trial = None
        for iteration in range(1, trace.iterations + 1):
            number += 1
            fields = lines[number - 1].split(",")
            if len(fields) != len(names):
                raise TraceError(f"{path}:{number}: expected {len(names)} fields, "
                                 f"found {len(fields)}")
            row = {name: _field(fields, index, name, path, number) for name in COLUMNS_READ}
            if (row["trial"], row["iteration"]) != (trial, iteration):
                raise TraceError(f"{path}:{number}: expected trial {trial} iteration "
                                 f"{iteration}, found trial {row['trial']} iteration "
                                 f"{row['iteration']}")
            if row["environment"] != (iteration - 1) // trace.period:
                raise TraceError(f"{path}:{number}: environment {row['environment']} at "
                                 f"iteration {iteration}, but with change period "
                                 f"{trace.period} it is {(iteration - 1) // trace.period}")
            since_change = row["best_since_change"]
            best_in_trial = (since_change if best_in_trial is None
                             else min(best_in_trial, since_change))
            if row["best_in_trial"] != best_in_trial:
                raise TraceError(f"{path}:{number}: best in trial {row['best_in_trial']}, but "
                                 f"the best since the trial's start is {best_in_trial}")
            if not 0.0 <= row["diversity"] <= 1.0:
                raise TraceError(f"{path}:{number}: diversity {fields[index['diversity']]} is "
                                 f"not from 0 to 1")
            lengths.append(since_change)
            diversities.append(row["diversity"])
        trace.best_since_change.append(lengths)
        trace.diversity.append(diversities)
