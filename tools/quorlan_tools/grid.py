"""A grid of quorlan experiments: every combination of instances, change
degrees, change periods and evaporation rates, and of the values of any of
quorlan's named options, each in its own folder.

The values come from the command line, from a grid file, or from both (an
option replaces the file's line of the same name). A grid file has lines
"name: values", with values separated by blanks or commas, '#' comments,
line feeds or CRLF line ends; the names are instances, degrees, periods
and evaporations (or the same without the s), and quorlan's options by
their names, with or without their two dashes (ants, local-search, ...;
--periods, as a bare periods is the change periods), each at most once.
Every value is checked as quorlan checks it (settings.py, options.py), and
every experiment's values together, so that nothing runs that quorlan
would refuse; values that the logs give alike (0.5 and 0.50, alpha 1 and
1.0) are one experiment, run with the first. An instance must be a
readable file whose name does not start with "-" (quorlan would take it
for an option), and two instances of one name are refused.

Each experiment's folder is named from the values as the logs carry them
(names.folder_name): the options not at the design's value follow the
four, as in the logs' names. A folder that an earlier run_grid named from
the values as typed (eil51.tsp_D_0.5_S_10_Evap_0.02) is adopted: renamed to
the new name when that is free, a complete one before others.
"""

import os
import re

from quorlan_tools import inputs, names, options, settings
from quorlan_tools.failures import Refused

KEYS = {"instance": "instances", "instances": "instances", "degree": "degrees",
        "degrees": "degrees", "period": "periods", "periods": "periods",
        "evaporation": "evaporations", "evaporations": "evaporations"}
WHAT = {"instances": "instances", "degrees": "change degrees", "periods": "change periods",
        "evaporations": "evaporation rates"}


def key_of(word):
    """The grid's key of a name in a grid file: one of the four, or an
    option's name with its dashes ("--ants"); None for a name that is
    neither."""
    if word in KEYS:
        return KEYS[word]
    name = word.removeprefix("--")
    return "--" + name if name in options.BY_NAME else None


class Experiment:
    """One experiment of the grid: its folder's name and its values, as
    they are given to quorlan."""

    def __init__(self, instance, degree, period, rate, given=()):
        self.instance = instance        # the instance's real path
        self.degree = degree            # the values' texts, as given
        self.period = period
        self.rate = rate
        self.options = [f"--{name}={text}" for name, text in given]    # for quorlan
        self.extra = options.non_design({name: options.BY_NAME[name].logged_text(text)
                                         for name, text in given})
        self.name = names.folder_name(os.path.basename(instance),
                                      settings.change_degree(degree),
                                      settings.change_period(period),
                                      settings.evaporation_rate(rate), self.extra)

    def trials(self):
        """The experiment's count of trials."""
        for word in self.options:
            if word.startswith("--trials="):
                return options.BY_NAME["trials"].read(word.split("=", 1)[1])
        return options.BY_NAME["trials"].design

    def check_together(self):
        """The rules that join the experiment's values, in quorlan's words."""
        values = options.design_values()
        for word in self.options:
            name, text = word[2:].split("=", 1)
            values[name] = options.BY_NAME[name].read(text)
        try:
            options.check_together(values, settings.change_period(self.period), self.degree)
        except options.OptionError as error:
            raise options.OptionError(f"{self.name}: {error}") from None


def split(text):
    """The values of a blank- or comma-separated list, each once, in order."""
    return list(dict.fromkeys(value for value in re.split(r"[\s,]+", text) if value))


def read_grid_file(path):
    """The grid file's lines, by key: {"degrees": "0.1 0.5", ...}."""
    try:
        data = inputs.read_whole(path)
    except inputs.InputRefused as error:
        raise Refused(f"cannot read the grid file {path}: {error.reason}") from None
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as error:
        raise Refused(f"{path}: not a text file (byte {error.start})") from None
    found, lines_of = {}, {}
    for number, line in enumerate(text.split("\n"), 1):
        line = line.removesuffix("\r").split("#", 1)[0]
        if not line.strip():
            continue
        match = re.fullmatch(r"\s*((?:--)?[a-z][a-z0-9-]*)\s*:(.*)", line)
        if not match:
            raise Refused(f"{path}:{number}: expected 'name: values', found '{line}'")
        name, values = match.groups()
        key = key_of(name)
        if key is None:
            raise Refused(f"{path}:{number}: unknown name '{name}' (instances, degrees, "
                          f"periods, evaporations, or one of quorlan's options: "
                          f"{', '.join(options.NAMES)})")
        if key in found:
            raise Refused(f"{path}:{number}: a second '{key.removeprefix('--')}' line (the "
                          f"first is line {lines_of[key]}); give each name once")
        found[key], lines_of[key] = values, number
    return found


