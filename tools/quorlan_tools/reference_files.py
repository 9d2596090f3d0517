"""References of an (instance, change degree, environment seed, kind of
change, cycle): the files of tools/reference_optima.

A references file is CSV with the header

    instance,sha256,degree,environment_seed,change,cycle,environment,weights_sha256,length,status,lower_bound,solver,solver_version,seconds

one row per environment (0, a trial's first, up to the last a run scores,
99 of the design's 100 periods): the length of an optimal tour of that
environment as the program counts a tour's length (status optimal), or of
the best known tour (status best_known) with a lower bound on every tour's
length; or a length given by the user (status given: taken as the
optimum, proven or not). Under swaps every environment is the static
instance with its cities permuted, so every row holds the static optimum.
Every trial of an (instance, degree, environment seed, kind, cycle) sees
the same environments, environment k the k-th of the environment stream,
whatever the change period, the rate, the number of periods and every
other option, so one file serves every experiment with those five. Under a
cycle of M the rows are environments 0 to M - 1, and environment k's
reference is environment k mod M's. A file of an earlier header, without
environment_seed or without change and cycle, is of seed 1, traffic and no cycle,
the only ones runs had then. read_references checks every row;
References.check_for refuses a file of another instance content, degree,
environment seed, kind of change or cycle.
"""

import csv
import hashlib
import io

from quorlan_tools import inputs
from quorlan_tools.failures import Refused

COLUMNS = ("instance", "sha256", "degree", "environment_seed", "change", "cycle", "environment",
           "weights_sha256", "length", "status", "lower_bound", "solver", "solver_version",
           "seconds")
# Every run's before the options, as a file without those columns has them.
DESIGN_ENVIRONMENT = {"environment_seed": "1", "change": "traffic", "cycle": "none"}
EARLIER_COLUMNS = tuple(column for column in COLUMNS if column not in DESIGN_ENVIRONMENT)
SEED_COLUMNS = tuple(column for column in COLUMNS if column not in ("change", "cycle"))
HEADERS = (COLUMNS, SEED_COLUMNS, EARLIER_COLUMNS)   # this tool's, then its earlier ones
DESIGN_SEED = DESIGN_ENVIRONMENT["environment_seed"]
OPTIMAL = "optimal"
BEST_KNOWN = "best_known"
GIVEN = "given"
STATUSES = (OPTIMAL, BEST_KNOWN, GIVEN)
# The columns every row of a file shares.
KEYS = ("sha256", "degree", "environment_seed", "change", "cycle")


class ReferencesError(Refused):
    """A references file that cannot be read, or is not for the run it is used with."""


class Reference:
    def __init__(self, row):
        self.environment = int(row["environment"])
        self.length = int(row["length"])
        self.status = row["status"]
        self.lower_bound = int(row["lower_bound"])
        self.weights_sha256 = row["weights_sha256"]
        self.solver = row["solver"]
        self.solver_version = row["solver_version"]
        self.seconds = float(row["seconds"])
        self.row = row

    @property
    def proven(self):
        return self.status == OPTIMAL


class References:
    """The rows of one references file, by environment."""

    def __init__(self, path, instance, sha256, degree, environment_seed, by_environment,
                 change="traffic", cycle="none"):
        self.path = path
        self.instance = instance
        self.sha256 = sha256
        self.degree = degree            # the degree's text, "%.2f"
        self.environment_seed = environment_seed    # its text, a whole number
        self.change = change            # traffic or swap
        self.cycle = cycle              # "none" or M's text
        self.by_environment = by_environment

    def row_of(self, environment):
        """The row environment k's reference is in: k's, or under a cycle of
        M, k mod M's."""
        return environment if self.cycle == "none" else environment % int(self.cycle)

    def reference(self, environment):
        return self.by_environment[self.row_of(environment)]

    def length(self, environment):
        return self.reference(environment).length

    def proven(self, environment):
        return self.reference(environment).proven

    def all_proven(self, environments=None):
        chosen = self.by_environment if environments is None else environments
        return all(self.reference(e).proven for e in chosen)

    def check_for(self, instance_sha256, degree, environment_seed, what="the run",
                  change="traffic", cycle="none"):
        """Refuses, with one line, references of another instance content,
        degree, environment seed, kind of change or cycle."""
        if instance_sha256 != self.sha256:
            raise ReferencesError(
                f"{self.path}: references of another instance: {self.instance} with SHA-256 "
                f"{self.sha256[:12]}..., but {what} ran on an instance with SHA-256 {instance_sha256[:12]}...")
        if float(degree) != float(self.degree):
            raise ReferencesError(f"{self.path}: references at change degree {self.degree}, "
                                  f"but {what} ran at change degree {float(degree):.2f}")
        if int(environment_seed) != int(self.environment_seed):
            raise ReferencesError(f"{self.path}: references of environment seed "
                                  f"{self.environment_seed}, but {what} ran with environment "
                                  f"seed {environment_seed}")
        # The degree means another thing under each kind: never one for another.
        if change != self.change:
            raise ReferencesError(f"{self.path}: references of --change={self.change}, but "
                                  f"{what} ran with --change={change}")
        if cycle != self.cycle:
            raise ReferencesError(f"{self.path}: references of --cycle={self.cycle}, but "
                                  f"{what} ran with --cycle={cycle}")

    def check_covers(self, environments):
        missing = sorted({self.row_of(e) for e in environments} - set(self.by_environment))
        if missing:
            shown = ", ".join(str(e) for e in missing[:5]) + (", ..." if len(missing) > 5 else "")
            raise ReferencesError(f"{self.path}: no reference for environment {shown}; "
                                  "run tools/reference_optima for them")


