"""reference_optima's work: a reference row for each environment of an
(instance, change degree, environment seed, kind of change, cycle), and the
references file that keeps them.

The environments are exported by quorlan_environments, the program's own
environment code, as TSPLIB files of per-edge weights; a solver's tour is
then scored again by the program's own tour evaluation, and that score is
the reported length. As the program truncates its running length after
each edge, a tour can count more in the program than its per-edge sum
(rarely, by one or two): then the tour is only the best known, with the
per-edge optimum as its lower bound.

The references file (-o) is the cache: rows already in it for the same
instance content, degree, environment seed and weights are kept and never
computed again.
It is rewritten whole after every environment solved, so that an
interrupted call keeps what it found, under a lock (FILE.lock beside it)
with the rows that other calls on the same file have added meanwhile.
"""

import csv
import io
import os
import shutil
import tempfile
import time

from quorlan_tools import exact_tsp, external_solvers, outputs, stops
from quorlan_tools.environment_files import tour_length
from quorlan_tools.failures import Refused
from quorlan_tools.reference_files import (BEST_KNOWN, COLUMNS, GIVEN, HEADERS, OPTIMAL,
                                           ReferencesError, read_references)

ENVIRONMENTS = "quorlan_environments"


def find_program(given, command_folder):
    """quorlan_environments: given, $QUORLAN_ENVIRONMENTS, beside the command
    (installed), in the build folder of its source tree, or on PATH."""
    candidates = [given] if given else [
        os.environ.get("QUORLAN_ENVIRONMENTS"), os.path.join(command_folder, ENVIRONMENTS),
        os.path.join(command_folder, "..", "build", ENVIRONMENTS), shutil.which(ENVIRONMENTS)]
    for candidate in candidates:
        if candidate and os.path.isfile(candidate) and os.access(candidate, os.X_OK):
            return candidate
    raise Refused(f"cannot find {ENVIRONMENTS}; build it, or give it with --program")


def check_solver(solver):
    """Refuses a solver that is not there, before any work."""
    name, path = solver
    try:
        if name in exact_tsp.SOLVERS:
            exact_tsp.solver_version(name)
        else:
            external_solvers.check_program(path)
    except exact_tsp.SolverError as error:
        raise Refused(str(error)) from None


def run_program(command, stdin_text=None):
    """quorlan_environments' output; its refusal as one line of ours."""
    run = stops.run(command, input=stdin_text)
    if run.returncode != 0:
        lines = (run.stderr.strip() or run.stdout.strip() or "failed").splitlines()
        raise Refused(lines[-1].removeprefix(ENVIRONMENTS + ": "))
    return run.stdout


def is_references_file(path):
    """Whether the file begins with a references header, this tool's or
    its earlier one's: one this tool wrote."""
    return outputs.starts_with(path, *[(",".join(columns) + "\n").encode()
                                       for columns in HEADERS])


def cached_rows(path, identity):
    """The rows of an existing references file by environment; refuses one
    of another instance content, degree or environment seed (identity: the
    call's sha256, degree and environment_seed)."""
    if not path or not os.path.exists(path):
        return {}
    try:
        references = read_references(path)
    except ReferencesError as error:
        raise Refused(f"{error}; not overwritten") from None
    try:
        references.check_for(identity["sha256"], identity["degree"],
                             identity["environment_seed"], "this call", identity["change"],
                             identity["cycle"])
    except ReferencesError as error:
        raise Refused(f"{error}; give another -o file") from None
    return {e: reference.row for e, reference in references.by_environment.items()}


def to_solve(environments, cache, output, say):
    """The environments without a row in the cache that still holds."""
    todo = []
    for environment in environments:
        kept = cache.get(environment.index)
        if kept is not None and kept["weights_sha256"] == environment.weights_sha256:
            continue
        if kept is not None:
            say(f"environment {environment.index}: its weights changed since {output} "
                "was written (another program or C library); computed again")
        todo.append(environment)
    return todo


def solve(environment, solver, path, time_limit):
    with tempfile.TemporaryDirectory(prefix="reference_optima-") as folder:
        if solver in exact_tsp.SOLVERS:
            return exact_tsp.solve_exact(environment.weights, solver, folder, time_limit)
        solve_with = (external_solvers.solve_concorde if solver == "concorde"
                      else external_solvers.solve_lkh)
        return solve_with(path, environment.path, environment.weights, folder, time_limit)


def reference_row(job, environment):
    """The row of one environment; job holds the call's program, instance,
    degree text, solver, time limit and the identity of its rows."""
    started = time.monotonic()
    result = solve(environment, job.solver[0], job.solver[1], job.time_limit)
    seconds = time.monotonic() - started
    per_edge = tour_length(environment.weights, result.tour)
    tour_text = " ".join(str(city + 1) for city in result.tour) + "\n"
    scored = run_program([job.program, "score", *job.environment_options, job.instance,
                          job.degree, str(environment.index)], tour_text)
    scored_per_edge, length = (int(value) for value in scored.split())
    if scored_per_edge != per_edge:
        raise exact_tsp.SolverError(f"environment {environment.index}: the program counts "
                                    f"{scored_per_edge} per edge, the exported file {per_edge}")
    # Proven on the per-edge weights, and the program counts it no more:
    # no tour counts less in the program than its per-edge sum.
    optimal = result.proven and length == per_edge
    return dict(job.identity, environment=str(environment.index),
                weights_sha256=environment.weights_sha256, length=str(length),
                status=OPTIMAL if optimal else BEST_KNOWN,
                lower_bound=str(length if optimal else result.lower_bound),
                solver=result.solver, solver_version=result.version, seconds=f"{seconds:.2f}")


def static_row(identity, environment, length, source):
    """The row of a swap environment: the static instance's optimum, whose
    cities it permutes. source: "tsplib" (the table's published optimum,
    proven), or "given" (the user's length, taken as it is)."""
    proven = source == "tsplib"
    return dict(identity, environment=str(environment.index),
                weights_sha256=environment.weights_sha256, length=str(length),
                status=OPTIMAL if proven else GIVEN, lower_bound=str(length),
                solver="tsplib_optimum" if proven else "given",
                solver_version="data/optima.tsv" if proven else "-", seconds="0.00")


def csv_text(rows):
    out = io.StringIO()
    writer = csv.DictWriter(out, fieldnames=COLUMNS, lineterminator="\n")
    writer.writeheader()
    for row in rows:
        writer.writerow(row)
    return out.getvalue()


def merge_into(path, solved, instance, identity):
    """Writes the rows solved here into the file, whole, together with every
    row it holds now: under a lock beside it (PATH.lock), so that calls on
    one file at once each add their rows and none is lost."""
    with outputs.locked(path + ".lock"):
        rows = cached_rows(path, identity)
        rows.update(solved)
        outputs.write_text(path, csv_text(rows[e] for e in sorted(rows)), [instance],
                           is_references_file)
