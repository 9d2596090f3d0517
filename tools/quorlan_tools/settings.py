"""The experiment's settings as quorlan takes them: one parser for the tools.

quorlan refuses, with one line and status 2, a change degree or an
evaporation rate that is not entirely a decimal number (a sign, digits with
at most one point among them, an exponent; no blanks, no hexadecimal, no
nan or inf), that is too large to be finite, or whose value its log name's
two decimals do not give back exactly; a degree above 1 (below 0 the
instance stays static), a rate outside 0 to 1; and a change period that is
not a whole number (an optional sign and digits), below 1, or above
21474836 (100 periods must fit an int). These functions give the same
verdicts with the same words, and the value as the program reads it
(tests/tools compares them with the built quorlan on a table of cases).
The task number of run_grid --task is the tools' own rule.
"""

import re

from quorlan_tools.failures import Refused

DECIMAL = re.compile(r"[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?\Z")
WHOLE = re.compile(r"[+-]?[0-9]+\Z")
INT_MAX = 2147483647
PERIODS = 100                           # a trial lasts 100 change periods
LONGEST_PERIOD = INT_MAX // PERIODS


class SettingError(Refused):
    """A setting quorlan would refuse, in quorlan's words."""


def logged(value):
    """A degree or rate as the log names carry it."""
    return "%.2f" % value


def _logged_setting(text, what):
    """A decimal number whose two logged decimals give it back (quorlan's
    logged_setting): Python's float() and "%.2f" round as the C library's
    strtod and printf do, correctly."""
    if not DECIMAL.match(text):
        raise SettingError(f'the {what} must be a decimal number (got "{text}")')
    value = float(text)
    if value in (float("inf"), float("-inf")):
        raise SettingError(f'the {what} is too large (got "{text}")')
    if float(logged(value)) != value:
        raise SettingError(f"the {what} {text} would be logged as {logged(value)}; "
                           f"give it with at most two decimals")
    return value


def change_degree(text):
    value = _logged_setting(text, "change degree")
    if value > 1.0:
        raise SettingError(f'the change degree must be at most 1 (got "{text}")')
    return value


def change_period(text):
    if not WHOLE.match(text):
        raise SettingError(f'the change period must be a whole number (got "{text}")')
    value = int(text)
    if value < 1:
        raise SettingError(f'the change period must be at least 1 (got "{text}")')
    if value > LONGEST_PERIOD:
        raise SettingError(f'the change period must be at most {LONGEST_PERIOD} (got "{text}")')
    return value


def evaporation_rate(text):
    value = _logged_setting(text, "evaporation rate")
    if not 0.0 <= value <= 1.0:
        raise SettingError(f'the evaporation rate must lie between 0 and 1 (got "{text}")')
    return value


def task(text, count):
    """run_grid --task: a whole number from 1 to the grid's count of experiments."""
    if text == "":
        raise Refused("--task is empty (is SLURM_ARRAY_TASK_ID unset? submit the script as a "
                      "job array: sbatch --array=1-N)")
    if not re.fullmatch(r"[0-9]{1,9}", text):
        raise Refused(f"--task {text}: not a whole number of experiments")
    value = int(text)
    if not 1 <= value <= count:
        raise Refused(f"--task {text}: the grid has experiments 1 to {count}")
    return value
