"""The experiments compare_runs compares, read from its inputs.

An input is a trace, a performance log, or a folder of them and of
folders of them (a run_grid results folder, or one experiment's folder).
Every experiment gives its per-trial offline performances (30, or its
--trials): from a trace in full precision, from a log the per-trial
averages with two decimals. A
folder gives each trace in it and each performance log of a run that has
no trace there; a file there that looks meant as a trace but is not one
(its companion missing or not its own) is refused, never passed over for
the log. A folder holding a journal (a run unfinished), or a run_grid
experiment without its DONE file, is refused.

Experiments are compared on one factor (factors.py: the evaporation rate
by default): an experiment's group is its value of every other factor (its
instance, change degree, change period, evaporation rate and every option),
so that no two runs that differ in anything but the factor share a group;
its setting is its value of the factor (rho=0.02, ants=25), or its input's
label.
"""

import os

from quorlan_tools import factors, inputs, logs, traces
from quorlan_tools.error_measures import log_errors, trace_errors
from quorlan_tools.failures import Refused
from quorlan_tools.reference_set import instance_sha256_beside


class Experiment:
    """One run of the program: its settings and its per-trial values."""

    def __init__(self, path, settings, values, source, commit=None):
        self.path = path
        self.settings = settings        # every factor's value (factors.py)
        instance = settings["instance"]
        self.instance = instance[:-4] if instance.endswith(".tsp") else instance
        self.degree = settings["degree"]            # as "%.2f", like the log names
        self.period = int(settings["period"])
        self.evaporation = settings["rate"]         # as "%.2f"
        self.factor = "rate"            # the factor compared (collect)
        self.values = values
        self.source = source            # "trace" (full precision) or "log" (two decimals)
        self.commit = commit            # of the quorlan that made the run, if known
        self.cities = None              # the instance's size, if its file is at hand
        self.label = None               # the input's label, if it had one
        self.setting = None
        self.instance_file = instance   # the instance's name as the run gave it
        self.instance_sha256 = None     # a trace's record of its instance's content
        self.best_since_change = None   # a trace's [trial][iteration] lengths
        self.iteration_means = None     # a log's per-iteration means
        self.errors = None              # error_measures' RunErrors, with --references
        self.references = None          # the References they were measured against

    def shown(self, name):
        """A factor's value as tables show it: the instance without ".tsp"."""
        return self.instance if name == "instance" else self.settings[name]

    def group(self):
        """Every factor but the one compared, as (name, value) pairs."""
        return tuple((name, self.shown(name)) for name in factors.NAMES if name != self.factor)

    def key(self):
        return tuple(self.settings.items())


def from_trace(path):
    trace = traces.read_trace(path)
    experiment = Experiment(path, trace.settings(), trace.trial_averages(), "trace",
                            trace.provenance.get("commit"))
    experiment.cities = cities_of(os.path.join(os.path.dirname(path), trace.instance))
    experiment.instance_sha256 = trace.provenance.get("instance_sha256")
    experiment.best_since_change = trace.best_since_change
    return experiment


def from_log(path):
    run = logs.parse_log(path)[-1]  # runs appended with the same arguments repeat each other
    if run.kind != logs.PERFORMANCE:
        raise Refused(f"{path}: a {run.kind} log; compare performance logs or traces")
    if run.name is None:
        raise Refused(f"{path}: the name does not tell the instance, change degree and "
                      f"period; keep the program's name Performance_D_..._S_..._Evap_..."
                      f"_<instance>.txt")
    name = run.name
    settings = factors.settings_of(name.instance, name.degree, name.period, name.rate,
                                   name.extra)
    experiment = Experiment(path, settings, run.trials, "log")
    experiment.cities = cities_of(os.path.join(os.path.dirname(path), name.instance))
    experiment.iteration_means = run.iterations
    return experiment