def values_of(given, grid_file):
    """The four lists of values, and those of the options given (keyed by
    the option, "--ants"): each from the command line, else from the file."""
    from_file = read_grid_file(grid_file) if grid_file else {}
    values = {}
    for key in ("instances", "degrees", "periods", "evaporations"):
        text = given.get(key)
        values[key] = split(text if text is not None else from_file.get(key, ""))
        if not values[key]:
            article = "an" if key[0] in "aeiou" else "a"
            raise Refused(f"no {WHAT[key]} (give --{key} or {article} '{key}:' line; see --help)")
    for name in options.NAMES:
        text = given.get("--" + name, from_file.get("--" + name))
        if text is not None:
            values["--" + name] = split(text)
            if not values["--" + name]:
                raise Refused(f"no values of --{name} (its line is empty)")
    return values


def check_instances(instances):
    """The instances' real paths, each readable and of a name of its own."""
    found, by_name = [], {}
    for given in instances:
        base = os.path.basename(given)
        if base.startswith("-"):
            raise Refused(f"the instance {given}: its name starts with '-', and quorlan would "
                          f"take it for an option; rename it")
        if not os.path.isfile(given) or not os.access(given, os.R_OK):
            raise Refused(f"cannot read the instance {given}")
        real = os.path.realpath(given)
        if by_name.get(base, real) != real:
            raise Refused(f"two instances named {base}: {by_name[base]} and {real}")
        by_name[base] = real
        found.append(real)
    return found


def option_combinations(values):
    """Every combination of the options' values, as ((name, text), ...), in
    the options' order, the last varying fastest."""
    combinations = [()]
    for name in options.NAMES:
        if "--" + name in values:
            combinations = [done + ((name, text),) for done in combinations
                            for text in values["--" + name]]
    return combinations


def experiments(given, grid_file):
    """The grid's experiments, in order: instance, degree, period, rate,
    then the options."""
    values = values_of(given, grid_file)
    for text in values["degrees"]:
        settings.change_degree(text)
    for text in values["periods"]:
        settings.change_period(text)
    for text in values["evaporations"]:
        settings.evaporation_rate(text)
    for name in options.NAMES:
        for text in values.get("--" + name, ()):
            options.BY_NAME[name].read(text)
    found, seen = [], set()
    for instance in check_instances(values["instances"]):
        for degree in values["degrees"]:
            for period in values["periods"]:
                for rate in values["evaporations"]:
                    for given_options in option_combinations(values):
                        experiment = Experiment(instance, degree, period, rate, given_options)
                        if experiment.name not in seen:
                            experiment.check_together()
                            seen.add(experiment.name)
                            found.append(experiment)
    return found


OLDER = re.compile(r"(?P<instance>.+)_D_(?P<degree>[^_]+)_S_(?P<period>[^_]+)"
                   r"_Evap_(?P<rate>[^_]+)\Z")


def logged_name(folder):
    """The name an older folder's values are logged as, or None."""
    match = OLDER.match(folder)
    if not match:
        return None
    try:
        return names.folder_name(match.group("instance"),
                                 settings.change_degree(match.group("degree")),
                                 settings.change_period(match.group("period")),
                                 settings.evaporation_rate(match.group("rate")))
    except settings.SettingError:
        return None


def adopt_older_folders(out, wanted, say):
    """Renames each folder of out named the older way whose values are
    logged as one of the wanted names, where that name is free; a complete
    one (DONE) is taken before others."""
    wanted = set(wanted)
    try:
        folders = sorted(os.listdir(out))
    except OSError:
        return
    folders.sort(key=lambda name: not os.path.exists(os.path.join(out, name, "DONE")))
    for older in folders:
        new = logged_name(older)
        if new is None or new == older or new not in wanted or not os.path.isdir(
                os.path.join(out, older)) or os.path.lexists(os.path.join(out, new)):
            continue
        try:
            os.rename(os.path.join(out, older), os.path.join(out, new))
        except OSError:
            continue
        say(f"{os.path.join(out, older)} is now {os.path.join(out, new)} (folders are named "
            f"from the logged values)")
