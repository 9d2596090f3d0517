"""run_grid: run a grid of quorlan experiments on all cores with GNU parallel
(the grid: grid.py; running it: grid_run.py). USAGE is its --help."""

import os
import sys

from quorlan_tools import cli, grid, grid_run, settings
from quorlan_tools import options as quorlan_options
from quorlan_tools.failures import Refused

PROG = "run_grid"

USAGE = """\
Usage: run_grid [OPTIONS] [GRID-FILE] [-- PARALLEL-OPTIONS]

Runs every combination of instances x change degrees x change periods x
evaporation rates, and of the values of quorlan's options (--ants,
--local-search, ...) given, as its own quorlan process, each in its own
folder OUT/<instance>_D_<degree>_S_<period>_Evap_<rate>[_<option>_<value>...]/
holding a copy of the instance and, once it is complete, its two logs and a
file DONE. The folder names carry the values as the logs do: degree and
rate with two decimals, the period as a whole number (-d 0.5 gives D_0.50),
each option not at the design's value as its name and its exact value
(_ants_25); values that are logged alike are one experiment. A folder named
the older way, from the values as typed (D_0.5), is renamed to the new
name, not run again.

The values come from the options below, from a grid file, or from both (an
option replaces the file's line of the same name). A grid file has lines
  instances: data/eil51.tsp data/berlin52.tsp
  degrees: 0.1 0.5
  periods: 1 10
  evaporations: 0.02
  ants: 25, 50
  local-search: genius none
with values separated by blanks or commas, and '#' comments; each name at
most once. A line may name any of quorlan's options (quorlan --help lists
them), with or without its dashes; quorlan's --periods (change periods per
trial) is written with its dashes, "--periods: 50", as a bare "periods" is
the change periods. Instance paths are taken from the current folder.
Every value is checked as quorlan checks it, and each experiment's values
together, before anything runs.

Options:
  -i, --instances LIST     TSPLIB instance files (not named with a leading -)
  -d, --degrees LIST       change degrees, as quorlan takes them: decimal
                           numbers at most 1 that two decimals give exactly
                           (0.1, 0.10, 1e-1; below 0 the instance stays static)
  -s, --periods LIST       change periods, in iterations (whole numbers from 1
                           to 21474836)
  -e, --evaporations LIST  evaporation rates, from 0 to 1, two decimals exact
      --set NAME=LIST      values of quorlan's option --NAME, as quorlan takes
                           them (--set ants=25,50 --set local-search=genius,none;
                           --set periods=50 is quorlan's --periods); repeat it
                           for several options
  -o, --out DIR            results folder (default: runs)
  -j, --jobs N             experiments at once (default: one per core, or
                           the cores divided by --threads)
  -t, --threads N          threads of each experiment (QUORLAN_THREADS; by
                           default one when the grid has at least as many
                           experiments as there are cores, else the cores
                           shared out among the experiments run at once)
  -p, --program PATH       the quorlan to run (default: $QUORLAN, else the
                           quorlan beside this script, else build/quorlan of
                           its source tree, else quorlan on PATH)
      --list               print the grid's experiments, numbered, and stop
      --task N             run experiment N of --list alone, without GNU
                           parallel (one task of a job array); N must be a
                           whole number from 1 to the number of experiments
      --keep-console       keep each experiment's whole console output in
                           console.log (by default only its last lines
                           and quorlan's own lines, those of its journal)
      --no-progress        no progress bar (there is one on a terminal)
  -h, --help               this text
  --                       what follows goes to GNU parallel as it is, for
                           example --sshlogin 8/node1,8/node2 for remote hosts

Experiments that are complete (DONE) are skipped, and GNU parallel's job log
OUT/joblog-<grid> lets an interrupted grid resume where it stopped: run the
same command again. An interrupted experiment resumes from the trials its
run had finished (quorlan's journal in the experiment's folder); one whose
journal another build of quorlan kept, and whose trials this build does
not repeat bit for bit, waits and is listed: finish it with that build, or
remove its journal to start it afresh. SIGTERM,
SIGINT and SIGHUP to run_grid stop GNU parallel and the quorlan runs, which
stop within an iteration and keep their finished trials.

Exit status: 0 when every experiment of the grid is complete, 1 when some
are not (they are listed), 2 for a usage error or a grid that cannot run,
4 when stopped by a signal.
"""

VALUED = {"-i": "instances", "--instances": "instances", "-d": "degrees",
          "--degrees": "degrees", "-s": "periods", "--periods": "periods",
          "-e": "evaporations", "--evaporations": "evaporations", "-o": "out", "--out": "out",
          "-j": "jobs", "--jobs": "jobs", "-t": "threads", "--threads": "threads",
          "-p": "program", "--program": "program", "--task": "task", "--set": "set"}
FLAGS = {"--list": "list", "--keep-console": "keep_console", "--no-progress": "no_progress"}


def set_option(options, text):
    """--set NAME=LIST: the values of one of quorlan's options."""
    name, equals, values = text.partition("=")
    if not equals:
        raise Refused(f"--set {text}: give NAME=LIST, as in --set ants=25,50")
    key = "--" + quorlan_options.option(name).name
    if key in options.values:
        raise Refused(f"--set {key[2:]} is given twice; give each option once, with all its "
                      f"values")
    options.values[key] = values


