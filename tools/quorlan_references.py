"""References of an (instance, change degree), and the error measures they give.

A references file (tools/reference_optima) is CSV with the header

    instance,sha256,degree,environment,weights_sha256,length,status,lower_bound,solver,solver_version,seconds

one row per environment (0, a trial's first, to 99): the length of an
optimal tour of that environment as the program counts a tour's length
(status optimal), or of the best known tour (status best_known) with a
lower bound on every tour's length. Every trial of an (instance, degree)
sees the same environments, whatever the change period and the
evaporation rate, so one file serves every experiment at that degree.

Error measures, in %, with ref(e) the reference of environment e:

- offline error per iteration: (best since change - ref(e)) / ref(e) * 100,
  e the iteration's environment; a trial's offline error is its mean over
  the trial's iterations, as offline performance is the mean of best since
  change; the experiment's is the mean over its trials, and its curve the
  mean over trials per iteration.
- best-before-change error: the error at the last iteration of each
  environment (just before the change), averaged over the environments of
  the trial; then over the trials.

From a trace (trace_errors) every trial's figures are known. From a
performance log alone (log_errors) only the mean curve and the mean errors
are: the log holds per iteration the mean over trials of best since change,
and as ref(e) is the same for every trial, the error of that mean is the
mean of the trials' errors. Per-trial figures, and so spreads and tests,
need traces: FROM_LOGS_NOTE says so for a table.

A reference that is not proven optimal is a tour that may be beaten, so
the error measured from it can only understate the error from the optimum:
figures that use one carry NOT_PROVEN_MARK, explained by NOT_PROVEN_NOTE.
"""

import csv
import hashlib
import math

COLUMNS = ("instance", "sha256", "degree", "environment", "weights_sha256", "length",
           "status", "lower_bound", "solver", "solver_version", "seconds")
OPTIMAL = "optimal"
BEST_KNOWN = "best_known"
ENVIRONMENTS = 100      # environments 0 to 99 are scored in a trial

NOT_PROVEN_MARK = "\u2021"  # a double dagger (compare_runs marks rows from logs with a dagger)
NOT_PROVEN_NOTE = (NOT_PROVEN_MARK + " uses references not proven optimal (best known tours): "
                   "the error from the optimum can only be larger.")
FROM_LOGS_NOTE = ("From logs: mean curve and mean errors only (the error of the mean over trials "
                  "is the mean of the trials' errors); per-trial figures need traces.")


class ReferencesError(Exception):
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

    def __init__(self, path, instance, sha256, degree, by_environment):
        self.path = path
        self.instance = instance
        self.sha256 = sha256
        self.degree = degree            # the degree's text, "%.2f"
        self.by_environment = by_environment

    def length(self, environment):
        return self.by_environment[environment].length

    def proven(self, environment):
        return self.by_environment[environment].proven

    def all_proven(self, environments=None):
        chosen = self.by_environment if environments is None else environments
        return all(self.by_environment[e].proven for e in chosen)

    def check_for(self, instance_sha256, degree, what="the run"):
        """Refuses, with one line, references of another instance content or degree."""
        if instance_sha256 != self.sha256:
            raise ReferencesError(
                f"{self.path}: references of another instance: {self.instance} with SHA-256 "
                f"{self.sha256[:12]}..., but {what} ran on an instance with SHA-256 {instance_sha256[:12]}...")
        if float(degree) != float(self.degree):
            raise ReferencesError(f"{self.path}: references at change degree {self.degree}, "
                                  f"but {what} ran at change degree {float(degree):.2f}")

    def check_covers(self, environments):
        missing = sorted(set(environments) - set(self.by_environment))
        if missing:
            shown = ", ".join(str(e) for e in missing[:5]) + (", ..." if len(missing) > 5 else "")
            raise ReferencesError(f"{self.path}: no reference for environment {shown}; "
                                  "run tools/reference_optima for them")


def instance_sha256(path):
    with open(path, "rb") as file:
        return hashlib.sha256(file.read()).hexdigest()


def _whole(text):
    return text.isdigit() or (text.startswith("-") and text[1:].isdigit())


