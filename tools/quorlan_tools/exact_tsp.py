"""An optimal tour of a symmetric integer-weight instance, proven by a real
MIP solver (CBC's cbc or GLPK's glpsol, both packaged by Debian).

The integer program has a 0/1 variable per edge, a degree-2 constraint per
city and subtour-elimination cuts added in a loop: solve, find the
connected components of the solution (each a cycle, by the degree
constraints), add for each component S the cut "the edges inside S sum to
at most |S| - 1", and solve again, until the solution is one tour. Every
round's optimum is a lower bound on the tour's length, since each round
drops only constraints an optimal tour satisfies; the last round's solution
is one tour, so it is optimal.

When the time limit ends the loop first, the result is only a best known
tour: the last solution's cycles joined and improved by 2-opt, reported
with a lower bound, the better of the last proven round's optimum and a
Held-Karp 1-tree bound (held_karp_bound). Neither is ever called optimal.
"""

import math
import os
import re
import shutil
import time

from quorlan_tools import stops
from quorlan_tools.environment_files import tour_length
from quorlan_tools.failures import Failed
from quorlan_tools.tour_bounds import held_karp_bound, nearest_neighbour_tour, two_opt

SOLVERS = ("cbc", "glpk")
PROGRAMS = {"cbc": "cbc", "glpk": "glpsol"}
SPARSE_FROM = 150  # cities above which CBC works on the relaxation first (solve_exact)


class SolverError(Failed):
    """A solver that is missing, fails, or gives an answer that cannot be read."""


class TourResult:
    def __init__(self, tour, proven, lower_bound, solver, version):
        self.tour = tour                # cities from 0, each once
        self.proven = proven            # optimal on the per-edge weights
        self.lower_bound = lower_bound  # on every tour's per-edge length
        self.solver = solver
        self.version = version


def solver_version(solver):
    program = shutil.which(PROGRAMS[solver])
    if program is None:
        package = "coinor-cbc" if solver == "cbc" else "glpk-utils"
        raise SolverError(f"no {PROGRAMS[solver]} found; install Debian's {package} "
                          "(tools/install_dependencies)")
    if solver == "cbc":
        text = stops.run([program, "-quit"]).stdout
        found = re.search(r"Version:\s*(\S+)", text)
    else:
        text = stops.run([program, "--version"]).stdout
        found = re.search(r"Solver\s+(\S+)", text)
    return found.group(1) if found else "unknown"


def _name(i, j):
    return f"x{i}_{j}"


def _edges(n):
    return [(i, j) for j in range(n) for i in range(j)]


def _write_lp(path, weights, cuts, integer=True, edges=None):
    """The program over `edges` (default: all); the others are left out, at 0."""
    n = len(weights)
    edges = _edges(n) if edges is None else edges
    present = set(edges)
    lines = ["Minimize", " obj:"]
    # Every variable appears in the objective, in edge order (zero weights
    # too), so that glpsol numbers its columns as _edges lists them.
    for start in range(0, len(edges), 8):
        lines.append("  " + " ".join(f"+ {weights[i][j]} {_name(i, j)}"
                                     for i, j in edges[start:start + 8]))
    lines.append("Subject To")
    for city in range(n):
        terms = [_name(min(city, other), max(city, other)) for other in range(n)
                 if other != city and (min(city, other), max(city, other)) in present]
        lines.append(f" d{city}:")
        lines.extend("  + " + " + ".join(terms[s:s + 8]) for s in range(0, len(terms), 8))
        lines.append("  = 2")
    for number, component in enumerate(cuts):
        inside = sorted(component)
        terms = [_name(i, j) for k, j in enumerate(inside) for i in inside[:k] if (i, j) in present]
        lines.append(f" s{number}:")
        lines.extend("  + " + " + ".join(terms[s:s + 8]) for s in range(0, len(terms), 8))
        lines.append(f"  <= {len(inside) - 1}")
    if integer:
        lines.append("Binary")
        for start in range(0, len(edges), 8):
            lines.append("  " + " ".join(_name(i, j) for i, j in edges[start:start + 8]))
    else:
        lines.append("Bounds")
        lines.extend(f" {_name(i, j)} <= 1" for i, j in edges)
    lines.append("End")
    with open(path, "w") as file:
        file.write("\n".join(lines) + "\n")


