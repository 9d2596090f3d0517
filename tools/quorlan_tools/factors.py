"""The settings a run is made of, as the tables and figures compare them.

Every run has a value of each factor: its instance, change degree, change
period and evaporation rate, and each of quorlan's named options (the
design's value where it was not given). A run's settings are an ordered
mapping from each factor's name to its value's text as quorlan logs it
("%.2f" for the degree and the rate, the options' exact texts), so that
two runs of one experiment have equal settings, and runs are compared on
one factor inside groups of runs equal in every other (compare_runs and
plot_logs --factor). A factor is named as the log names name it (degree,
period, rate, ants, local-search, ...), or by an alias (rho, evaporation).
"""

from quorlan_tools import options
from quorlan_tools.failures import Refused

ARGUMENTS = ("instance", "degree", "period", "rate")
NAMES = ARGUMENTS + tuple(options.NAMES)
ALIASES = {"evaporation": "rate", "evaporation-rate": "rate", "rho": "rate",
           "change-degree": "degree", "change-period": "period", "instances": "instance"}
# How a table's header and a label name each of the four.
HEADERS = {"instance": "instance", "degree": "degree", "period": "period", "rate": "rho"}
# How LaTeX sets a factor whose name is a symbol.
LATEX_SYMBOLS = {"rate": "\\rho", "alpha": "\\alpha", "beta": "\\beta", "q0": "q_0"}


# Factors that are never compared, only grouped by: the change degree means
# another thing under each kind of change, and a cycle makes other
# environments, so runs of different kinds or cycles are never set side by
# side, as instances are not.
GROUPS_ONLY = ("instance", "change", "cycle")


def factor(text):
    """The factor named so, or Refused."""
    name = ALIASES.get(text, text)
    if name not in NAMES:
        raise Refused(f"no factor {text}; a run's factors are {', '.join(NAMES)} (rho and "
                      f"evaporation name the rate)")
    if name in ("change", "cycle"):
        raise Refused(f"runs of different {'kinds of change' if name == 'change' else 'cycles'} "
                      f"are never compared: the change degree means another thing under each "
                      f"kind, and a cycle makes other environments; they are kept apart as "
                      f"instances are")
    return name


def settings_of(instance, degree, period, rate, given=()):
    """A run's settings from its four and the options given as (name, text):
    every option not given at its design value, each text as quorlan logs it."""
    found = {"instance": instance, "degree": degree, "period": str(period), "rate": rate}
    given = dict(given)
    for option in options.OPTIONS:
        text = given.get(option.name)
        found[option.name] = option.design_text if text is None else option.logged_text(text)
    return found


def header(name):
    return HEADERS.get(name, name)


def label(name, text):
    """A setting as a row or a curve is labelled: rho=0.02, ants=25."""
    return f"{header(name)}={text}"


def latex_label(name, text, escape):
    """A setting as a paper sets it: $\\rho = 0.02$, or "ants 25"."""
    if name in LATEX_SYMBOLS:
        return f"${LATEX_SYMBOLS[name]} = {text}$"
    return f"{escape(name)} {escape(text)}"


def varying(all_settings):
    """The factors whose values differ among the settings, in factor order."""
    return [name for name in NAMES if len({s[name] for s in all_settings}) > 1]


def beyond_design(all_settings):
    """The options that some run has at another value than the design's."""
    return [option.name for option in options.OPTIONS
            if any(s[option.name] != option.design_text for s in all_settings)]


def sort_key(settings):
    """Runs in order: by instance, degree, period, the options, then the
    rate, numbers by value."""
    order = ("instance", "degree", "period") + tuple(options.NAMES) + ("rate",)
    return tuple(_ordered(settings[name]) for name in order)


def _ordered(text):
    try:
        return (0, float(text), "")
    except ValueError:
        return (1, 0.0, text)


def choose(given, all_settings):
    """The factor a table compares: the one given; else the rate where it
    varies or nothing does, else the one factor that varies (the instance
    aside: instances are groups); refused where several do and none is
    given."""
    if given is not None:
        return factor(given)
    found = [name for name in varying(all_settings) if name not in GROUPS_ONLY]
    if not found or "rate" in found:
        return "rate"
    if len(found) == 1:
        return found[0]
    raise Refused(f"the runs differ in {', '.join(found[:-1])} and {found[-1]}: choose the "
                  f"one to compare with --factor (the others form the groups)")
