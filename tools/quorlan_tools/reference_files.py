"""References of an (instance, change degree, environment seed): the files
of tools/reference_optima.

A references file is CSV with the header

    instance,sha256,degree,environment_seed,environment,weights_sha256,length,status,lower_bound,solver,solver_version,seconds

one row per environment (0, a trial's first, up to the last a run scores,
99 of the design's 100 periods): the length of an optimal tour of that
environment as the program counts a tour's length (status optimal), or of
the best known tour (status best_known) with a lower bound on every tour's
length. Every trial of an (instance, degree, environment seed) sees the
same environments, environment k the k-th of the environment stream,
whatever the change period, the rate, the number of periods and every
other option, so one file serves every experiment with those three. A file
of the earlier header, without environment_seed, is of seed 1, the only
one runs had then. read_references checks every row; References.check_for
refuses a file of another instance content, degree or environment seed.
"""

import csv
import hashlib
import io

from quorlan_tools import inputs
from quorlan_tools.failures import Refused

COLUMNS = ("instance", "sha256", "degree", "environment_seed", "environment",
           "weights_sha256", "length", "status", "lower_bound", "solver", "solver_version",
           "seconds")
EARLIER_COLUMNS = tuple(column for column in COLUMNS if column != "environment_seed")
DESIGN_SEED = "1"       # the environment seed of every run before the option
OPTIMAL = "optimal"
BEST_KNOWN = "best_known"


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

    def __init__(self, path, instance, sha256, degree, environment_seed, by_environment):
        self.path = path
        self.instance = instance
        self.sha256 = sha256
        self.degree = degree            # the degree's text, "%.2f"
        self.environment_seed = environment_seed    # its text, a whole number
        self.by_environment = by_environment

    def length(self, environment):
        return self.by_environment[environment].length

    def proven(self, environment):
        return self.by_environment[environment].proven

    def all_proven(self, environments=None):
        chosen = self.by_environment if environments is None else environments
        return all(self.by_environment[e].proven for e in chosen)

    def check_for(self, instance_sha256, degree, environment_seed, what="the run"):
        """Refuses, with one line, references of another instance content,
        degree or environment seed."""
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

    def check_covers(self, environments):
        missing = sorted(set(environments) - set(self.by_environment))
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
    if not rows or tuple(rows[0]) not in (COLUMNS, EARLIER_COLUMNS):
        raise ReferencesError(f"{path}: not a references file: its first line must be "
                              + ",".join(COLUMNS))
    header = tuple(rows[0])
    by_environment = {}
    first = None
    for number, fields in enumerate(rows[1:], start=2):
        if len(fields) != len(header):
            raise ReferencesError(f"{path}:{number}: {len(fields)} fields, not {len(header)}")
        row = dict(zip(header, fields))
        row.setdefault("environment_seed", DESIGN_SEED)
        if first is None:
            first = row
        if any(row[key] != first[key] for key in ("sha256", "degree", "environment_seed")):
            raise ReferencesError(f"{path}:{number}: a row of another instance, degree or "
                                  f"environment seed than line 2's")
        if not all(_whole(row[key]) for key in ("environment_seed", "environment", "length",
                                                 "lower_bound")):
            raise ReferencesError(f"{path}:{number}: environment_seed, environment, length and "
                                  f"lower_bound must be whole numbers")
        if row["status"] not in (OPTIMAL, BEST_KNOWN):
            raise ReferencesError(f"{path}:{number}: status must be {OPTIMAL} or {BEST_KNOWN}")
        reference = Reference(row)
        if reference.environment < 0 or reference.environment in by_environment:
            raise ReferencesError(f"{path}:{number}: environment {reference.environment} "
                                  "is below 0 or given twice")
        if reference.lower_bound <= 0 or reference.lower_bound > reference.length or (
                reference.proven and reference.lower_bound != reference.length):
            raise ReferencesError(f"{path}:{number}: length {reference.length} and lower bound "
                                  f"{reference.lower_bound} do not fit status {reference.status}")
        by_environment[reference.environment] = reference
    if first is None:
        raise ReferencesError(f"{path}: no references in the file")
    return References(path, first["instance"], first["sha256"], first["degree"],
                      first["environment_seed"], by_environment)


def load_for(path, instance_sha256_of_run, degree, environment_seed=DESIGN_SEED,
             what="the run"):
    """read_references, then check_for: the usual way in."""
    references = read_references(path)
    references.check_for(instance_sha256_of_run, degree, environment_seed, what)
    return references
