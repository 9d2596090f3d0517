"""The names quorlan gives its files, made from a run's settings and read back.

A run appends to two logs named

    Performance_D_<degree>_S_<period>_Evap_<rate>_<instance>.txt
    Diversity_D_<degree>_S_<period>_Evap_<rate>_<instance>.txt

the degree and the rate with two decimals ("%.2f"), the period as a whole
number ("%d"), the instance argument as it stood. A run with other values
of its named settings than the design's carries them in a segment before
"_D_", each as its name and its value joined by "_", in one order
("Performance_ants_25_D_0.10_S_10_Evap_0.02_eil51.tsp.txt"): the options'
order (options.py), each value as quorlan logs it. A name it does not
know, a value quorlan would not write so (ants_050, alpha_1.0) or the
design's (ants_50), and settings out of that order are refused rather than
misread. While a run is unfinished its journal lies beside the logs, named
as the performance log with ".journal" for ".txt" (the program's own rule,
for either log of the run). run_grid names an experiment's folder
<instance>_D_<degree>_S_<period>_Evap_<rate>, followed by the same settings
as the logs' segment ("_ants_25").

parse() tells a log's settings from its name; a name in the shape of a log
name that quorlan cannot have given (a rate of 1.50, a period of 0, 07 or
+7, a degree of 1.01 or 0.1) is refused (NameRefused, status 2).
"""

import os
import re

from quorlan_tools import options, settings
from quorlan_tools.failures import Refused

KINDS = {"Performance": "performance", "Diversity": "diversity"}
# The settings' segment is the words before the first word "D": an instance
# name that holds "_D_" stays the instance's.
SHAPE = re.compile(r"(?P<kind>Performance|Diversity)_(?P<extra>(?:(?!D_)[^_]+_)*)D_"
                   r"(?P<degree>[^_]*)_S_(?P<period>[^_]*)_Evap_(?P<rate>[^_]*)"
                   r"_(?P<instance>.+)\.txt\Z", re.S)
TWO_DECIMALS = re.compile(r"-?[0-9]+\.[0-9][0-9]\Z")
SETTING_NAME = re.compile(r"[a-z][a-z0-9-]*\Z")


def _setting_check(option):
    """Checks a value's text as a log name carries it: quorlan's own text of
    a value other than the design's (raising ValueError)."""
    def check(text):
        try:
            logged = option.logged_text(text)
        except options.OptionError as error:
            raise ValueError(str(error).split(" ", 1)[1]) from None
        if logged == option.design_text:
            raise ValueError("the design's value, which quorlan leaves out of its names")
        if logged != text:
            raise ValueError(f"quorlan writes that value as {option.name}_{logged}")
        return text
    return check


# The named settings a log name may carry before "_D_", by name, in the
# order quorlan writes them: each checks the text of its value (raising
# ValueError) and gives it back as the name carries it.
EXTRA_SETTINGS = {option.name: _setting_check(option) for option in options.OPTIONS}


class NameRefused(Refused):
    """A name in the shape of a log's that quorlan cannot have given."""


class LogName:
    """A log's settings, as its name carries them."""

    def __init__(self, kind, degree, period, rate, instance, extra=()):
        self.kind = kind            # "performance" or "diversity"
        self.degree = degree        # the text, "%.2f"
        self.period = period        # int
        self.rate = rate            # the text, "%.2f"
        self.instance = instance    # the instance argument as it stood
        self.extra = tuple(extra)   # ((name, value text), ...) in the name's order

    def settings(self):
        """The run's settings as (name, text): the extra ones, then the four."""
        return self.extra + (("degree", self.degree), ("period", str(self.period)),
                             ("rate", self.rate))


