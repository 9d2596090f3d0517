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

import os
import re
import shutil
import subprocess
import time

from quorlan_tsplib import tour_length

SOLVERS = ("cbc", "glpk")
PROGRAMS = {"cbc": "cbc", "glpk": "glpsol"}


class SolverError(Exception):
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
        text = subprocess.run([program, "-quit"], capture_output=True, text=True,
                              stdin=subprocess.DEVNULL).stdout
        found = re.search(r"Version:\s*(\S+)", text)
    else:
        text = subprocess.run([program, "--version"], capture_output=True, text=True).stdout
        found = re.search(r"Solver\s+(\S+)", text)
    return found.group(1) if found else "unknown"


def _name(i, j):
    return f"x{i}_{j}"


def _edges(n):
    return [(i, j) for j in range(n) for i in range(j)]


def _write_lp(path, weights, cuts):
    n = len(weights)
    edges = _edges(n)
    lines = ["Minimize", " obj:"]
    # Every variable appears in the objective, in edge order (zero weights
    # too), so that glpsol numbers its columns as _edges lists them.
    for start in range(0, len(edges), 8):
        lines.append("  " + " ".join(f"+ {weights[i][j]} {_name(i, j)}"
                                     for i, j in edges[start:start + 8]))
    lines.append("Subject To")
    for city in range(n):
        terms = [_name(min(city, other), max(city, other)) for other in range(n) if other != city]
        lines.append(f" d{city}:")
        lines.extend("  + " + " + ".join(terms[s:s + 8]) for s in range(0, len(terms), 8))
        lines.append("  = 2")
    for number, component in enumerate(cuts):
        inside = sorted(component)
        terms = [_name(i, j) for k, j in enumerate(inside) for i in inside[:k]]
        lines.append(f" s{number}:")
        lines.extend("  + " + " + ".join(terms[s:s + 8]) for s in range(0, len(terms), 8))
        lines.append(f"  <= {len(inside) - 1}")
    lines.append("Binary")
    for start in range(0, len(edges), 8):
        lines.append("  " + " ".join(_name(i, j) for i, j in edges[start:start + 8]))
    lines.append("End")
    with open(path, "w") as file:
        file.write("\n".join(lines) + "\n")


def _run_cbc(lp, solution, seconds):
    """(status, objective, chosen edges): status optimal, stopped or none."""
    command = [shutil.which("cbc"), lp, "-threads", "1"]
    if seconds is not None:
        command += ["-sec", f"{max(seconds, 1):.0f}"]
    # CBC's preprocessing and primal heuristics only slow these small rounds
    # down (by 2.7 times on kroA100); neither changes what is proven.
    command += ["-preprocess", "off", "-heuristics", "off", "-solve", "-solu", solution]
    run = subprocess.run(command, capture_output=True, text=True, stdin=subprocess.DEVNULL)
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
        return "none", None, []
    objective = float(head.rsplit(" ", 1)[1])
    chosen = []
    for line in lines[1:]:
        fields = line.split()
        if len(fields) >= 3 and float(fields[2]) > 0.5:
            i, j = fields[1][1:].split("_")
            chosen.append((int(i), int(j)))
    return status, objective, chosen


def _run_glpk(lp, solution, seconds, n):
    command = [shutil.which("glpsol"), "--lp", lp, "-w", solution]
    if seconds is not None:
        command += ["--tmlim", f"{max(seconds, 1):.0f}"]
    run = subprocess.run(command, capture_output=True, text=True, stdin=subprocess.DEVNULL)
    if not os.path.exists(solution):
        raise SolverError(f"glpsol failed on {lp}: {run.stdout[-300:]}{run.stderr[-300:]}")
    edges = _edges(n)
    status, objective, chosen = "none", None, []
    with open(solution) as file:
        for line in file:
            fields = line.split()
            if fields[:2] == ["s", "mip"]:
                status = {"o": "optimal", "f": "stopped"}.get(fields[4], "none")
                objective = float(fields[5])
            elif fields and fields[0] == "j" and float(fields[2]) > 0.5:
                chosen.append(edges[int(fields[1]) - 1])
    return status, objective, chosen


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


