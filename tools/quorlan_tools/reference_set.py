"""The references files given to compare_runs and plot_logs (--references),
and which of them serves a run.

Each --references is a references file of tools/reference_optima or a
folder of them (every .csv in it whose first line is a references header).
One file serves an (instance content, change degree, environment seed,
kind of change, cycle): a run finds its file by the SHA-256 of its
instance, its degree and those three options. A trace carries the SHA-256
of the instance it ran on; a performance log carries none, so the copy of
the instance beside it (run_grid keeps one in every experiment folder) is
read instead, and a log with no instance beside it is refused.
"""

import os

from quorlan_tools import inputs, options, reference_files
from quorlan_tools.reference_files import ReferencesError


def degree_key(degree):
    """A change degree as the logs write it: 0.5, "0.5" and "0.50" are one."""
    return "%.2f" % float(degree)


def _is_references_file(path):
    headers = [",".join(columns).encode() for columns in reference_files.HEADERS]
    first = inputs.head(path, max(len(header) for header in headers) + 2).split(b"\n")[0]
    return first.rstrip(b"\r") in headers


def _files_of(path):
    if not os.path.isdir(path):
        return [path]
    found = [os.path.join(path, name) for name in sorted(os.listdir(path))
             if name.endswith(".csv") and _is_references_file(os.path.join(path, name))]
    if not found:
        raise ReferencesError(f"{path}: no references file in this folder (a .csv whose first "
                              f"line is {','.join(reference_files.COLUMNS)})")
    return found


def _key(sha256, degree, environment_seed, change, cycle):
    return sha256, degree_key(degree), int(environment_seed), change, cycle


class ReferenceSet:
    """Every references file given, by (instance SHA-256, degree, environment seed)."""

    def __init__(self, paths):
        self.by_key = {}
        for given in paths:
            for path in _files_of(given):
                references = reference_files.read_references(path)
                key = _key(references.sha256, references.degree, references.environment_seed,
                           references.change, references.cycle)
                other = self.by_key.get(key)
                if other is not None and os.path.realpath(other.path) == os.path.realpath(path):
                    continue    # the same file given twice
                if other is not None:
                    raise ReferencesError(
                        f"{path}: references of {references.instance} at change degree "
                        f"{key[1]}, environment seed {key[2]}, --change={key[3]}, "
                        f"--cycle={key[4]}, again (also {other.path}); give one file per "
                        f"instance, degree, environment seed, kind of change and cycle")
                self.by_key[key] = references

    def __bool__(self):
        return bool(self.by_key)

    def for_run(self, instance_sha256, settings, what):
        """The references of that instance content and of the run's degree
        and environment seed (settings: factors.py), or ReferencesError with
        one line that says which file was close and how it differs."""
        degree, seed = settings["degree"], settings["environment-seed"]
        change, cycle = settings["change"], settings["cycle"]
        found = self.by_key.get(_key(instance_sha256, degree, seed, change, cycle))
        if found is not None:
            return found
        same_instance = [r for key, r in self.by_key.items() if key[0] == instance_sha256]
        candidates = same_instance or list(self.by_key.values())
        if len(candidates) == 1:
            candidates[0].check_for(instance_sha256, degree, seed, what, change, cycle)
        given = {"environment-seed": seed, "change": change, "cycle": cycle}
        shown = "".join(f" --{name} {value}" for name, value in given.items()
                        if value != options.BY_NAME[name].design_text)
        raise ReferencesError(
            f"{what}: none of the references given is for its instance (SHA-256 "
            f"{instance_sha256[:12]}...) at change degree {degree_key(degree)}, environment "
            f"seed {seed}, --change={change} and --cycle={cycle}; make them with "
            f"tools/reference_optima INSTANCE {degree_key(degree)}{shown} -o FILE")


def instance_sha256_beside(log_path, instance):
    """The SHA-256 of the file beside a log named exactly as the instance
    its name holds (a log records no instance content), or ReferencesError."""
    copy = os.path.join(os.path.dirname(log_path), instance)
    try:
        return reference_files.instance_sha256(copy)
    except inputs.InputRefused:
        raise ReferencesError(
            f"{log_path}: a log does not record which instance content it ran on, and there "
            f"is no file {instance} beside it, named as the instance its name holds, to tell; "
            f"run it with tools/run_grid (which keeps one) or give its trace") from None
