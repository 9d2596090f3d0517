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

A reference is the length of a tour of its environment, so no run can find
a shorter one: a run that did is refused (the references are of other
environments, or not optimal), and no error is below 0. A reference that is
not proven optimal is a best known tour with a lower bound on every tour:
the optimum lies between the two, and the error from the optimum between
the error from the best known tour (ends "low") and the error from the
lower bound (ends "high"). Such an error is not one number: figures that
use one are shown as that interval, marked NOT_PROVEN_MARK and explained by
NOT_PROVEN_NOTE, and are not tested. Where every reference used is proven
the two ends are the same number, the error.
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
NOT_PROVEN_NOTE = (NOT_PROVEN_MARK + " uses references not proven optimal (best known tours "
                   "with a lower bound): the error from the optimum lies in the interval shown, "
                   "from the error against the best known tours to the error against their "
                   "lower bounds; it is not tested.")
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
        if reference.lower_bound <= 0 or reference.lower_bound > reference.length or (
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


class Ends:
    """Both ends of one error measure, in %: from the references' lengths
    (low) and from their lower bounds (high); the same where proven."""

    def __init__(self, low, high):
        self.low = low
        self.high = high


class TrialErrors:
    """One trial's error measures."""

    def __init__(self, curve, curve_high, offline_error, best_before_change_error, proven):
        self.curve = curve                                  # per iteration, %, low end
        self.curve_high = curve_high                        # per iteration, %, high end
        self.offline_error = offline_error                  # Ends: means of the curves
        self.best_before_change_error = best_before_change_error   # Ends
        self.proven = proven                                # every reference used is optimal


def check_not_beaten(lengths, environments, references, where):
    """Refuses references of which a run found a shorter tour: where(k) names
    the k-th length (a trial's iteration, or a log's mean over its trials)."""
    for k, (length, environment) in enumerate(zip(lengths, environments)):
        reference = references.by_environment[environment]
        if length < reference.length:
            kind = ("the optimum" if reference.proven else "the best known tour")
            fix = ("the references are not of these runs' environments" if reference.proven
                   else "it is not optimal; make the references again without --time-limit "
                        "or with a longer one")
            raise ReferencesError(f"{where(k)} (environment {environment}) is {length}, "
                                  f"shorter than {kind} {reference.length} of "
                                  f"{references.path}: {fix}")


def _mean(values):
    return math.fsum(values) / len(values)


def trial_errors(best_since_change, environments, references):
    """A trial from its rows: best since change and environment per iteration,
    in order. The caller has checked that no length beats its reference."""
    if len(best_since_change) != len(environments) or not environments:
        raise ValueError("a trial needs one environment per iteration")
    references.check_covers(environments)
    low = [error_percent(best, references.length(e))
           for best, e in zip(best_since_change, environments)]
    high = [error_percent(best, references.by_environment[e].lower_bound)
            for best, e in zip(best_since_change, environments)]
    last = [k for k in range(len(low)) if k + 1 == len(low) or environments[k + 1] != environments[k]]
    return TrialErrors(low, high, Ends(_mean(low), _mean(high)),
                       Ends(_mean([low[k] for k in last]), _mean([high[k] for k in last])),
                       references.all_proven(set(environments)))


class RunErrors:
    """An experiment's error measures: per trial (None from logs) and their means."""

    def __init__(self, trials, curve, curve_high, offline_error, best_before_change_error,
                 proven, from_logs):
        self.trials = trials                    # [TrialErrors], or None from a log
        self.curve = curve                      # mean over trials, per iteration, low end
        self.curve_high = curve_high            # the same, high end
        self.offline_error = offline_error      # Ends
        self.best_before_change_error = best_before_change_error   # Ends
        self.proven = proven
        self.from_logs = from_logs

    @property
    def mark(self):
        """NOT_PROVEN_MARK when a reference used is not proven optimal, else ""."""
        return "" if self.proven else NOT_PROVEN_MARK


def trace_errors(best_since_change_by_trial, change_period, references, what="the run"):
    """From a trace: per trial, its best since change per iteration (a trace's rows)."""
    iterations = len(best_since_change_by_trial[0])
    if any(len(trial) != iterations for trial in best_since_change_by_trial):
        raise ValueError("the trials have different numbers of iterations")
    environments = environments_of(iterations, change_period)
    references.check_covers(environments)
    for number, trial in enumerate(best_since_change_by_trial, 1):
        check_not_beaten(trial, environments, references,
                         lambda k: f"{what}: trial {number}, iteration {k + 1}: its best since "
                                   f"the change")
    per_trial = [trial_errors(best, environments, references) for best in best_since_change_by_trial]

    def over_trials(value):
        return Ends(_mean([value(t).low for t in per_trial]), _mean([value(t).high for t in per_trial]))

    return RunErrors(per_trial,
                     [_mean([t.curve[k] for t in per_trial]) for k in range(iterations)],
                     [_mean([t.curve_high[k] for t in per_trial]) for k in range(iterations)],
                     over_trials(lambda t: t.offline_error),
                     over_trials(lambda t: t.best_before_change_error),
                     all(t.proven for t in per_trial), from_logs=False)


def environments_of(iterations, change_period):
    """The environment of each iteration of a trial: a change after every change_period-th."""
    return [k // change_period for k in range(iterations)]


def log_errors(mean_best_since_change, change_period, references, what="the run"):
    """From a performance log's per-iteration means (its "%.2f" values): no
    per-trial figures. A mean below a reference means a trial below it (and
    a mean printed below a whole number is below it unrounded)."""
    environments = environments_of(len(mean_best_since_change), change_period)
    references.check_covers(environments)
    check_not_beaten(mean_best_since_change, environments, references,
                     lambda k: f"{what}: at iteration {k + 1} the mean best since the change "
                               f"over the trials")
    mean = trial_errors(mean_best_since_change, environments, references)
    return RunErrors(None, mean.curve, mean.curve_high, mean.offline_error,
                     mean.best_before_change_error, mean.proven, from_logs=True)
