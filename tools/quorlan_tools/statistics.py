"""compare_runs' statistics: per group and setting, the mean, sample
standard deviation, median and interquartile range of the per-trial
values; the two-sided Wilcoxon rank-sum test against the group's
reference setting with Holm's correction over all comparisons of a
measure; the Vargha-Delaney A12; a mark (+ better, - worse, ~ no
significant difference at alpha, lower being better); and, across three
groups or more of three settings or more, the Friedman test over the
settings' group means with each setting's average rank. The error
measures (with references) are tested the same way, each a family of its
own; an error without per-trial values (from a log, or an interval) is
left untested.

numpy and scipy.stats are given by the caller, which has found a Python
that has them.
"""

from quorlan_tools import options
from quorlan_tools.failures import Refused
from quorlan_tools.tables import plural


# The error measures of a run, by the name of their columns: the attribute
# of error_measures' RunErrors and TrialErrors that holds each.
ERROR_MEASURES = {"offline-error": "offline_error", "bbc-error": "best_before_change_error"}


class ErrorFigures:
    """One error measure of one row: its per-trial values (None from a log,
    which has only the mean, or where a reference is not proven optimal and
    each trial's error is an interval), mean (and the interval's high end,
    None where proven), sd, and its test against the reference setting, as
    the offline performance has them."""

    def __init__(self, errors, attribute, numpy):
        self.proven = errors.proven
        ends = getattr(errors, attribute)
        self.mean = ends.low
        self.high = None if errors.proven else ends.high
        if errors.trials is None or not errors.proven:
            self.values, self.sd = None, None
        else:
            self.values = [getattr(trial, attribute).low for trial in errors.trials]
            self.sd = (float(numpy.std(numpy.array(self.values), ddof=1))
                       if len(self.values) > 1 else 0.0)
        self.is_reference = False
        self.p = None
        self.p_holm = None
        self.a12 = None
        self.mark = None

class Row:
    """One setting of one group."""

    def __init__(self, experiment, numpy):
        values = numpy.array(experiment.values, dtype=float)
        self.experiment = experiment
        self.setting = experiment.setting
        self.values = experiment.values
        self.n = len(values)
        self.mean = float(numpy.mean(values))
        self.sd = float(numpy.std(values, ddof=1)) if self.n > 1 else 0.0
        self.median = float(numpy.median(values))
        q1, q3 = numpy.percentile(values, [25, 75])
        self.iqr = float(q3 - q1)
        self.p = None           # against the reference; None for the reference
        self.p_holm = None
        self.a12 = None
        self.mark = None
        self.errors = {}
        if experiment.errors is not None:
            self.errors = {name: ErrorFigures(experiment.errors, attribute, numpy)
                           for name, attribute in ERROR_MEASURES.items()}


def vargha_delaney(values, reference):
    """Probability that a trial of values ends lower (better) than one of the
    reference, ties counted half."""
    lower = ties = 0
    for x in values:
        for y in reference:
            if x < y:
                lower += 1
            elif x == y:
                ties += 1
    return (lower + 0.5 * ties) / (len(values) * len(reference))


def holm(pvalues):
    """Holm's step-down adjustment, in the order given."""
    order = sorted(range(len(pvalues)), key=lambda i: pvalues[i])
    adjusted = [0.0] * len(pvalues)
    running = 0.0
    count = len(pvalues)
    for step, index in enumerate(order):
        running = max(running, min(1.0, (count - step) * pvalues[index]))
        adjusted[index] = running
    return adjusted


def friedman(blocks, stats):
    """Friedman's test over blocks of one value per setting: (chi-square,
    degrees of freedom, p, average ranks), ranks from 1 for the lowest."""
    n, k = len(blocks), len(blocks[0])
    ranks = [stats.rankdata(block) for block in blocks]
    rank_sums = [sum(r[j] for r in ranks) for j in range(k)]
    # Ties within a block reduce the statistic's variance.
    ties = 0.0
    for block in blocks:
        counts = {}
        for value in block:
            counts[value] = counts.get(value, 0) + 1
        ties += sum(t ** 3 - t for t in counts.values())
    correction = 1.0 - ties / (n * k * (k * k - 1))
    statistic = 12.0 / (n * k * (k + 1)) * sum(s * s for s in rank_sums) - 3.0 * n * (k + 1)
    if correction == 0:     # every block all ties: no evidence of any difference
        statistic, p = 0.0, 1.0
    else:
        statistic /= correction
        p = float(stats.chi2.sf(statistic, k - 1))
    return statistic, k - 1, p, [s / n for s in rank_sums]


