"""How a tool ends: its exit statuses and the errors that carry them.

Every expected failure is one of these errors, with one line of text; the
command's entry (cli.run) prints it after the tool's name and ends with its
status. The statuses are the same for every tool, and follow quorlan's own:

    0  done
    1  the work failed: an output could not be written, a solver failed,
       an experiment of a grid did not complete
    2  refused: a usage error, or an input or output the tool will not use,
       found before any work where it can be
    3  no Python with the modules the tool needs
    4  stopped by SIGTERM, SIGINT or SIGHUP, with what it started
"""

DONE = 0
FAILED = 1
REFUSED = 2
NO_PYTHON = 3
STOPPED = 4


class ToolError(Exception):
    """An expected failure: one line of text and the tool's exit status."""

    status = FAILED


class Refused(ToolError):
    """A usage error, or an input or output the tool will not use."""

    status = REFUSED


class Failed(ToolError):
    """Work that could not be done."""

    status = FAILED


class NoPython(ToolError):
    """No Python interpreter with the modules the tool needs."""

    status = NO_PYTHON
