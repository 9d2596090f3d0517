"""Concorde or LKH, given by path, on an exported environment file.

Neither is packaged by Debian; a user who has one names it with
--solver concorde:PATH or --solver lkh:PATH. Concorde proves its tour
optimal and says so ("Optimal Solution: ..."); LKH gives a best known tour,
whose lower bound is worked out here (the Held-Karp 1-tree bound of
quorlan_exact_tsp), so that only a tour that meets its bound is called
optimal. The version recorded is the one the solver prints, if it prints
one, and the first 12 digits of the SHA-256 of its program file.
"""

import hashlib
import os
import re
import subprocess
import time

from quorlan_tools import stops
from quorlan_tools.environment_files import tour_length
from quorlan_tools.exact_tsp import SolverError, TourResult
from quorlan_tools.tour_bounds import held_karp_bound


def program_version(path, output=""):
    try:
        with open(path, "rb") as file:
            digest = hashlib.sha256(file.read()).hexdigest()[:12]
    except OSError as error:
        raise SolverError(f"cannot read the solver {path}: {error.strerror}") from None
    printed = re.search(r"\b(?:LKH|Concorde|concorde)[- ]?(?:version )?(\d[\w.]*)", output)
    return (printed.group(1) + " " if printed else "") + "sha256:" + digest


def check_program(path):
    if not (os.path.isfile(path) and os.access(path, os.X_OK)):
        raise SolverError(f"the solver {path} is not an executable file")


def _run(command, folder, time_limit):
    try:
        return stops.run(command, cwd=folder, timeout=time_limit)
    except subprocess.TimeoutExpired:
        raise SolverError(f"{command[0]} did not finish within {time_limit:g} s") from None


def _read_numbers(path):
    try:
        with open(path) as file:
            return file.read().split()
    except OSError:
        raise SolverError(f"the solver wrote no tour file {path}") from None


def _checked_tour(tour, n, solver):
    if sorted(tour) != list(range(n)):
        raise SolverError(f"{solver} gave a tour that is not every city once")
    return tour


def solve_concorde(program, environment_file, weights, folder, time_limit=None):
    check_program(program)
    n = len(weights)
    solution = os.path.join(folder, "tour.sol")
    run = _run([program, "-o", solution, os.path.abspath(environment_file)], folder, time_limit)
    output = run.stdout + run.stderr
    numbers = _read_numbers(solution)
    if run.returncode != 0 or not numbers or int(numbers[0]) != n:
        raise SolverError(f"concorde failed on {environment_file}: {output[-300:]}")
    tour = _checked_tour([int(city) for city in numbers[1:n + 1]], n, "concorde")
    length = tour_length(weights, tour)
    proven = re.search(r"Optimal Solution:\s*(\d+)", output)
    if proven and round(float(proven.group(1))) == length:
        return TourResult(tour, True, length, "concorde", program_version(program, output))
    bound = held_karp_bound(weights, length)
    return TourResult(tour, bound >= length, min(bound, length), "concorde",
                      program_version(program, output))


def solve_lkh(program, environment_file, weights, folder, time_limit=None):
    check_program(program)
    n = len(weights)
    tour_file = os.path.join(folder, "tour.txt")
    parameters = os.path.join(folder, "run.par")
    with open(parameters, "w") as file:
        file.write(f"PROBLEM_FILE = {os.path.abspath(environment_file)}\n"
                   f"TOUR_FILE = {tour_file}\nRUNS = 1\nSEED = 1\n")
        if time_limit is not None:
            file.write(f"TIME_LIMIT = {time_limit:g}\n")
    started = time.monotonic()
    run = _run([program, parameters], folder, None if time_limit is None else 2 * time_limit + 60)
    output = run.stdout + run.stderr
    numbers = _read_numbers(tour_file)
    if run.returncode != 0 or "TOUR_SECTION" not in numbers:
        raise SolverError(f"LKH failed on {environment_file}: {output[-300:]}")
    cities = numbers[numbers.index("TOUR_SECTION") + 1:]
    tour = _checked_tour([int(city) - 1 for city in cities[:cities.index("-1")]], n, "LKH")
    length = tour_length(weights, tour)
    remaining = None if time_limit is None else max(0.0, time_limit - (time.monotonic() - started))
    bound = held_karp_bound(weights, length, None if remaining is None or remaining > 5 else 20)
    return TourResult(tour, bound >= length, min(bound, length), "lkh", program_version(program, output))