def cities_of(instance):
    """The DIMENSION of the instance file at that path (the copy run_grid
    keeps beside the logs, or the file the program read in its folder), or
    None where there is none to read."""
    head = inputs.head(instance, 1 << 16).decode("ascii", "replace")
    for line in head.splitlines():
        key, colon, value = line.partition(":")
        if colon and key.strip() == "DIMENSION":
            return int(value) if value.strip().isdigit() else None
        if line.strip() == "NODE_COORD_SECTION":
            break
    return None


def experiments_in(folder):
    """The experiments whose results lie in one folder: each trace, and each
    performance log of a run that has no trace there."""
    names = sorted(os.listdir(folder))
    found_traces = [n for n in names if n.endswith(".csv")
                    and traces.looks_like_trace(os.path.join(folder, n))]
    performance = [n for n in names if n.startswith("Performance_") and n.endswith(".txt")]
    # A run stopped before its end (or still going) keeps a journal beside its logs.
    journals = [n for n in names if n.endswith(".journal")]
    if journals:
        raise Refused(f"{folder}: a run is unfinished ({journals[0]} lies there); run quorlan "
                      f"again with the same arguments in that folder to finish it, or leave "
                      f"the folder out")
    if not found_traces and not performance:
        return []
    # A run_grid experiment is complete only once it has its DONE file.
    if "console.log" in names and "DONE" not in names:
        raise Refused(f"{folder}: the experiment is not complete (no DONE file); "
                      f"finish the grid with run_grid, or leave the folder out")
    found = [from_trace(os.path.join(folder, name)) for name in found_traces]
    traced = {e.key() for e in found}
    for name in performance:
        experiment = from_log(os.path.join(folder, name))
        if experiment.key() not in traced:
            found.append(experiment)
    return sorted(found, key=lambda e: factors.sort_key(e.settings))


def read_input(path):
    """The experiments of one input: a trace, a log, or a folder of them and
    of folders of them (as run_grid makes)."""
    if os.path.isdir(path):
        experiments = experiments_in(path)
        for name in sorted(os.listdir(path)):
            sub = os.path.join(path, name)
            if os.path.isdir(sub):
                experiments += experiments_in(sub)
        if not experiments:
            raise Refused(f"{path}: no results in this folder (no performance log or "
                          f"trace in it or in its subfolders)")
        return experiments
    if not os.path.exists(path):
        raise Refused(f"{path}: cannot read: No such file or directory")
    if traces.looks_like_trace(path):
        return [from_trace(path)]
    return [from_log(path)]


def collect(inputs, factor=None):
    """All experiments of the inputs, (label or None, path) each, in the
    order given, compared on the factor (factors.choose: the one given, or
    the one that varies), each with its setting's name."""
    read = [(label, read_input(path)) for label, path in inputs]
    chosen = factors.choose(factor, [e.settings for _, found in read for e in found])
    experiments = []
    for label, found in read:
        values = {e.settings[chosen] for e in found}
        for experiment in found:
            experiment.factor = chosen
            experiment.label = label
            setting = factors.label(chosen, experiment.shown(chosen))
            if label is None:
                experiment.setting = setting
            elif len(values) == 1:
                experiment.setting = label
            else:
                experiment.setting = f"{label} {setting}"
            experiments.append(experiment)
    return experiments


def measure_errors(experiments, reference_set):
    """Each experiment's error measures against the references of its
    instance content, degree and environment seed: per trial from a trace, the means alone
    from a log."""
    for experiment in experiments:
        if experiment.source == "trace":
            if not experiment.instance_sha256:
                raise Refused(f"{experiment.path}: the trace does not record its instance's "
                              f"SHA-256, so no references can be matched to it; run it again "
                              f"with this quorlan")
            references = reference_set.for_run(experiment.instance_sha256,
                                               experiment.settings, experiment.path)
            experiment.errors = trace_errors(experiment.best_since_change, experiment.period,
                                             references, experiment.path)
        else:
            sha256 = instance_sha256_beside(experiment.path, experiment.instance_file)
            references = reference_set.for_run(sha256, experiment.settings, experiment.path)
            experiment.errors = log_errors(experiment.iteration_means, experiment.period,
                                           references, experiment.path)
        experiment.references = references