class Options:
    def __init__(self):
        self.values = {}            # the lists given: instances, degrees, periods, evaporations,
                                    # and quorlan's options by "--name"
        self.out = "runs"
        self.jobs = self.threads = self.task = None
        self.program = os.environ.get("QUORLAN") or None
        self.list = self.keep_console = self.no_progress = self.help = False
        self.grid_file = None
        self.parallel_options = []
        self.progress = False


def whole(text, option):
    if not text.isdigit() or int(text) < 1:
        raise Refused(f"{option} {text}: not a whole number of at least 1")
    return int(text)


def parse(argv):
    options = Options()
    arguments = list(argv)
    while arguments:
        word = arguments.pop(0)
        if word in ("-h", "--help"):
            options.help = True
        elif word == "--":
            options.parallel_options = arguments
            break
        elif word in VALUED:
            if not arguments:
                raise Refused(f"option {word} needs a value (see --help)")
            value, key = arguments.pop(0), VALUED[word]
            if key in ("instances", "degrees", "periods", "evaporations"):
                options.values[key] = value
            elif key == "set":
                set_option(options, value)
            else:
                setattr(options, key, value)
        elif word in FLAGS:
            setattr(options, FLAGS[word], True)
        elif word.startswith("-"):
            raise Refused(f"unknown option {word} (see --help)")
        elif options.grid_file is not None:
            raise Refused(f"one grid file only: {options.grid_file} and {word}")
        else:
            options.grid_file = word
    options.jobs = options.jobs and whole(options.jobs, "--jobs")
    options.threads = options.threads and whole(options.threads, "--threads")
    return options


def main(argv):
    if argv[:1] == ["--one"]:
        return one(*argv[1:])
    options = parse(argv)
    if options.help:
        sys.stdout.write(USAGE)
        return 0
    if options.task == "":
        settings.task("", 0)
    experiments = grid.experiments(options.values, options.grid_file)
    if options.list:
        for number, experiment in enumerate(experiments, 1):
            print(f"{number}\t{experiment.name}")
        return 0
    here = os.path.dirname(os.path.realpath(sys.argv[0]))
    program = grid_run.find_program(options.program, here)
    out = make_folder(options.out)
    if options.task is not None:
        experiment = experiments[settings.task(options.task, len(experiments)) - 1]
        grid.adopt_older_folders(out, [experiment.name], say)
        cli.Stop.note = (f"{experiment.name}: its finished trials are kept, run the same "
                         f"command again to resume")
        return grid_run.run_one(os.path.join(out, experiment.name), experiment.instance,
                                experiment.degree, experiment.period, experiment.rate,
                                experiment.options, program, options.keep_console,
                                options.threads)
    share_cores(options, experiments)
    options.progress = not options.no_progress and sys.stderr.isatty()
    grid.adopt_older_folders(out, [e.name for e in experiments], say)
    cli.Stop.note = ("GNU parallel and the experiments it ran are stopped, and keep their "
                     "finished trials; run the same command again to resume")
    grid_run.run_all([os.path.realpath(sys.argv[0])], out, experiments, program, options)
    return report(out, experiments)


def one(*arguments):
    """A job of GNU parallel: one experiment (FOLDER INSTANCE DEGREE PERIOD
    RATE OPTIONS PROGRAM KEEP-CONSOLE THREADS, as run_all gives them)."""
    if len(arguments) != 9:
        raise Refused("--one runs one experiment of a grid for GNU parallel, with the nine "
                      "values run_grid gives it; run the grid instead (see --help)")
    folder, instance, degree, period, rate, given, program, keep, threads = arguments
    cli.Stop.note = (f"{os.path.basename(folder)}: its finished trials are kept, run the "
                     f"same command again to resume")
    return grid_run.run_one(folder, instance, degree, period, rate, grid_run.options_of(given),
                            program, keep == "yes", threads)


def say(text):
    print(f"{PROG}: {text}", file=sys.stderr, flush=True)


def make_folder(path):
    try:
        os.makedirs(path, exist_ok=True)
    except OSError as error:
        raise Refused(f"cannot make the results folder {path}: {error.strerror}") from None
    return os.path.abspath(path)


def share_cores(options, experiments):
    """Experiments x threads never more than the cores this process may use:
    one thread each when there are experiments for every core, else the
    cores shared out among the experiments that run at once, and never more
    than a run's trials."""
    cores = len(os.sched_getaffinity(0))
    if options.threads is None:
        at_once = min(options.jobs or cores, len(experiments))
        trials = max(experiment.trials() for experiment in experiments)
        options.threads = min(max(cores // at_once, 1), trials)
    elif options.jobs is None:
        options.jobs = max(cores // options.threads, 1)


def report(out, experiments):
    """0 when every experiment is complete, else 1 with the list."""
    count = len(experiments)
    plural = "s" if count != 1 else ""
    missing = [e.name for e in experiments if not os.path.exists(os.path.join(out, e.name, "DONE"))]
    if missing:
        say(f"{len(missing)} of {count} experiment{plural} not complete: {' '.join(missing)}")
        waiting = [name for name in missing if grid_run.waits_on_other_build(os.path.join(out, name))]
        if waiting:
            say(f"{len(waiting)} of them wait{'s' if len(waiting) == 1 else ''} on a journal that another "
                f"build of quorlan kept, whose trials this build does not repeat bit for bit: finish "
                f"{'it' if len(waiting) == 1 else 'them'} with that build, or remove the journal to start "
                f"afresh: {' '.join(waiting)}")
        say("run the same command again to resume")
        return 1
    say(f"all {count} experiment{plural} complete in {out}")
    return 0
