"""quorlan's named options as the tools take them: one entry each, in the
order quorlan's log names list them.

An option is given to quorlan as --name=value before the four positional
arguments; each has the design's value until it is given. read() gives
quorlan's verdict on a value's text, in quorlan's words (OptionError,
status 2: "--ants must be a whole number from 2 to 46340 (got "x")"), and
the value as quorlan reads it; logged() the text quorlan writes it with in
its log names and records (a whole number in decimal digits, a decimal
number in the shortest "%.*g" that gives it back, a word as itself), so
that two texts of one value (0.5 and 5e-1) are one setting. A run names
its logs from the options whose logged text is not the design's.

Some rules join two values: a trial's iterations (the change period times
the periods) fit an int, and a seed block's streams stay within the
generator's 2^31 - 2 (check_together). tests/tools compares every verdict
with the built quorlan's on a table of cases.
"""

import re

from quorlan_tools.failures import Refused
from quorlan_tools.settings import DECIMAL, INT_MAX, WHOLE

MOST_ANTS = 46340               # ants^2 pairs of the diversity measure stay an int
MOST_ITERATIONS = 2147483646    # a trial's iterations, and the one past the last, are ints
STREAM_STARTS = 2147483646      # 2^31 - 2: the colony generator's states


class OptionError(Refused):
    """An option value quorlan would refuse, in quorlan's words."""


def exact_text(value):
    """quorlan's text of a double: the shortest "%.*g" that reads back as
    the value; 0 (and -0) as "0"."""
    if value == 0.0:
        return "0"
    for digits in range(1, 18):
        text = "%.*g" % (digits, value)
        if float(text) == value:
            return text
    return text


class Option:
    """One named option: its name (after the two dashes), the form of its
    value for a usage line, the design's value, what it sets, and how a
    text is read (returning the value, or the rule it breaks) and logged."""

    def __init__(self, name, form, design, meaning, read, logged):
        self.name = name
        self.form = form
        self.design = design
        self.meaning = meaning
        self._read = read
        self._logged = logged

    @property
    def key(self):
        """The name in quorlan's records (the trace's provenance): words joined by "_"."""
        return self.name.replace("-", "_")

    def read(self, text):
        """The value of the text as quorlan reads it, or OptionError."""
        value, why = self._read(text)
        if why:
            raise OptionError(f'--{self.name} {why} (got "{text}")')
        return value

    def logged(self, value):
        return self._logged(value)

    def logged_text(self, text):
        """The logged text of a value given as text (OptionError if refused)."""
        return self.logged(self.read(text))

    @property
    def design_text(self):
        return self.logged(self.design)


def whole(lowest, highest):
    rule = f"must be a whole number from {lowest} to {highest}"

    def read(text):
        if not WHOLE.match(text) or not lowest <= int(text) <= highest:
            return None, rule
        return int(text), None
    return read


def decimal(lowest, highest=None):
    rule = (f"must be a decimal number of at least {exact_text(lowest)}" if highest is None
            else f"must be a decimal number from {exact_text(lowest)} to {exact_text(highest)}")

    def read(text):
        if not DECIMAL.match(text):
            return None, rule
        value = float(text)
        if value in (float("inf"), float("-inf")):
            return None, "is too large for a double"
        mantissa = re.split("[eE]", text)[0]
        if value == 0.0 and re.search("[1-9]", mantissa):
            return None, "is nearer 0 than a double can hold"
        if not (value >= lowest and (highest is None or value <= highest)):
            return None, rule
        return value + 0.0, None        # -0 is the value 0
    return read


def choice(*words):
    rule = "must be " + (", ".join(words[:-1]) + " or " + words[-1] if len(words) > 1
                         else words[0])

    def read(text):
        return (text, None) if text in words else (None, rule)
    return read


def cycle(text):
    """A ring of M >= 2 environments, or none (the design's: 0)."""
    if text == "none":
        return 0, None
    if not WHOLE.match(text) or not 2 <= int(text) <= INT_MAX:
        return None, f"must be a whole number from 2 to {INT_MAX}, or none"
    return int(text), None


def cycle_text(value):
    return "none" if value == 0 else str(value)


# The options that shape the environments: a run's references are those of
# its instance, degree and these.
ENVIRONMENT = ("environment-seed", "change", "cycle")

OPTIONS = [
    Option("ants", "N", 50, "ants per iteration", whole(2, MOST_ANTS), str),
    Option("alpha", "X", 1.0, "pheromone exponent", decimal(0.0), exact_text),
    Option("beta", "X", 5.0, "heuristic exponent", decimal(0.0), exact_text),
    Option("q0", "X", 0.0, "probability of the greedy choice in a construction step",
           decimal(0.0, 1.0), exact_text),
    Option("candidates", "N", 20, "candidate-list length", whole(2, INT_MAX), str),
    Option("local-search", "genius|none", "genius", "the refinement of improving ants, or none",
           choice("genius", "none"), str),
    Option("trials", "N", 30, "trials", whole(1, MOST_ITERATIONS), str),
    Option("periods", "N", 100, "change periods per trial", whole(1, MOST_ITERATIONS), str),
    Option("seed", "N", 1, "seed block of the trials' colony streams", whole(1, INT_MAX), str),
    Option("environment-seed", "N", 1, "the environment stream's seed, the same at every trial",
           whole(1, INT_MAX), str),
    Option("change", "traffic|swap", "traffic", "what a change does: traffic factors redrawn, or "
           "cities that swap places", choice("traffic", "swap"), str),
    Option("cycle", "M|none", 0, "a ring of M environments: environment k is environment k mod M",
           cycle, cycle_text),
]
BY_NAME = {option.name: option for option in OPTIONS}
NAMES = [option.name for option in OPTIONS]


def option(name):
    """The option of that name (with or without its two dashes), or Refused."""
    found = BY_NAME.get(name.removeprefix("--"))
    if found is None:
        raise Refused(f"unknown option --{name.removeprefix('--')}; quorlan's options are "
                      + ", ".join("--" + n for n in NAMES))
    return found


def design_values():
    """Every option's design value, by name."""
    return {option.name: option.design for option in OPTIONS}


def check_together(values, change_period, change_degree=None):
    """The rules that join two values (values: every option's value by name,
    change_period an int, change_degree the degree's text when known), in
    quorlan's words; OptionError where one fails."""
    if values["change"] == "swap" and change_degree is not None and float(change_degree) < 0:
        raise OptionError("with --change=swap the change degree is the share of the cities that "
                          f"move and must lie between 0 and 1 (got \"{change_degree}\")")
    periods = values["periods"]
    if change_period * periods > MOST_ITERATIONS:
        raise OptionError(f"a trial of {periods} periods of {change_period} iterations is "
                          f"{change_period * periods} iterations, more than the "
                          f"{MOST_ITERATIONS} a trial may have")
    trials, seed = values["trials"], values["seed"]
    if seed > STREAM_STARTS // trials:
        raise OptionError(f"--seed must be at most {STREAM_STARTS // trials} with {trials} "
                          f"trials, so that no two seed blocks share a stream (got \"{seed}\")")


def non_design(logged):
    """The (name, text) pairs of logged texts (by name) that are not the
    design's, in the names' order: the segment quorlan's log names carry."""
    return tuple((name, logged[name]) for name in NAMES
                 if name in logged and logged[name] != BY_NAME[name].design_text)
