"""target-runner: the command irace calls for each experiment of a session
(tuning/target-runner; the experiment and its cost: tuning_run.py).

    target-runner CONFIG-ID INSTANCE-ID SEED INSTANCE DEGREE PERIOD ENVIRONMENT-SEED
                  [--name=value ...]

It runs one trial of quorlan in a scratch folder of its own under the
folder it is called in (irace's execDir), from a copy of the instance (a
relative INSTANCE is taken from that folder, as irace gives it), and prints
the trial's cost, one number and nothing else, on standard output. The
scratch folder is removed on every path; a stop signal is passed on to
quorlan. A failure prints one line on standard error (irace shows it, and
stops the session) and ends with the tools' statuses: 1 quorlan failed, 2
refused (a wrong call or configuration), 4 stopped.
"""

import contextlib
import os
import shutil
import subprocess
import sys
import tempfile

from quorlan_tools import grid_run, inputs, stops, tuning_run
from quorlan_tools.failures import Failed, Refused

PROG = "target-runner"
TRACE = "trace.csv"
QUORLAN_GRACE = 60


def main(argv):
    if len(argv) < 7:
        raise Refused("called as target-runner CONFIG-ID INSTANCE-ID SEED INSTANCE DEGREE "
                      "PERIOD ENVIRONMENT-SEED [--name=value ...], as irace calls it; "
                      f"got {len(argv)} arguments")
    experiment = tuning_run.Experiment(argv[2], argv[3:7], argv[7:])
    here = os.path.dirname(os.path.realpath(sys.argv[0]))
    program = grid_run.find_program(os.environ.get("QUORLAN"), here)
    reference_set = tuning_run.references_given()
    with scratch_folder() as folder:
        base = copy_instance(experiment.instance, folder)
        run(experiment.command(program, base), folder)
        cost = tuning_run.cost(os.path.join(folder, TRACE), reference_set)
    print(repr(cost))
    return 0


@contextlib.contextmanager
def scratch_folder():
    """A folder of this call's own under the working folder, removed on every path."""
    folder = None
    try:
        with stops.held():          # no stop between making the folder and keeping its name
            folder = tempfile.mkdtemp(prefix="quorlan-trial-", dir=os.getcwd())
        yield folder
    finally:
        if folder is not None:
            shutil.rmtree(folder, ignore_errors=True)


def copy_instance(instance, folder):
    """The instance copied into the folder; its name there."""
    try:
        data = inputs.read_whole(instance)
    except inputs.InputRefused as error:
        raise Refused(f"cannot read the instance {instance}: {error.reason}") from None
    base = os.path.basename(instance)
    if base.startswith("-"):
        raise Refused(f"the instance {instance}: its name starts with '-', and quorlan would "
                      f"take it for an option; rename it")
    with open(os.path.join(folder, base), "wb") as copy:
        copy.write(data)
    return base


def run(command, folder):
    """quorlan in the folder, its console in console.log there; Failed with
    its last line where it fails. A stop signal is passed on, and quorlan
    has ended before the folder goes."""
    environment = dict(os.environ, QUORLAN_TRACE=TRACE, QUORLAN_THREADS="1")
    console = os.path.join(folder, "console.log")
    with open(console, "wb") as out:
        child = stops.start(command, QUORLAN_GRACE, cwd=folder, env=environment,
                            stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
        try:
            status = stops.wait(child)
        except stops.Stopped:
            stops.finish()
            raise
    if status != 0:
        raise Failed(f"quorlan failed (exit status {status}): {grid_run.last_line(console)} "
                     f"[{' '.join(command[1:])}]")
