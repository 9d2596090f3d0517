"""Traces in quorlan's layout, made from each trial's offline performance.

Each trial's best length since the last change is held at whole numbers
around its value (floor and floor + 1, in the share that averages to it), so
its per-trial average is the value itself for values with two decimals.
"""

import math

COLUMNS = "trial,iteration,environment,iteration_best,best_since_change,best_in_trial,diversity"


def trace_text(trial_values, instance="eil51.tsp", degree="0.1", period=1, rho="0.02",
               header_changes=None):
    iterations = 100 * period
    header = {"instance": instance, "instance_bytes": "579", "instance_sha256": "0" * 64,
              "arguments": f"{instance} {degree} {period} {rho}",
              "change_degree": degree, "change_period": str(period), "evaporation_rate": rho,
              "trials": str(len(trial_values)), "iterations": str(iterations),
              "rows": str(len(trial_values) * iterations), "version": "0.1.0",
              "commit": "unknown", "threads": "1", "started": "2026-01-01T00:00:00Z"}
    header.update(header_changes or {})
    lines = ["# quorlan trace"] + [f"# {k}: {v}" for k, v in header.items() if v is not None]
    lines.append(COLUMNS)
    for trial, value in enumerate(trial_values, 1):
        base = math.floor(value)
        above = round((value - base) * iterations)
        best = None
        for k in range(1, iterations + 1):
            length = base + 1 if k <= above else base
            best = length if best is None else min(best, length)
            lines.append(f"{trial},{k},{(k - 1) // period},{length},{length},{best},0.5")
    return "\n".join(lines) + "\n"


def write_trace(path, trial_values, **options):
    with open(path, "w") as out:
        out.write(trace_text(trial_values, **options))
    return path
