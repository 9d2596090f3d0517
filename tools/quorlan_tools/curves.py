"""plot_logs' curves: what each run of a log, or each trace, draws, and
what it is called.

A Curve is a run's per-iteration mean of the measure (its curve), the
values its box is made of (each trial's average, or each trial's offline
error; None where only the mean is known: a log's offline error), its
trials' own curves for a band (a trace), and, for an offline error whose
references are not all proven optimal, the high end of the interval the
error lies in (then there are no trial figures: each trial's error is an
interval too). Curves are named by what tells their runs apart
(automatic_labels), by the one factor they are compared on (--factor:
then they must be alike in every other), or by the labels given.
"""

import os

from quorlan_tools import factors, logs, traces
from quorlan_tools.error_measures import NOT_PROVEN_MARK, log_errors, trace_errors
from quorlan_tools.failures import Refused
from quorlan_tools.reference_set import instance_sha256_beside

PERFORMANCE = "performance"
DIVERSITY = "diversity"
OFFLINE_ERROR = "offline-error"


class Curve:
    def __init__(self, path, kind, iterations, trials, mean, settings, period, number=1,
                 runs_in_log=1):
        self.path = path
        self.kind = kind
        self.iterations = iterations    # the mean curve
        self.trials = trials            # the box's values, or None (its mean alone)
        self.mean = mean
        self.settings = settings        # the run's settings (factors.py), or None
        self.number = number            # 1-based position in its log
        self.runs_in_log = runs_in_log
        self.period = period            # the change period
        self.source = "log"
        self.per_trial = None           # a trace's [trial][iteration] values
        self.proven = True              # its errors' references all proven optimal
        self.high = None                # not proven: the error curve's high end
        self.high_mean = None           # and its mean's
        self.label_text = None          # its curve's and box's name in the figure
        self.box_text = None            # a shorter name for its box, if any


def from_log(path, measure, reference_set=None):
    """The curves of every run of a log."""
    found = []
    for run in logs.parse_log(path):
        curve = Curve(path, run.kind, run.iterations, run.trials, run.mean,
                      log_settings(run.name), run.period, run.number, run.runs_in_log)
        if measure == OFFLINE_ERROR:
            log_error(curve, reference_set)
        found.append(curve)
    return found


def log_settings(name):
    """The settings a log's name tells, or None for a log without quorlan's name."""
    if name is None:
        return None
    return factors.settings_of(name.instance, name.degree, name.period, name.rate, name.extra)


def from_trace(path, measure, reference_set=None):
    """A trace as one curve: its per-iteration and per-trial averages of the
    measure, as the program's logs would hold them, and every trial's values;
    or its offline error."""
    trace = traces.read_trace(path)
    if measure == OFFLINE_ERROR:
        return trace_error(trace, reference_set)
    trials = trace.trial_averages(measure)
    curve = Curve(path, measure, trace.iteration_averages(measure), trials, logs.mean(trials),
                  trace.settings(), trace.period)
    curve.per_trial = trace.table(measure)
    curve.source = "trace"
    return curve


def trace_error(trace, reference_set):
    """A trace's offline error: the mean error curve over its trials, each
    trial's curve (for the band) and each trial's offline error (for the box)."""
    sha256 = trace.provenance.get("instance_sha256")
    if not sha256:
        raise Refused(f"{trace.path}: the trace does not record its instance's SHA-256, "
                      f"so no references can be matched to it")
    references = reference_set.for_run(sha256, trace.settings(), trace.path)
    errors = trace_errors(trace.best_since_change, trace.period, references, trace.path)
    curve = Curve(trace.path, OFFLINE_ERROR, errors.curve, None, errors.offline_error.low,
                  trace.settings(), trace.period)
    curve.source = "trace"
    if errors.proven:
        curve.trials = [trial.offline_error.low for trial in errors.trials]
        curve.per_trial = [trial.curve for trial in errors.trials]
    else:
        mark_interval(curve, errors)
    return curve


def mark_interval(curve, errors):
    """A curve whose errors are intervals (a reference not proven optimal):
    the mean curve's two ends, and no trial's own figures."""
    curve.proven = False
    curve.high = errors.curve_high
    curve.high_mean = errors.offline_error.high


def log_error(curve, reference_set):
    """A performance log's run as its offline error: the mean curve and the
    mean error alone (a log holds no trial's own curve), against the
    references of the instance of exactly the log's instance name beside it."""
    if curve.kind != PERFORMANCE:
        raise Refused(f"{curve.path}: a {curve.kind} log; the offline error needs "
                      f"performance logs or traces")
    if curve.settings is None:
        raise Refused(f"{curve.path}: the name does not tell the instance and change degree; "
                      f"keep the program's name Performance_D_..._S_..._Evap_..._<instance>.txt")
    sha256 = instance_sha256_beside(curve.path, curve.settings["instance"])
    references = reference_set.for_run(sha256, curve.settings, curve.path)
    errors = log_errors(curve.iterations, curve.period, references, curve.path)
    curve.kind = OFFLINE_ERROR
    curve.iterations = errors.curve
    curve.trials = None
    curve.mean = errors.offline_error.low
    if not errors.proven:
        mark_interval(curve, errors)