def two_opt(weights, tour):
    """A tour no 2-opt move shortens (first improvement, scan order fixed)."""
    n = len(tour)
    tour = list(tour)
    improved = True
    while improved:
        improved = False
        for a in range(n - 1):
            for b in range(a + 2, n if a > 0 else n - 1):
                p, q, r, s = tour[a], tour[a + 1], tour[b], tour[(b + 1) % n]
                if weights[p][r] + weights[q][s] < weights[p][q] + weights[r][s]:
                    tour[a + 1:b + 1] = reversed(tour[a + 1:b + 1])
                    improved = True
    return tour


def held_karp_bound(weights, upper, rounds=None):
    """A lower bound on every tour's length: the Held-Karp 1-tree bound.

    For any city penalties p, the cheapest 1-tree under the weights
    w[i][j] + p[i] + p[j], less twice the penalties' sum, is at most any
    tour's length; the penalties only tighten it (subgradient steps towards
    degree 2). Weights and penalties are integers in units of 1/64, so the
    bound is exact arithmetic whatever the steps.
    """
    n = len(weights)
    scale = 64
    penalty = [0] * n
    best = 0
    step_factor = 2.0
    rounds = rounds if rounds is not None else max(50, min(300, 30000 // n))
    for _ in range(rounds):
        cost = [[scale * weights[i][j] + penalty[i] + penalty[j] for j in range(n)] for i in range(n)]
        # Prim's tree on cities 1..n-1, then city 0's two cheapest edges.
        degree = [0] * n
        total = 0
        inside = [False] * n
        key = [None] * n
        parent = [-1] * n
        key[1] = 0
        for _ in range(n - 1):
            city = min((c for c in range(1, n) if not inside[c] and key[c] is not None), key=lambda c: key[c])
            inside[city] = True
            total += key[city]
            if parent[city] >= 0:
                degree[city] += 1
                degree[parent[city]] += 1
            row = cost[city]
            for other in range(1, n):
                if not inside[other] and (key[other] is None or row[other] < key[other]):
                    key[other], parent[other] = row[other], city
        first, second = sorted(range(1, n), key=lambda c: cost[0][c])[:2]
        total += cost[0][first] + cost[0][second]
        degree[0] = 2
        degree[first] += 1
        degree[second] += 1
        value = total - 2 * sum(penalty)
        best = max(best, -(-value // scale))
        gradient = [d - 2 for d in degree]
        norm = sum(g * g for g in gradient)
        if norm == 0 or best >= upper:
            break
        step = max(1, int(step_factor * (scale * upper - value) / norm))
        penalty = [p + step * g for p, g in zip(penalty, gradient)]
        step_factor *= 0.97
    return best


def solve_exact(weights, solver, folder, time_limit=None):
    """Runs the cutting-plane loop in `folder` (a private scratch folder)."""
    n = len(weights)
    version = solver_version(solver)
    deadline = None if time_limit is None else time.monotonic() + time_limit
    cuts = []
    proven_bound = 0
    chosen = None
    lp, solution = os.path.join(folder, "model.lp"), os.path.join(folder, "solution.txt")
    while True:
        remaining = None if deadline is None else deadline - time.monotonic()
        if remaining is not None and remaining <= 0:
            break
        _write_lp(lp, weights, cuts)
        if os.path.exists(solution):
            os.remove(solution)
        if solver == "cbc":
            status, objective, found = _run_cbc(lp, solution, remaining)
        else:
            status, objective, found = _run_glpk(lp, solution, remaining, n)
        if status == "none":
            break
        chosen = found
        cycles = _cycles(n, chosen)
        if status != "optimal":
            break
        proven_bound = max(proven_bound, round(objective))
        if len(cycles) == 1:
            return TourResult(cycles[0], True, round(objective), solver, version)
        cuts.extend(cycles)
    # Out of time: the last solution's cycles in a row, or the cities in order.
    tour = [city for cycle in _cycles(n, chosen) for city in cycle] if chosen else list(range(n))
    tour = two_opt(weights, tour)
    upper = tour_length(weights, tour)
    bound = max(proven_bound, held_karp_bound(weights, upper))
    return TourResult(tour, bound >= upper, min(bound, upper), solver, version)