def _run_cbc(lp, solution, seconds, reduced_costs=None):
    """(status, objective, {edge: value} of the nonzero values): status optimal, stopped or none.
    With a dict `reduced_costs`, also every edge's reduced cost into it."""
    command = [shutil.which("cbc"), lp, "-threads", "1"]
    if seconds is not None:
        command += ["-sec", f"{max(seconds, 1):.0f}"]
    # CBC's preprocessing and primal heuristics only slow these small rounds
    # down (by 2.7 times on kroA100); neither changes what is proven.
    command += ["-preprocess", "off", "-heuristics", "off", "-solve"]
    if reduced_costs is not None:
        command += ["-printingOptions", "all"]
    command += ["-solu", solution]
    run = stops.run(command)
    if run.returncode != 0 or not os.path.exists(solution):
        raise SolverError(f"cbc failed on {lp}: {run.stdout[-300:]}{run.stderr[-300:]}")
    with open(solution) as file:
        lines = file.read().splitlines()
    head = lines[0] if lines else ""
    if head.startswith("Optimal"):
        status = "optimal"
    elif head.startswith("Stopped") and "objective value" in head:
        status = "stopped"
    else:
        return "none", None, {}
    objective = float(head.rsplit(" ", 1)[1])
    values = {}
    for line in lines[1:]:
        fields = line.split()
        if len(fields) >= 3 and fields[1].startswith("x"):
            i, j = fields[1][1:].split("_")
            if float(fields[2]) != 0:
                values[(int(i), int(j))] = float(fields[2])
            if reduced_costs is not None:
                reduced_costs[(int(i), int(j))] = float(fields[3])
    return status, objective, values


def _run_glpk(lp, solution, seconds, edges):
    command = [shutil.which("glpsol"), "--lp", lp, "-w", solution]
    if seconds is not None:
        command += ["--tmlim", f"{max(seconds, 1):.0f}"]
    run = stops.run(command)
    if not os.path.exists(solution):
        raise SolverError(f"glpsol failed on {lp}: {run.stdout[-300:]}{run.stderr[-300:]}")
    status, objective, values = "none", None, {}
    with open(solution) as file:
        for line in file:
            fields = line.split()
            if fields[:2] == ["s", "mip"]:
                status = {"o": "optimal", "f": "stopped"}.get(fields[4], "none")
                objective = float(fields[5])
            elif fields and fields[0] == "j" and float(fields[2]) != 0:
                values[edges[int(fields[1]) - 1]] = float(fields[2])
    return status, objective, values


def _cycles(n, chosen):
    """The cycles of a degree-2 edge set, each as a list of cities in order."""
    neighbours = [[] for _ in range(n)]
    for i, j in chosen:
        neighbours[i].append(j)
        neighbours[j].append(i)
    if any(len(links) != 2 for links in neighbours):
        raise SolverError("the solver's solution does not give every city two edges")
    seen = [False] * n
    cycles = []
    for start in range(n):
        if seen[start]:
            continue
        cycle, previous, city = [start], -1, start
        seen[start] = True
        while True:
            following = neighbours[city][0] if neighbours[city][0] != previous else neighbours[city][1]
            if following == start:
                break
            previous, city = city, following
            seen[city] = True
            cycle.append(city)
        cycles.append(cycle)
    return cycles


def _components(n, edges):
    """The connected components of the cities under these edges."""
    parent = list(range(n))

    def root(city):
        while parent[city] != city:
            parent[city] = parent[parent[city]]
            city = parent[city]
        return city

    for i, j in edges:
        parent[root(i)] = root(j)
    groups = {}
    for city in range(n):
        groups.setdefault(root(city), []).append(city)
    return list(groups.values())


def _relaxation_rounds(weights, folder, cuts, deadline):
    """CBC only: the linear relaxation solved and cut the same way first,
    while its support falls apart into components. Returns its last
    optimum (None if none was solved), that optimum's reduced costs and its
    nonzero values."""
    n = len(weights)
    lp, solution = os.path.join(folder, "relaxation.lp"), os.path.join(folder, "relaxation.txt")
    optimum, reduced, values = None, {}, {}
    while deadline is None or deadline > time.monotonic():
        _write_lp(lp, weights, cuts, integer=False)
        if os.path.exists(solution):
            os.remove(solution)
        remaining = None if deadline is None else deadline - time.monotonic()
        reduced = {}
        status, objective, values = _run_cbc(lp, solution, remaining, reduced)
        if status != "optimal":
            return None, {}, {}
        optimum = objective
        components = _components(n, [edge for edge, value in values.items() if value > 1e-9])
        if len(components) == 1:
            break
        cuts.extend(components)
    return optimum, reduced, values


def _edges_that_can_beat(weights, optimum, reduced, tour):
    """The edges a tour shorter than `tour` may use, and those of `tour`.

    Reduced-cost fixing: with the relaxation's optimal duals, every tour x
    (it meets every constraint of the relaxation) has length at least the
    relaxation's optimum plus the reduced costs of the edges it uses that
    the relaxation left at 0 (the other terms are never negative). So an
    edge whose reduced cost brings the optimum within half a unit of the
    tour's length or beyond is in no shorter tour, lengths being whole
    numbers; the half unit is far beyond the solver's rounding errors.
    """
    upper = tour_length(weights, tour)
    own = {(min(a, b), max(a, b)) for a, b in zip(tour, tour[1:] + tour[:1])}
    return [edge for edge in _edges(len(weights))
            if edge in own or optimum + max(reduced.get(edge, 0.0), 0.0) < upper - 0.5]