def instance_sha256(path):
    """The SHA-256 of the instance file's bytes; InputRefused where it cannot be read."""
    return hashlib.sha256(inputs.read_whole(path)).hexdigest()


def _whole(text):
    return text.isdigit() or (text.startswith("-") and text[1:].isdigit())


def read_references(path):
    """All rows of a references file, checked; raises ReferencesError with one line."""
    try:
        rows = list(csv.reader(io.StringIO(inputs.read_whole(path).decode("utf-8"), newline="")))
    except inputs.InputRefused as error:
        raise ReferencesError(str(error)) from None
    except (csv.Error, UnicodeDecodeError):
        raise ReferencesError(f"{path}: not a references file (not CSV text)") from None
    if not rows or tuple(rows[0]) not in HEADERS:
        raise ReferencesError(f"{path}: not a references file: its first line must be "
                              + ",".join(COLUMNS))
    header = tuple(rows[0])
    by_environment = {}
    first = None
    for number, fields in enumerate(rows[1:], start=2):
        if len(fields) != len(header):
            raise ReferencesError(f"{path}:{number}: {len(fields)} fields, not {len(header)}")
        row = dict(zip(header, fields))
        for key, design in DESIGN_ENVIRONMENT.items():
            row.setdefault(key, design)
        if first is None:
            first = row
        if any(row[key] != first[key] for key in KEYS):
            raise ReferencesError(f"{path}:{number}: a row of another instance, degree, "
                                  f"environment seed, kind of change or cycle than line 2's")
        if row["change"] not in ("traffic", "swap") or not (
                row["cycle"] == "none" or (row["cycle"].isdigit() and int(row["cycle"]) >= 2)):
            raise ReferencesError(f"{path}:{number}: change must be traffic or swap, and cycle "
                                  f"none or a whole number of at least 2")
        if not all(_whole(row[key]) for key in ("environment_seed", "environment", "length",
                                                 "lower_bound")):
            raise ReferencesError(f"{path}:{number}: environment_seed, environment, length and "
                                  f"lower_bound must be whole numbers")
        if row["status"] not in STATUSES:
            raise ReferencesError(f"{path}:{number}: status must be {OPTIMAL}, {BEST_KNOWN} "
                                  f"or {GIVEN}")
        reference = Reference(row)
        if reference.environment < 0 or reference.environment in by_environment:
            raise ReferencesError(f"{path}:{number}: environment {reference.environment} "
                                  "is below 0 or given twice")
        if reference.lower_bound <= 0 or reference.lower_bound > reference.length or (
                reference.status != BEST_KNOWN and reference.lower_bound != reference.length):
            raise ReferencesError(f"{path}:{number}: length {reference.length} and lower bound "
                                  f"{reference.lower_bound} do not fit status {reference.status}")
        by_environment[reference.environment] = reference
    if first is None:
        raise ReferencesError(f"{path}: no references in the file")
    if first["cycle"] != "none" and any(e >= int(first["cycle"]) for e in by_environment):
        raise ReferencesError(f"{path}: a row of environment {max(by_environment)}, past the "
                              f"cycle of {first['cycle']} environments")
    return References(path, first["instance"], first["sha256"], first["degree"],
                      first["environment_seed"], by_environment, first["change"], first["cycle"])


def load_for(path, instance_sha256_of_run, degree, environment_seed=DESIGN_SEED,
             what="the run", change="traffic", cycle="none"):
    """read_references, then check_for: the usual way in."""
    references = read_references(path)
    references.check_for(instance_sha256_of_run, degree, environment_seed, what, change, cycle)
    return references
