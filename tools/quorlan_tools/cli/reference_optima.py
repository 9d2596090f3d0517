"""reference_optima: reference tour lengths of every environment of an
(instance, change degree, environment seed, kind of change, cycle).

    reference_optima INSTANCE DEGREE [-o FILE] [--environment-seed N] [--periods N]
                     [--change traffic|swap] [--cycle M|none] [--optimum LENGTH]
                     [--environments 0-99] [-j N]
                     [--solver cbc|glpk|concorde:PATH|lkh:PATH] [--time-limit SECONDS]

--environment-seed, --periods, --change and --cycle are quorlan's options
of the same names, taken as quorlan takes them: every environment a run
with them sees, 0 to the periods (the last, drawn after a trial's last
iteration, is never scored: by default the environments solved are 0 to
periods - 1). Under a cycle of M, environment k is environment k mod M, so
only environments 0 to M - 1 have rows. Under --change=swap every
environment is the static instance with its cities permuted, so nothing is
solved: every row holds the static optimum, --optimum LENGTH as given
(status given) or else the published TSPLIB optimum of the instance's
content from data/optima.tsv (status optimal, solver tsplib_optimum). For each
environment the length of an optimal tour, or of the best known
tour with a lower bound where optimality is not proven in time, as CSV
(the columns are in reference_files.py; how they are found, in optima.py).
The built-in solvers are exact integer programs with subtour cuts, over
CBC (default) or GLPK; Concorde or LKH can be named by path. Environments
are solved at once on -j processes (default: every core).

Exit status: 0 when every environment asked for has its row, 1 when a
solver failed (the rows found are written), 2 for a usage or input error,
4 when stopped by SIGTERM, SIGINT or SIGHUP (the solvers are stopped, the
rows found are kept in FILE).
"""

import argparse
import concurrent.futures
import os
import sys
import tempfile

from quorlan_tools import (cli, environment_files, exact_tsp, inputs, optima, options, outputs,
                           settings, static_optima)
from quorlan_tools.failures import Failed, Refused
from quorlan_tools.reference_files import instance_sha256

PROG = "reference_optima"


def say(text):
    print(f"{PROG}: {text}", file=sys.stderr, flush=True)


def environment_range(text):
    """FIRST-LAST or K, checked against the periods once they are known."""
    first, _, last = text.partition("-")
    try:
        first, last = int(first), int(last) if last else int(first)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a range like 0-99: {text}") from None
    if not 0 <= first <= last:
        raise argparse.ArgumentTypeError(f"not a range like 0-99: {text}")
    return range(first, last + 1)


def option_value(name):
    """An argument type for quorlan's option of that name, read as quorlan reads it."""
    def read(text):
        try:
            return options.BY_NAME[name].read(text)
        except options.OptionError as error:
            raise argparse.ArgumentTypeError(str(error)) from None
    return read


def length_value(text):
    if not text.isdigit() or int(text) < 1:
        raise argparse.ArgumentTypeError(f"must be a whole number of at least 1 (got {text})")
    return int(text)


def solver_choice(text):
    name, _, path = text.partition(":")
    if name in exact_tsp.SOLVERS and not path:
        return name, None
    if name in ("concorde", "lkh") and path:
        return name, path
    raise argparse.ArgumentTypeError(f"give cbc, glpk, concorde:PATH or lkh:PATH (got {text})")


def positive(text):
    try:
        value = float(text)
    except ValueError:
        value = float("nan")
    if not value > 0 or value == float("inf"):
        raise argparse.ArgumentTypeError(f"must be a positive number of seconds (got {text})")
    return value


def jobs(text):
    if not text.isdigit() or int(text) < 1:
        raise argparse.ArgumentTypeError(f"-j must be a whole number of at least 1 (got {text})")
    return int(text)


def degree(text):
    try:
        return settings.logged(settings.change_degree(text))
    except settings.SettingError as error:
        raise argparse.ArgumentTypeError(str(error)) from None


def parser():
    found = cli.Parser(prog=PROG, description=__doc__.split("\n\n")[0].split(": ", 1)[1])
    found.add_argument("instance", help="the TSPLIB instance file the runs use")
    found.add_argument("degree", type=degree,
                       help="the change degree, as quorlan takes it (below 0: static)")
    found.add_argument("-o", "--output", help="the references CSV (cached); default: standard output")
    found.add_argument("--environment-seed", type=option_value("environment-seed"), default=1,
                       help="the runs' --environment-seed (default 1, the design's)")
    found.add_argument("--periods", type=option_value("periods"), default=100,
                       help="the runs' --periods (default 100, the design's): environments 0 "
                            "to PERIODS")
    found.add_argument("--change", type=option_value("change"), default="traffic",
                       help="the runs' --change (default traffic, the design's)")
    found.add_argument("--cycle", type=option_value("cycle"), default=0,
                       help="the runs' --cycle (default none, the design's): environments "
                            "0 to M - 1")
    found.add_argument("--optimum", type=length_value,
                       help="with --change=swap: the static instance's optimal tour length, "
                            "when data/optima.tsv has none for it")
    found.add_argument("--environments", type=environment_range,
                       help="which environments, e.g. 0-99 or 7 (default: every one a run "
                            "scores, 0 to the periods - 1)")
    found.add_argument("-j", "--jobs", type=jobs, default=os.cpu_count() or 1,
                       help="environments solved at once (default: every core)")
    found.add_argument("--solver", type=solver_choice, default=("cbc", None),
                       help="cbc (default), glpk, concorde:PATH or lkh:PATH")
    found.add_argument("--time-limit", type=positive,
                       help="seconds per environment; past it, the best known tour and a lower bound")
    found.add_argument("--program", help="the quorlan_environments program to use")
    return found