def log_name(kind, degree, period, rate, instance, extra=()):
    """The name of a log of that kind ("performance" or "diversity") for
    those settings: degree and rate as numbers, or as the texts they are
    logged with."""
    prefix = "Performance" if kind == "performance" else "Diversity"
    segment = "".join(f"{name}_{value}_" for name, value in extra)
    return (f"{prefix}_{segment}D_{_two_decimals(degree)}_S_{int(period)}_Evap_"
            f"{_two_decimals(rate)}_{instance}.txt")


def _two_decimals(value):
    return value if isinstance(value, str) else settings.logged(value)


def journal_of(log_path):
    """The journal of the run whose log (either kind) is at log_path."""
    folder, name = os.path.split(log_path)
    for prefix in KINDS:
        if name.startswith(prefix + "_") and name.endswith(".txt"):
            return os.path.join(folder, "Performance" + name[len(prefix):-len(".txt")] + ".journal")
    return None


def folder_name(instance, degree, period, rate, extra=()):
    """run_grid's folder of one experiment: extra as a log name's segment."""
    segment = "".join(f"_{name}_{value}" for name, value in extra)
    return (f"{instance}_D_{_two_decimals(degree)}_S_{int(period)}_Evap_{_two_decimals(rate)}"
            f"{segment}")


def parse(name, shown=None):
    """The LogName of a file name (no folder), None for a name not in the
    shape of a log's, or NameRefused for one no run can have (naming the
    file as shown, by default its name)."""
    match = SHAPE.match(name)
    if not match:
        return None
    degree, period, rate = match.group("degree"), match.group("period"), match.group("rate")
    extra, problem = _extra(match.group("extra")[:-1] or None)
    periods = int(dict(extra).get("periods", options.BY_NAME["periods"].design))
    why = (_degree_problem(degree) or _period_problem(period, periods) or _rate_problem(rate)
           or problem)
    if why:
        raise NameRefused(f"{shown or name}: named as a log of quorlan, but {why}")
    return LogName(KINDS[match.group("kind")], degree, int(period), rate,
                   match.group("instance"), extra)


def _logged_back(text):
    """Whether text is what "%.2f" writes for the value it denotes."""
    return bool(TWO_DECIMALS.match(text)) and settings.logged(float(text)) == text


def _degree_problem(text):
    if not _logged_back(text):
        return f"D_{text} is no change degree as quorlan writes one (two decimals)"
    if float(text) > 1:
        return f"D_{text} is above 1, and quorlan takes no change degree above 1"
    return None


def _period_problem(text, periods):
    longest = options.MOST_ITERATIONS // periods
    if not re.fullmatch(r"[1-9][0-9]*", text) or int(text) > longest:
        return (f"S_{text} is no change period as quorlan writes one (a whole number from 1 "
                f"to {longest}, without a sign or leading zeros)")
    return None


def _rate_problem(text):
    if not _logged_back(text):
        return f"Evap_{text} is no evaporation rate as quorlan writes one (two decimals)"
    if not 0 <= float(text) <= 1:
        return f"Evap_{text} is outside 0 to 1, and quorlan takes no evaporation rate outside"
    return None


def _extra(segment):
    """The named settings of the segment before "_D_", and what is wrong with it."""
    if segment is None:
        return (), None
    words = segment.split("_")
    if len(words) % 2:
        return (), f"its settings before _D_ ({segment}) are not pairs of a name and a value"
    pairs = list(zip(words[0::2], words[1::2]))
    order = list(EXTRA_SETTINGS)
    for index, (name, value) in enumerate(pairs):
        if not SETTING_NAME.match(name) or name not in EXTRA_SETTINGS:
            return (), (f"it carries a setting {name} (before _D_) that these tools do not "
                        f"know")
        try:
            EXTRA_SETTINGS[name](value)
        except ValueError as error:
            return (), f"its setting {name}_{value}: {error}"
        if index and order.index(name) <= order.index(pairs[index - 1][0]):
            return (), (f"its settings before _D_ ({segment}) are not in quorlan's one order "
                        f"({', '.join(order)}), each once")
    return tuple(pairs), None
