"""The optimal tour lengths of the bundled instances as static problems
(data/optima.tsv): by the SHA-256 of an instance file's bytes, so that a
file of another content, whatever its name, has none.

Every traffic factor is at least 1, so every tour of every environment of
an instance is at least as long as in the static instance: a run's offline
performance divided by the static optimum, minus 1, bounds its offline
error (against each environment's own optimum) from above.
"""

import csv
import os

from quorlan_tools import inputs
from quorlan_tools.failures import Refused

TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data",
                     "optima.tsv")


def table(path=TABLE):
    """The optima by SHA-256, {} where the table is not at hand (the tools
    installed without the source tree)."""
    try:
        text = inputs.read_whole(path).decode("utf-8")
    except inputs.InputRefused:
        return {}
    lines = [line for line in text.split("\n") if line and not line.startswith("#")]
    try:
        return {row["sha256"]: int(row["optimal_tour_length"])
                for row in csv.DictReader(lines, delimiter="\t")}
    except (KeyError, ValueError):
        raise Refused(f"{path}: not the table of optima (instance, cities, sha256, "
                      f"optimal_tour_length)") from None


def optimum(instance_sha256, path=TABLE):
    """The static optimum of the instance of that content, or None."""
    return table(path).get(instance_sha256)