class Job:
    """What every environment's solve needs from the call."""

    def __init__(self, args, program, identity):
        self.program = program
        self.instance = args.instance
        self.degree = args.degree
        self.solver = args.solver
        self.time_limit = args.time_limit
        self.environment_options = environment_options(args)
        self.identity = identity


def main(argv):
    found = parser()
    args = found.parse_args(argv)
    # A run sees environments 0 to the periods and scores 0 to the periods -
    # 1; under a cycle of M, environments 0 to M - 1 are all there are.
    seen = args.periods if args.cycle == 0 else min(args.periods, args.cycle - 1)
    if args.environments is None:
        args.environments = range(args.periods if args.cycle == 0 else seen + 1)
    elif args.environments[-1] > seen:
        more = "" if args.cycle == 0 else f" under a cycle of {args.cycle}"
        found.error(f"argument --environments: a run of {args.periods} periods sees "
                    f"environments 0-{seen}{more} (got {args.environments[0]}-"
                    f"{args.environments[-1]})")
    if args.optimum is not None and args.change != "swap":
        found.error("argument --optimum: only with --change=swap, where every environment's "
                    "optimum is the static instance's")
    if args.change == "swap" and args.degree.startswith("-"):
        found.error(f"argument degree: with --change=swap the change degree is the share of "
                    f"the cities that move and must lie between 0 and 1 (got {args.degree})")
    if args.output:
        outputs.check_output(args.output, [args.instance], optima.is_references_file)
        cli.Stop.note = f"the references solved are kept in {args.output}"
    program = optima.find_program(args.program, os.path.dirname(os.path.realpath(sys.argv[0])))
    if args.change != "swap":
        optima.check_solver(args.solver)
    try:
        sha256 = instance_sha256(args.instance)
    except inputs.InputRefused as error:
        raise Refused(f"cannot read the instance {args.instance}: {error.reason}") from None
    static = None
    if args.change == "swap":
        static = ((args.optimum, "given") if args.optimum is not None
                  else (static_optima.optimum(sha256), "tsplib"))
        if static[0] is None:
            raise Refused(f"{args.instance}: data/optima.tsv has no optimum for this instance's "
                          f"content; give the static instance's optimal tour length with "
                          f"--optimum LENGTH")
    with tempfile.TemporaryDirectory(prefix="reference_optima-") as folder:
        environments = export(args, program, folder, sha256)
        first = environments[0].provenance
        identity = {"instance": first["instance"], "sha256": sha256,
                    "degree": first["change_degree"],
                    "environment_seed": str(args.environment_seed), "change": args.change,
                    "cycle": options.cycle_text(args.cycle)}
        cache = optima.cached_rows(args.output, identity)
        if static is not None:
            # Nothing to solve: a swap environment permutes the static instance.
            solved = {e.index: optima.static_row(identity, e, *static) for e in environments}
            if args.output:
                optima.merge_into(args.output, solved, args.instance, identity)
            else:
                sys.stdout.write(optima.csv_text(solved[e] for e in sorted(solved)))
            say(f"{len(solved)} environments: the static optimum {static[0]} "
                f"({'published in TSPLIB' if static[1] == 'tsplib' else 'as given'})")
            return 0
        todo = optima.to_solve(environments, cache, args.output, say)
        say(f"{len(environments) - len(todo)} of {len(environments)} environments already "
            f"computed; {len(todo)} to solve on {min(args.jobs, max(len(todo), 1))} processes")
        solved, failures = solve_all(args, Job(args, program, identity), todo, identity)
    if args.output:
        if solved or not os.path.exists(args.output):
            optima.merge_into(args.output, solved, args.instance, identity)
    else:
        sys.stdout.write(optima.csv_text(solved[e] for e in sorted(solved)))
    if failures:
        for failure in failures[:-1]:
            say(failure)
        raise Failed(failures[-1])
    return 0


def export(args, program, folder, sha256):
    """The environments asked for, exported into folder and read back."""
    wanted = list(args.environments)
    files = optima.run_program([program, "export", *environment_options(args), args.instance,
                                args.degree, f"{wanted[0]}-{wanted[-1]}", folder,
                                "--lower-diag-row"]).split()
    environments = [environment_files.read_environment(path) for path in files]
    if environments[0].provenance["instance_sha256"] != sha256:
        raise Refused(f"the instance {args.instance} changed while it was read")
    return environments


def environment_options(args):
    """The options that shape the environments, as quorlan_environments takes
    them: those not at the design's value (the design's are quorlan's own)."""
    given = {"environment-seed": args.environment_seed, "periods": args.periods,
             "change": args.change, "cycle": args.cycle}
    return [f"--{name}={value}" for name, value in given.items()
            if value != options.BY_NAME[name].design]


def solve_all(args, job, todo, identity):
    """Every environment to solve, on args.jobs threads each running its
    solver: the rows by environment (each merged into the output as it
    comes) and a line for each failure."""
    solved, failures = {}, []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = {pool.submit(optima.reference_row, job, environment): environment
                   for environment in todo}
        for future in concurrent.futures.as_completed(futures):
            environment = futures[future]
            try:
                row = future.result()
            except (exact_tsp.SolverError, Refused) as error:
                failures.append(f"environment {environment.index}: {error}")
                continue
            solved[environment.index] = row
            say(f"environment {environment.index}: {row['length']} {row['status']}"
                f" ({row['seconds']} s)")
            if args.output:
                # Written after every row: an interrupted call keeps what it found.
                optima.merge_into(args.output, solved, args.instance, identity)
    return solved, failures