# --- names ---------------------------------------------------------------------------

def name_curves(curves, labels, factor=None):
    """Each curve's label_text: the label given for it, the value of the
    factor compared (factor: check_one_group has found the curves alike in
    every other), or the automatic one; with the mark of references not proven optimal.
    Returns the shared part of the automatic labels, for the default title,
    and the name of the boxes' axis when the boxes show one factor's values."""
    automatic, common, boxes, axis = automatic_labels(curves, factor)
    labelled = any(label is not None for label in labels)
    for curve, label, default, box in zip(curves, labels, automatic, boxes):
        curve.label_text = default if label is None else label
        curve.box_text = None if labelled else box
        if not curve.proven:
            curve.label_text += " " + NOT_PROVEN_MARK
            if curve.box_text is not None:
                curve.box_text += NOT_PROVEN_MARK
    return common, (None if labelled else axis)


def check_one_group(curves, factor):
    """Refuses curves that differ in anything but the factor (or that do
    not tell their settings): they are not one comparison."""
    for curve in curves:
        if curve.settings is None:
            raise Refused(f"{curve.path}: the name does not tell its settings, so it cannot be "
                          f"compared on --factor {factor}; keep the program's name")
    first = curves[0]
    for curve in curves[1:]:
        for name in factors.NAMES:
            if name != factor and curve.settings[name] != first.settings[name]:
                raise Refused(
                    f"{curve.path}: {factors.header(name)} {curve.settings[name]}, but "
                    f"{first.path} has {first.settings[name]}: curves compared on --factor "
                    f"{factor} must be alike in everything else (one figure per group)")


def field_texts(curve, shown):
    """What a curve's settings tell, as a figure shows it: the four, and
    each option in shown."""
    settings = curve.settings
    if not settings:
        return None
    instance = settings["instance"]
    instance = instance[:-4] if instance.endswith(".tsp") else instance
    # No-break spaces hold each parameter's name and value on one line.
    fields = {"instance": instance, "degree": f"degree\u00a0{settings['degree']}",
              "period": f"period\u00a0{settings['period']}",
              "rate": f"ρ\u00a0=\u00a0{settings['rate']}"}
    fields.update((name, f"{name}\u00a0{settings[name]}") for name in shown)
    return fields


AXIS_NAMES = {"instance": "instance", "degree": "change degree", "period": "change period",
              "rate": "evaporation rate ρ", "periods": "change periods per trial",
              "q0": "q0 (greedy choice)"}


def values_of(field_text):
    """The value in a field's text: "0.02" of "ρ = 0.02", "10" of "period 10"."""
    return field_text.split("\u00a0")[-1]


def automatic_labels(curves, factor=None):
    """Each curve's label from what tells it apart from the others (the
    instance, change degree, change period, evaporation rate or an option
    beyond the design's value), or from the factor compared; the title's
    part that all share, and, where one factor alone tells the curves apart,
    its values for the boxes and its name for their axis."""
    named_settings = [curve.settings for curve in curves if curve.settings]
    shown = factors.beyond_design(named_settings) if named_settings else []
    fields = [field_texts(curve, shown) for curve in curves]
    named = [f for f in fields if f]
    keys = ["instance", "degree", "period", "rate"] + shown
    varying = ([factor] if factor is not None else
               [k for k in keys if len({f.get(k) for f in named}) > 1])
    shared = [k for k in keys if k not in varying and named and len(named) == len(curves)
              and len({f.get(k) for f in named}) == 1]
    labels = []
    for curve, field in zip(curves, fields):
        if field is None:
            text = os.path.basename(curve.path)
        else:
            text = ", ".join(field[k] for k in varying if k in field) or field["rate"]
        if curve.runs_in_log > 1:
            text += f" (run {curve.number} of {curve.runs_in_log})"
        labels.append(text)
    if len(set(labels)) < len(labels):
        # The same parameters twice: told apart by source, then by order.
        labels = [f"{label} ({curve.source})" for label, curve in zip(labels, curves)]
    if len(set(labels)) < len(labels):
        labels = [f"{label} #{index}" for index, label in enumerate(labels, 1)]
    common = ", ".join(named[0][k].replace("degree", "change degree")
                       .replace("period", "change period").replace("\u00a0", " ")
                       for k in shared) if shared else ""
    boxes, axis = [None] * len(curves), None
    if (len(varying) == 1 and len(named) == len(curves) and len(set(labels)) == len(labels)
            and all(curve.runs_in_log == 1 for curve in curves)):
        boxes = [values_of(field[varying[0]]) for field in fields]
        axis = AXIS_NAMES.get(varying[0], varying[0])
    return labels, common, boxes, axis
