"""A small made-up study whose error measures are worked out by hand: an
instance file, its references, and traces and a log of runs on it.

The references: environment e (0 to 99) has an optimal tour of 100 for
e < 50 and of 200 for e >= 50; with not_proven, environment 99's 200 is a
best known tour (lower bound 10 below it) instead; scale multiplies
every reference and length, not the errors.

A trial t (change period 2, so 200 iterations, environment (k - 1) // 2
for iteration k) has, in each environment, the error 2x at its first
iteration and x at its second (just before the change), with x = t + 1
below environment 50 and x = t + 3 from it:
- offline error (mean over the 200 iterations): (50 * 3(t+1) + 50 * 3(t+3)) / 200
  = 1.5 t + 3;
- best-before-change error (mean over the 100 environments of x):
  (50 (t+1) + 50 (t+3)) / 100 = t + 2.
"""

import hashlib
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tools"))
from quorlan_tools.reference_files import COLUMNS as REFERENCE_COLUMNS  # noqa: E402
from synthetic_log import table_text  # noqa: E402

INSTANCE = "tiny.tsp"
INSTANCE_TEXT = ("NAME: tiny\nTYPE: TSP\nDIMENSION: 4\nEDGE_WEIGHT_TYPE: EUC_2D\n"
                 "NODE_COORD_SECTION\n1 0 0\n2 0 10\n3 10 10\n4 10 0\nEOF\n")
INSTANCE_SHA256 = hashlib.sha256(INSTANCE_TEXT.encode()).hexdigest()
PERIOD = 2
TRACE_COLUMNS = ("trial,iteration,environment,iteration_best,best_since_change,best_in_trial,"
                 "diversity")


def reference(environment, scale=1):
    return (100 if environment < 50 else 200) * scale


def offline_error(t):
    return 1.5 * t + 3


def bbc_error(t):
    return t + 2


def trial_lengths(t, scale=1):
    """Trial t's best since change per iteration (references times scale)."""
    lengths = []
    for environment in range(100):
        x = t + 1 if environment < 50 else t + 3
        for error in (2 * x, x):
            lengths.append(reference(environment, scale) * (100 + error) // 100)
    return lengths


def write_instance(folder):
    with open(os.path.join(folder, INSTANCE), "w") as out:
        out.write(INSTANCE_TEXT)


def references_text(degree="0.10", sha256=INSTANCE_SHA256, not_proven=False, scale=1):
    lines = [",".join(REFERENCE_COLUMNS)]
    for e in range(100):
        length = reference(e, scale)
        status, bound = "optimal", length
        if not_proven and e == 99:
            status, bound = "best_known", length - 10
        lines.append(f"tiny,{sha256},{degree},1,traffic,none,{e},{'ab' * 32},{length},{status},{bound},"
                     f"cbc,2.10.8,0.5")
    return "\n".join(lines) + "\n"


def write_references(path, **options):
    with open(path, "w") as out:
        out.write(references_text(**options))
    return path


def write_trace(path, trials, degree="0.1", rho="0.02", sha256=INSTANCE_SHA256, scale=1):
    """A trace (the earlier form, its provenance in comment lines) of the
    trials t in trials."""
    iterations = 100 * PERIOD
    header = {"instance": INSTANCE, "instance_bytes": str(len(INSTANCE_TEXT)),
              "instance_sha256": sha256, "change_degree": degree,
              "change_period": str(PERIOD), "evaporation_rate": rho,
              "trials": str(len(trials)), "iterations": str(iterations),
              "rows": str(len(trials) * iterations), "commit": "unknown"}
    lines = ["# quorlan trace"] + [f"# {k}: {v}" for k, v in header.items()] + [TRACE_COLUMNS]
    for number, t in enumerate(trials, 1):
        best = None
        for k, length in enumerate(trial_lengths(t, scale), 1):
            best = length if best is None else min(best, length)
            lines.append(f"{number},{k},{(k - 1) // PERIOD},{length},{length},{best},0.5")
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")
    return path


def write_log(folder, degree="0.10", rho="0.20", first=0, scale=1):
    """The performance log of 30 trials t = first, ..., first + 29, named as
    the program names it, beside which the instance is written too."""
    write_instance(folder)
    path = os.path.join(folder, f"Performance_D_{degree}_S_{PERIOD}_Evap_{rho}_{INSTANCE}.txt")
    with open(path, "w") as out:
        trials = [trial_lengths(t, scale) for t in range(first, first + 30)]
        out.write(table_text("performance", trials))
    return path
