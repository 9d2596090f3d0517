"""The commands: each module here is one tool's command line (plot_logs,
compare_runs, run_grid, reference_optima, and irace's target-runner), with a
main(argv) that reads as the tool's outline; the files in tools/ (and
tuning/target-runner) only call run() with it.

run() is what every tool does around its work: it watches the stop signals
(stops), and ends every expected failure with one line, "TOOL: what is
wrong", on standard error and the status of failures.py; a stop signal
ends with the tool's stop line and status 4, once what it started has
ended.
"""

import argparse
import os
import sys

from quorlan_tools import failures, stops


class Parser(argparse.ArgumentParser):
    """argparse with every usage error as one line (Refused) instead of a
    usage block and a second line."""

    def error(self, message):
        raise failures.Refused(f"{message} (see {self.prog} --help)")


class Stop:
    """What a tool says when it is stopped: set by the tool once it knows
    (what it keeps, how to go on)."""

    note = "nothing was written"


def labelled_input(text):
    """LABEL=PATH or PATH, as (label or None, path); a PATH that holds "="
    and exists is a path."""
    label, equals, path = text.partition("=")
    if equals and label and not os.path.exists(text):
        return label, path
    return None, text


def run(prog, main, argv=None):
    """Runs main(argv) as the tool prog and ends the process with its status."""
    stops.watch()
    try:
        status = main(sys.argv[1:] if argv is None else argv)
        sys.stdout.flush()
    except failures.ToolError as error:
        status = say(prog, str(error), error.status)
    except stops.Stopped as stop:
        stops.finish()
        status = say(prog, f"stopped by {stop.name}; {Stop.note}", failures.STOPPED)
    except BrokenPipeError:
        status = say(prog, "standard output: the reader is gone (a closed pipe)",
                     failures.FAILED, drop_output=True)
    except OSError as error:
        # A file the tool could not read or write where it did not expect
        # it, or standard output (a write that names no file): still one
        # line, never a traceback.
        if error.filename:
            status = say(prog, f"{error.filename}: {error.strerror or error}", failures.FAILED)
        else:
            status = say(prog, f"standard output: a write failed ({error.strerror or error})",
                         failures.FAILED, drop_output=True)
    sys.exit(status or 0)


def say(prog, text, status, drop_output=False):
    """One line on standard error; returns status. With drop_output, what
    standard output still holds is dropped first: it cannot be written."""
    if drop_output:
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
    print(f"{prog}: {text}", file=sys.stderr, flush=True)
    return status