def _integer_rounds(weights, solver, folder, cuts, edges, deadline):
    """The integer program over `edges`, cut until its solution is one tour.

    Returns (tour, the last optimum) once it is one, else (None, the last
    optimum or 0, the last integer solution's edges or None), out of time
    or of solutions. Adds its cuts to `cuts`."""
    n = len(weights)
    lp, solution = os.path.join(folder, "model.lp"), os.path.join(folder, "solution.txt")
    chosen = None
    last_optimum = 0
    while deadline is None or deadline > time.monotonic():
        remaining = None if deadline is None else deadline - time.monotonic()
        _write_lp(lp, weights, cuts, edges=edges)
        if os.path.exists(solution):
            os.remove(solution)
        if solver == "cbc":
            status, objective, values = _run_cbc(lp, solution, remaining)
        else:
            status, objective, values = _run_glpk(lp, solution, remaining, edges)
        if status == "none":
            break
        chosen = [edge for edge, value in values.items() if value > 0.5]
        cycles = _cycles(n, chosen)
        if status != "optimal":
            break
        last_optimum = round(objective)
        if len(cycles) == 1:
            return cycles[0], last_optimum, chosen
        cuts.extend(cycles)
    return None, last_optimum, chosen


def _sparse_edges(weights, reduced, values, tour, per_city=6):
    """Each city's edges of least reduced cost, the relaxation's support and
    the tour's edges: a small graph holding a near-optimal tour."""
    n = len(weights)
    kept = {(min(a, b), max(a, b)) for a, b in zip(tour, tour[1:] + tour[:1])} | set(values)
    for city in range(n):
        around = sorted((reduced.get((min(city, o), max(city, o)), 0.0), o) for o in range(n) if o != city)
        kept.update((min(city, o), max(city, o)) for _, o in around[:per_city])
    return [edge for edge in _edges(n) if edge in kept]


def solve_exact(weights, solver, folder, time_limit=None):
    """Runs the cutting-plane loop in `folder` (a private scratch folder).

    With CBC, on more than 150 cities, the linear relaxation is cut first;
    the integer program over a small graph of it (each city's edges of least
    reduced cost) gives a near-optimal tour, and the relaxation's reduced
    costs then leave out the edges no shorter tour can use
    (_edges_that_can_beat). That tour stays a candidate, so the loop's
    optimum over the edges left is the optimum over all of them. On fewer
    cities the plain loop over every edge is faster."""
    n = len(weights)
    version = solver_version(solver)
    deadline = None if time_limit is None else time.monotonic() + time_limit
    cuts = []
    proven_bound = 0
    edges = _edges(n)
    candidate = None  # a tour found before the last integer rounds
    if solver == "cbc" and n > SPARSE_FROM:
        optimum, reduced, support = _relaxation_rounds(weights, folder, cuts, deadline)
        if optimum is not None:
            # A whole-number optimum less a rounding error still proves its ceiling.
            proven_bound = math.ceil(optimum - 1e-6)
            candidate = two_opt(weights, nearest_neighbour_tour(weights))
            sparse = _sparse_edges(weights, reduced, support, candidate)
            # Over a part of the edges its optima bound nothing: only its tour
            # is used, and its cuts, which every tour meets.
            tour, _, _ = _integer_rounds(weights, solver, folder, cuts, sparse, deadline)
            if tour is not None and tour_length(weights, tour) < tour_length(weights, candidate):
                candidate = tour
            edges = _edges_that_can_beat(weights, optimum, reduced, candidate)
    # Every tour shorter than the candidate uses only these edges, and the
    # candidate is among them: each round's optimum bounds every tour.
    tour, last_optimum, found = _integer_rounds(weights, solver, folder, cuts, edges, deadline)
    proven_bound = max(proven_bound, last_optimum)
    if tour is not None:
        return TourResult(tour, True, tour_length(weights, tour), solver, version)
    # Out of time: the last solution's cycles in a row, or the cities in order.
    tour = [city for cycle in _cycles(n, found) for city in cycle] if found else list(range(n))
    tour = two_opt(weights, tour)
    if candidate is not None and tour_length(weights, candidate) < tour_length(weights, tour):
        tour = candidate
    upper = tour_length(weights, tour)
    bound = max(proven_bound, held_karp_bound(weights, upper))
    return TourResult(tour, bound >= upper, min(bound, upper), solver, version)
