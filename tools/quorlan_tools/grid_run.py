"""Running a grid's experiments: each one alone (run_one: a job of GNU
parallel, or one task of a job array), or all of them through GNU parallel
(run_all).

An experiment runs in its folder, from a copy of its instance, as its own
quorlan process, with its console in console.log. Never two processes on
one experiment (a lock in its folder). A complete experiment (DONE) is
skipped; one that is not starts again from its folder with only its own
two logs and its console removed, by name: its journal stays, so quorlan
resumes from the trials it kept, and any other file stays too. It is
complete when quorlan ends with status 0 and both its logs end with their
closing fields; then DONE is written.

A stop signal stops what was started: run_one passes it on to quorlan,
which stops within an iteration and keeps its finished trials; run_all to
GNU parallel, which passes it on to the running jobs (after --termseq's
grace, a kill).
"""

import fcntl
import hashlib
import os
import shutil
import subprocess
import sys
import time

from quorlan_tools import names, options, outputs, settings, stops
from quorlan_tools.failures import Refused

# quorlan stops within an iteration of a stop signal; an iteration of the
# largest instances takes about a second, and the journal's last record a
# moment more. GNU parallel is given that grace too, and run_grid a little
# more than GNU parallel.
QUORLAN_GRACE = 60
PARALLEL_TERMSEQ = f"TERM,{QUORLAN_GRACE * 1000},KILL,25"
PARALLEL_GRACE = QUORLAN_GRACE + 30

# How quorlan's refusal of a journal that another build of it kept, and
# whose trials this build does not repeat bit for bit, begins after the
# journal's name: such an experiment waits on a choice (finish it with that
# build, or remove the journal).
OTHER_BUILD = "was kept by another build of the program"


def log_paths(folder, instance_base, degree, period, rate, given_options=()):
    """The experiment's own two logs, as quorlan names them from the values
    given (texts; the options as --name=value)."""
    values = (settings.change_degree(degree), settings.change_period(period),
              settings.evaporation_rate(rate))
    logged = {}
    for word in given_options:
        name, text = word[2:].split("=", 1)
        logged[name] = options.BY_NAME[name].logged_text(text)
    return [os.path.join(folder, names.log_name(kind, *values, instance_base,
                                                options.non_design(logged)))
            for kind in ("performance", "diversity")]


