"""The error measures of a run against its references (reference_files),
in %, with ref(e) the reference of environment e:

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

import math

from quorlan_tools.reference_files import ReferencesError

NOT_PROVEN_MARK = "\u2021"  # a double dagger (compare_runs marks rows from logs with a dagger)
NOT_PROVEN_NOTE = (NOT_PROVEN_MARK + " uses references not proven optimal (best known tours "
                   "with a lower bound): the error from the optimum lies in the interval shown, "
                   "from the error against the best known tours to the error against their "
                   "lower bounds; it is not tested.")
FROM_LOGS_NOTE = ("From logs: mean curve and mean errors only (the error of the mean over trials "
                  "is the mean of the trials' errors); per-trial figures need traces.")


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
        reference = references.reference(environment)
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
    high = [error_percent(best, references.reference(e).lower_bound)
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
