"""Logs in quorlan's layout, made from a made-up table of best lengths.

The averages are computed the way the program computes them: per iteration
over the 30 trials, per trial over the iterations, then the mean and sample
standard deviation of the per-trial averages.

    python3 synthetic_log.py performance|diversity PERIOD RUNS FILE
"""

import math
import random
import sys

TRIALS = 30


def run_text(kind, period, seed):
    iterations = 100 * period
    rng = random.Random(seed)
    if kind == "performance":
        table = []
        for _ in range(TRIALS):
            row, best = [], 0
            for k in range(iterations):
                if k % period == 0:
                    best = rng.randint(500, 700)    # a change: a worse best
                best = max(400, best - rng.randint(0, 20))
                row.append(best)
            table.append(row)
    else:
        table = [[0] * iterations for _ in range(TRIALS)]
    return table_text(kind, table)


def table_text(kind, table):
    """One run's log text from its table: per trial, per iteration."""
    iterations = len(table[0])
    text = []
    for k in range(iterations):
        text.append("%.2f\n" % (sum(float(row[k]) for row in table) / TRIALS))
    text.append("\nStatistical results\n")
    trials = [sum(float(v) for v in row) / iterations for row in table]
    for value in trials:
        text.append("%.2f\n" % value)
    mean = sum(trials) / TRIALS
    std = math.sqrt(sum((v - mean) * (v - mean) for v in trials) / (TRIALS - 1))
    if kind == "performance":
        text.append("Mean %f\t \tStd Dev %f\t " % (mean, std))
    else:
        text.append("Mean %f\t \tStd Dev %f " % (mean, std))
    return "".join(text)


def log_text(kind, period, runs=1, seed=1):
    """Several runs appended as the program appends them: no separator."""
    return "".join(run_text(kind, period, seed + r) for r in range(runs))


if __name__ == "__main__":
    kind, period, runs, path = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    with open(path, "w") as out:
        out.write(log_text(kind, period, runs))