class Table:
    def __init__(self, experiments, reference, alpha, numpy, stats):
        self.alpha = alpha
        self.factor = experiments[0].factor
        groups = {}
        for experiment in experiments:
            rows = groups.setdefault(experiment.group(), [])
            for row in rows:
                if row.setting == experiment.setting:
                    raise Refused(
                        f"{experiment.path}: setting {experiment.setting} of group "
                        f"{describe(experiment.group())} again (also {row.experiment.path}); "
                        f"label the inputs (NAME=PATH) to tell them apart")
            rows.append(Row(experiment, numpy))
        self.groups = list(groups.items())
        settings = []
        for experiment in experiments:
            if experiment.setting not in settings:
                settings.append(experiment.setting)
        self.settings = settings
        self.reference = reference if reference is not None else settings[0]
        if self.reference not in settings:
            raise Refused(f"no setting {self.reference} (the settings are "
                             f"{', '.join(settings)})")
        for key, rows in self.groups:
            if len(rows) < 2:
                raise Refused(f"{rows[0].experiment.path}: the only setting "
                                 f"({rows[0].setting}) of group {describe(key)}; a group "
                                 f"needs at least two settings to compare (the runs are "
                                 f"compared on {self.factor}; --factor names another)")
            if self.reference not in [row.setting for row in rows]:
                raise Refused(f"{rows[0].experiment.path}: group {describe(key)} has no "
                                 f"reference setting {self.reference}")
        self.compare(stats)
        self.friedman_result = self.rank(stats)

    def reference_row(self, rows):
        return next(row for row in rows if row.setting == self.reference)

    def setting_rows(self):
        """A row of each setting, in the order of the settings."""
        first = {}
        for _, rows in self.groups:
            for row in rows:
                first.setdefault(row.setting, row)
        return [first[setting] for setting in self.settings]

    def compare(self, stats):
        """The offline performance's tests, then each error measure's: a
        family of its own for Holm's correction."""
        self.test(stats, lambda row: row)
        self.error_comparisons = {}
        for name in ERROR_MEASURES:
            self.error_comparisons[name] = self.test(
                stats, lambda row, name=name: row.errors.get(name))

    def test(self, stats, figures_of):
        """Every row's per-trial values (figures_of(row).values) against its
        group's reference setting: p, p_holm, a12 and mark set on its figures.
        Figures without per-trial values (a log's errors), or whose reference
        has none, are left untested. Returns the number of comparisons."""
        compared = []
        for _, rows in self.groups:
            reference = figures_of(self.reference_row(rows))
            if reference is None or reference.values is None:
                continue
            reference.is_reference = True
            for row in rows:
                figures = figures_of(row)
                if figures is reference or figures.values is None:
                    continue
                if len(set(figures.values) | set(reference.values)) == 1:
                    figures.p = 1.0     # all equal: the test's variance is zero
                else:
                    figures.p = float(stats.mannwhitneyu(figures.values, reference.values,
                                                         alternative="two-sided").pvalue)
                figures.a12 = vargha_delaney(figures.values, reference.values)
                compared.append(figures)
        for figures, adjusted in zip(compared, holm([figures.p for figures in compared])):
            figures.p_holm = adjusted
            if adjusted >= self.alpha or figures.a12 == 0.5:
                figures.mark = "~"
            else:
                figures.mark = "+" if figures.a12 > 0.5 else "-"
        return len(compared)

    def rank(self, stats):
        """Friedman over the groups, or why it is left out: with fewer than
        three settings or three groups its ranks tell nothing the pairwise
        tests do not, and the chi-square approximation does not hold."""
        if len(self.settings) < 3 or len(self.groups) < 3:
            return (f"omitted: it needs three settings or more over three groups or more "
                    f"(here {plural(len(self.settings), 'setting')} over "
                    f"{plural(len(self.groups), 'group')})")
        for key, rows in self.groups:
            if sorted(row.setting for row in rows) != sorted(self.settings):
                return (f"omitted: group {describe(key)} lacks some of the settings "
                        f"{', '.join(self.settings)}")
        blocks = []
        for _, rows in self.groups:
            means = {row.setting: row.mean for row in rows}
            blocks.append([means[s] for s in self.settings])
        return friedman(blocks, stats)


SHORT = {"degree": "D", "period": "S", "rate": "rho"}


def describe(key):
    """A group as a message names it: its instance, D, S and rho (those that
    are not the factor compared), and its options beyond the design's values."""
    parts = []
    for name, value in key:
        if name in options.BY_NAME and value == options.BY_NAME[name].design_text:
            continue
        parts.append(value if name == "instance" else f"{SHORT.get(name, name)} {value}")
    return " ".join(parts)