def read_references(path):
    """All rows of a references file, checked; raises ReferencesError with one line."""
    try:
        with open(path, newline="") as file:
            rows = list(csv.reader(file))
    except OSError as error:
        raise ReferencesError(f"{path}: cannot read: {error.strerror}") from None
    except (csv.Error, UnicodeDecodeError):
        raise ReferencesError(f"{path}: not a references file (not CSV text)") from None
    if not rows or tuple(rows[0]) != COLUMNS:
        raise ReferencesError(f"{path}: not a references file: its first line must be "
                              + ",".join(COLUMNS))
    by_environment = {}
    first = None
    for number, fields in enumerate(rows[1:], start=2):
        if len(fields) != len(COLUMNS):
            raise ReferencesError(f"{path}:{number}: {len(fields)} fields, not {len(COLUMNS)}")
        row = dict(zip(COLUMNS, fields))
        if first is None:
            first = row
        if (row["sha256"], row["degree"]) != (first["sha256"], first["degree"]):
            raise ReferencesError(f"{path}:{number}: a row of another instance or degree than line 2's")
        if not all(_whole(row[key]) for key in ("environment", "length", "lower_bound")):
            raise ReferencesError(f"{path}:{number}: environment, length and lower_bound must be whole numbers")
        if row["status"] not in (OPTIMAL, BEST_KNOWN):
            raise ReferencesError(f"{path}:{number}: status must be {OPTIMAL} or {BEST_KNOWN}")
        reference = Reference(row)
        if not 0 <= reference.environment < ENVIRONMENTS or reference.environment in by_environment:
            raise ReferencesError(f"{path}:{number}: environment {reference.environment} "
                                  "is outside 0 to 99 or given twice")
        if reference.length <= 0 or reference.lower_bound > reference.length or (
                reference.proven and reference.lower_bound != reference.length):
            raise ReferencesError(f"{path}:{number}: length {reference.length} and lower bound "
                                  f"{reference.lower_bound} do not fit status {reference.status}")
        by_environment[reference.environment] = reference
    if first is None:
        raise ReferencesError(f"{path}: no references in the file")
    return References(path, first["instance"], first["sha256"], first["degree"], by_environment)


def load_for(path, instance_sha256_of_run, degree, what="the run"):
    """read_references, then check_for: the usual way in."""
    references = read_references(path)
    references.check_for(instance_sha256_of_run, degree, what)
    return references


def error_percent(length, reference):
    return (length - reference) / reference * 100.0


class TrialErrors:
    """One trial's error measures."""

    def __init__(self, curve, offline_error, best_before_change_error, proven):
        self.curve = curve                                  # per iteration, %
        self.offline_error = offline_error                  # mean of the curve
        self.best_before_change_error = best_before_change_error
        self.proven = proven                                # every reference used is optimal


def trial_errors(best_since_change, environments, references):
    """A trial from its rows: best since change and environment per iteration, in order."""
    if len(best_since_change) != len(environments) or not environments:
        raise ValueError("a trial needs one environment per iteration")
    references.check_covers(environments)
    curve = [error_percent(best, references.length(e)) for best, e in zip(best_since_change, environments)]
    before_change = [curve[k] for k in range(len(curve))
                     if k + 1 == len(curve) or environments[k + 1] != environments[k]]
    return TrialErrors(curve, math.fsum(curve) / len(curve),
                       math.fsum(before_change) / len(before_change),
                       references.all_proven(set(environments)))


class RunErrors:
    """An experiment's error measures: per trial (None from logs) and their means."""

    def __init__(self, trials, curve, offline_error, best_before_change_error, proven, from_logs):
        self.trials = trials                    # [TrialErrors], or None from a log
        self.curve = curve                      # mean over trials, per iteration
        self.offline_error = offline_error
        self.best_before_change_error = best_before_change_error
        self.proven = proven
        self.from_logs = from_logs

    @property
    def mark(self):
        """NOT_PROVEN_MARK when a reference used is not proven optimal, else ""."""
        return "" if self.proven else NOT_PROVEN_MARK


def trace_errors(best_since_change_by_trial, change_period, references):
    """From a trace: per trial, its best since change per iteration (a trace's rows)."""
    iterations = len(best_since_change_by_trial[0])
    if any(len(trial) != iterations for trial in best_since_change_by_trial):
        raise ValueError("the trials have different numbers of iterations")
    environments = environments_of(iterations, change_period)
    per_trial = [trial_errors(best, environments, references) for best in best_since_change_by_trial]
    curve = [math.fsum(t.curve[k] for t in per_trial) / len(per_trial) for k in range(iterations)]
    return RunErrors(per_trial, curve,
                     math.fsum(t.offline_error for t in per_trial) / len(per_trial),
                     math.fsum(t.best_before_change_error for t in per_trial) / len(per_trial),
                     all(t.proven for t in per_trial), from_logs=False)


def environments_of(iterations, change_period):
    """The environment of each iteration of a trial: a change after every change_period-th."""
    return [k // change_period for k in range(iterations)]


def log_errors(mean_best_since_change, change_period, references):
    """From a performance log's per-iteration means (its "%.2f" values): no per-trial figures."""
    environments = environments_of(len(mean_best_since_change), change_period)
    mean = trial_errors(mean_best_since_change, environments, references)
    return RunErrors(None, mean.curve, mean.offline_error, mean.best_before_change_error,
                     mean.proven, from_logs=True)