def lock(folder):
    """The experiment's lock, held until the process ends; None if another
    process holds it."""
    descriptor = os.open(os.path.join(folder, ".lock"),
                         os.O_RDWR | os.O_CREAT | os.O_NOFOLLOW | os.O_CLOEXEC, 0o666)
    try:
        fcntl.flock(descriptor, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        os.close(descriptor)
        return None
    return descriptor


def ends_with(path, pattern_end):
    """Whether the file's last line is closing fields ending in pattern_end."""
    try:
        with open(path, "rb") as file:
            file.seek(max(0, os.fstat(file.fileno()).st_size - 100))
            tail = file.read().decode("ascii", "replace")
    except OSError:
        return False
    last = tail.rsplit("\n", 1)[-1]
    return last.startswith("Mean ") and "Std Dev " in last and last.endswith(pattern_end) \
        and last[last.rindex("Std Dev ") + 8:-len(pattern_end)].replace(".", "").isdigit()


def copy_instance(instance, copy):
    """The experiment's copy of its instance, written whole, where it is not
    the same bytes already."""
    with open(instance, "rb") as file:
        data = file.read()
    try:
        with open(copy, "rb") as file:
            if file.read() == data:
                return
    except OSError:
        pass
    outputs.write_whole(copy, lambda out: out.write(data), binary=True,
                        is_own=lambda path: True)


def waits_on_other_build(folder):
    """Whether the experiment's last run was refused for a journal that
    another build of quorlan kept."""
    line = last_line(os.path.join(folder, "console.log"))
    return line.startswith("quorlan: the journal ") and OTHER_BUILD in line


def last_line(path):
    try:
        with open(path, "rb") as file:
            lines = file.read().decode("utf-8", "replace").rstrip("\n").split("\n")
    except OSError:
        return ""
    return lines[-1]


def run_one(folder, instance, degree, period, rate, given_options, program, keep_console,
            threads):
    """One experiment, in its folder: 0 once complete, 1 otherwise
    (given_options: quorlan's options, as --name=value)."""
    name = os.path.basename(folder)
    base = os.path.basename(instance)
    os.makedirs(folder, exist_ok=True)
    if lock(folder) is None:
        print(f"{name}: already running in another process", file=sys.stderr)
        return 1
    if os.path.exists(os.path.join(folder, "DONE")):
        print(f"{name}: complete, skipped")
        return 0
    logs = log_paths(folder, base, degree, period, rate, given_options)
    console = os.path.join(folder, "console.log")
    for path in logs + [console]:
        if os.path.lexists(path):
            os.unlink(path)
    copy_instance(instance, os.path.join(folder, base))
    started = time.monotonic()
    command = [program, *given_options, base, degree, period, rate]
    status = run_quorlan(folder, command, console, threads)
    if status == 4:
        print(f"{name}: stopped; its finished trials are kept, run the same command again "
              f"to resume [{console}]", file=sys.stderr)
        return 1
    if status == 2 and waits_on_other_build(folder):
        print(f"{name}: waits on its journal, which another build of quorlan kept and this one "
              f"does not repeat bit for bit: finish it with that build, or remove the journal "
              f"to start afresh [{console}]", file=sys.stderr)
        return 1
    if (status != 0 or not ends_with(logs[0], "\t ") or not ends_with(logs[1], " ")
            or ends_with(logs[1], "\t ")):
        print(f"{name}: failed (quorlan exit status {status}): {last_line(console)} "
              f"[{console}]", file=sys.stderr)
        return 1
    if not keep_console:
        with open(console, "rb") as file:
            tail = console_kept(file.read())
        outputs.write_whole(console, lambda out: out.write(tail), binary=True,
                            is_own=lambda path: True)
    done = " ".join(command) + "\n"
    outputs.write_whole(os.path.join(folder, "DONE"), lambda out: out.write(done),
                        is_own=lambda path: True)
    print(f"{name}: done in {round(time.monotonic() - started)} s, {last_line(console)}")
    return 0


def console_kept(text):
    """What console.log keeps of a complete run's console: quorlan's own
    lines (what it took from its journal, its warnings) and the last five."""
    lines = text.rstrip(b"\n").split(b"\n")
    own = [line for line in lines[:-5] if line.startswith(b"quorlan: ")]
    return b"\n".join(own + lines[-5:]) + b"\n"


def run_quorlan(folder, command, console, threads):
    """quorlan's exit status; its console into console. A stop signal is
    passed on to it (stops), and its stop line is said once it has ended."""
    environment = dict(os.environ)
    if threads:
        environment["QUORLAN_THREADS"] = str(threads)
    with open(console, "wb") as out:
        child = stops.start(command, QUORLAN_GRACE, cwd=folder, env=environment,
                            stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
        return stops.wait(child)


def check_parallel():
    try:
        version = subprocess.run(["parallel", "--version"], capture_output=True, text=True,
                                 stdin=subprocess.DEVNULL, timeout=60).stdout
    except (OSError, subprocess.SubprocessError):
        version = ""
    if not version.startswith("GNU parallel"):
        raise Refused("GNU parallel is needed (Debian: apt-get install parallel; the "
                      "'parallel' of moreutils is another program)")


def grid_id(program, experiments):
    """GNU parallel resumes by job number, so a job log belongs to one grid:
    the same experiments in the same order with the same program."""
    # The options as given, too (the job input holds them as its sixth
    # column): a job input of the five columns before them is not resumed.
    text = program + "\n" + "".join(f"{e.name}\t{options_word(e.options)}\n"
                                    for e in experiments)
    return hashlib.sha1(text.encode()).hexdigest()[:12]


def options_word(given_options):
    """The options of an experiment as one field of the job input: "-" for none."""
    return " ".join(given_options) or "-"


def options_of(word):
    """The options of an experiment from its field of the job input."""
    return [] if word == "-" else word.split(" ")


def job_input(out, ident, experiments):
    """The file of one line per experiment that GNU parallel reads (kept, as
    its job log refers to it by line)."""
    path = os.path.join(out, f"experiments-{ident}")
    if not os.path.exists(path):
        text = "".join(f"{os.path.join(out, e.name)}\t{e.instance}\t{e.degree}\t{e.period}"
                       f"\t{e.rate}\t{options_word(e.options)}\n" for e in experiments)
        outputs.write_whole(path, lambda file: file.write(text), is_own=lambda p: True)
    return path


def run_all(self_command, out, experiments, program, options):
    """Every experiment through GNU parallel; GNU parallel's exit status.
    options: jobs, threads, keep_console, progress, parallel_options."""
    check_parallel()
    ident = grid_id(program, experiments)
    command = ["parallel", "--colsep", "\t", "--joblog", os.path.join(out, f"joblog-{ident}"),
               "--resume-failed", "--termseq", PARALLEL_TERMSEQ]
    if options.jobs:
        command += ["--jobs", str(options.jobs)]
    if options.progress:
        command += ["--bar"]
    command += list(options.parallel_options)
    command += [*self_command, "--one", "{1}", "{2}", "{3}", "{4}", "{5}", "{6}", program,
                "yes" if options.keep_console else "no", str(options.threads), "::::",
                job_input(out, ident, experiments)]
    count = len(experiments)
    print(f"run_grid: {count} experiment{'s' if count != 1 else ''} in {out}, "
          f"{options.threads} thread{'s' if options.threads != 1 else ''} each, job log "
          f"{os.path.join(out, f'joblog-{ident}')}", file=sys.stderr, flush=True)
    return stops.wait(stops.start(command, PARALLEL_GRACE, stdin=subprocess.DEVNULL))


def find_program(given, command_folder):
    """The quorlan to run: given, $QUORLAN, beside the command, in the build
    folder of its source tree, or on PATH."""
    if not given:
        for candidate in (os.path.join(command_folder, "quorlan"),
                          os.path.join(command_folder, "..", "build", "quorlan"),
                          shutil.which("quorlan")):
            if candidate and os.access(candidate, os.X_OK) and not os.path.isdir(candidate):
                given = candidate
                break
        else:
            raise Refused("cannot find quorlan; build it, or name it with --program")
    if not os.access(given, os.X_OK) or os.path.isdir(given):
        raise Refused(f"{given} is not an executable program")
    return os.path.realpath(given)
