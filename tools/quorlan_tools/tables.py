"""The results table of compare_runs: its columns, and its Markdown and CSV
forms (the LaTeX form is latex_table.py's).

Every column of the Markdown and LaTeX tables is one entry of COLUMNS: its
name on the command line (--columns), its headers, how its value is
computed from a row, how that value is written, and the note that explains
it under the table. A new measure joins the tables by adding one entry; the
defaults are the DEFAULT_COLUMNS of each form (the LaTeX default fits one
column of a two-column paper).

The rows are grouped by every factor but the one compared (factors.py);
the table's first columns name each group by the factors that tell the
groups apart (group_columns), the setting column the factor's value.

A row is one setting of one group (compare_runs' Row): it offers the mean,
sd, median and iqr of its per-trial values, n, the p and p_holm of its test
against the reference (None for the reference), its a12 and mark, its
experiment (with source "trace" or "log") and, through compare_runs,
whatever a new column needs.
"""

import csv
import io

from quorlan_tools import factors, options
from quorlan_tools.error_measures import FROM_LOGS_NOTE, NOT_PROVEN_MARK, NOT_PROVEN_NOTE

MARKDOWN_MARKS = {"+": "+", "-": "−", "~": "≈", "ref": "ref"}
LATEX_MARKS = {"+": "$+$", "-": "$-$", "~": "$\\approx$", "ref": "ref"}
LATEX_NOT_PROVEN = "$^\\ddagger$"   # NOT_PROVEN_MARK, as LaTeX sets it

LATEX_SPECIAL = {"\\": r"\textbackslash{}", "&": r"\&", "%": r"\%", "$": r"\$", "#": r"\#",
                 "_": r"\_", "{": r"\{", "}": r"\}", "~": r"\textasciitilde{}",
                 "^": r"\textasciicircum{}"}


def latex_escape(text):
    return "".join(LATEX_SPECIAL.get(c, c) for c in text)


# --- how values are written ----------------------------------------------------

class Fixed:
    """A number with a fixed count of decimals; a dash where there is none."""

    def __init__(self, decimals=2):
        self.decimals = decimals

    def markdown(self, value):
        return "—" if value is None else f"{value:.{self.decimals}f}"

    def latex(self, value, bold=False):
        if value is None:
            return "--"
        text = f"{value:.{self.decimals}f}"
        return f"\\textbf{{{text}}}" if bold else text


class MeanAndSd:
    """(mean, sd) as "mean ± sd", both with two decimals."""

    def markdown(self, value):
        return f"{value[0]:.2f} ± {value[1]:.2f}"

    def latex(self, value, bold=False):
        mean = f"{value[0]:.2f}"
        return (f"\\textbf{{{mean}}}" if bold else mean) + f" $\\pm$ {value[1]:.2f}"


class PValue:
    """A probability: three significant digits in Markdown; in LaTeX, as
    mathematics with two, and below 0.001 as a power of ten."""

    def markdown(self, value):
        return "—" if value is None else f"{value:.3g}"

    def latex(self, value):
        return "--" if value is None else f"${latex_pvalue(value)}$"


def latex_pvalue(value):
    if value == 0:
        return "0"
    if value >= 0.001:
        return f"{value:.2g}"
    mantissa, exponent = f"{value:.1e}".split("e")
    return f"{mantissa} \\times 10^{{{int(exponent)}}}"


class Mark:
    """The comparison's verdict: ref, +, − or ≈."""

    def markdown(self, value):
        return MARKDOWN_MARKS[value]

    def latex(self, value):
        return LATEX_MARKS[value]


class ErrorFigure:
    """An error in %, (mean, sd, high): "mean ± sd", or the mean alone where
    sd is None (a row from a log); where a reference it used is not proven
    optimal (high is not None), the interval "[mean, high]" in which the
    error lies, with NOT_PROVEN_MARK after it; a dash without references."""

    def markdown(self, value):
        if value is None:
            return "—"
        mean, sd, high = value
        if high is not None:
            return f"[{mean:.2f}, {high:.2f}]{NOT_PROVEN_MARK}"
        return f"{mean:.2f}" + ("" if sd is None else f" ± {sd:.2f}")

    def latex(self, value, bold=False):
        if value is None:
            return "--"
        mean, sd, high = value
        if high is not None:
            return f"[{mean:.2f}, {high:.2f}]{LATEX_NOT_PROVEN}"
        text = f"\\textbf{{{mean:.2f}}}" if bold else f"{mean:.2f}"
        return text + ("" if sd is None else f" $\\pm$ {sd:.2f}")


class UntestedMark(Mark):
    """A mark that can be missing: an error from a log is not tested."""

    def markdown(self, value):
        return "—" if value is None else MARKDOWN_MARKS[value]

    def latex(self, value):
        return "--" if value is None else LATEX_MARKS[value]


class Count:
    def markdown(self, value):
        return str(value)

    latex = markdown


# --- the columns ------------------------------------------------------------------

class Column:
    """One column: name (for --columns), Markdown and LaTeX headers, compute
    (row -> value), format (value -> text per form), alignment (l, r or c),
    the note under the table in Markdown and LaTeX (with the fields
    {reference}, {comparisons}, {alpha}, {better}, {worse} and {same}; empty
    for a column whose header says it all), and whether the lowest value of
    each group is set in bold in LaTeX."""

    def __init__(self, name, header, latex_header, compute, format, align="r",
                 note="", latex_note="", bold_lowest=False, needs_references=False):
        self.name = name
        self.header = header
        self.latex_header = latex_header
        self.compute = compute
        self.format = format
        self.align = align
        self.note = note
        self.latex_note = latex_note
        self.bold_lowest = bold_lowest
        self.needs_references = needs_references     # an error measure's column


def verdict(row):
    return "ref" if row.p is None else row.mark


COLUMNS = [
    Column("mean-sd", "mean ± sd", "Mean $\\pm$ SD", lambda row: (row.mean, row.sd),
           MeanAndSd(), bold_lowest=True),
    Column("mean", "mean", "Mean", lambda row: row.mean, Fixed(), bold_lowest=True),
    Column("sd", "sd", "SD", lambda row: row.sd, Fixed(),
           note="sd: sample standard deviation", latex_note="SD: sample standard deviation"),
    Column("median", "median", "Median", lambda row: row.median, Fixed()),
    Column("iqr", "IQR", "IQR", lambda row: row.iqr, Fixed(),
           note="IQR: interquartile range", latex_note="IQR: interquartile range"),
    Column("p", "p", "$p$", lambda row: row.p, PValue(),
           note="p: two-sided Wilcoxon rank-sum test against {reference}",
           latex_note="$p$: two-sided Wilcoxon rank-sum test against {reference}"),
    Column("p-holm", "p (Holm)", "$p_\\mathrm{Holm}$", lambda row: row.p_holm, PValue(),
           note="p (Holm): two-sided Wilcoxon rank-sum test against {reference}, "
                "Holm-corrected over the {comparisons}",
           latex_note="$p_\\mathrm{{Holm}}$: two-sided Wilcoxon rank-sum test against "
                      "{reference}, Holm-corrected over the {comparisons}"),
    Column("a12", "A12", "$A_{12}$", lambda row: row.a12, Fixed(),
           note="A12: probability that a trial of the setting ends lower than one of "
                "the reference (ties count half)",
           latex_note="$A_{{12}}$: probability that a trial of the setting ends lower than "
                      "one of the reference (ties count half)"),
    Column("mark", "vs ref", "", verdict, Mark(), align="c",
           note="{better} better, {worse} worse, {same} no significant difference from "
                "{reference} at alpha = {alpha} (Holm-corrected)",
           latex_note="{better} better, {worse} worse, {same} no significant difference "
                      "from {reference} at $\\alpha = {alpha}$ (Holm-corrected)"),
    Column("trials", "trials", "$n$", lambda row: row.n, Count(),
           note="trials: trials of the setting", latex_note="$n$: trials of the setting"),
]


def error_figures(row, name):
    return row.errors.get(name)


def error_value(row, name):
    figures = error_figures(row, name)
    return None if figures is None else (figures.mean, figures.sd, figures.high)


def error_test(row, name, field):
    figures = error_figures(row, name)
    return None if figures is None else getattr(figures, field)


def error_verdict(row, name):
    figures = error_figures(row, name)
    if figures is None:
        return None
    return "ref" if figures.is_reference else figures.mark


def braces_kept(text):
    """Text that str.format leaves as it is."""
    return text.replace("{", "{{").replace("}", "}}")


def error_columns(name, short, latex_short, tag, what, latex_what):
    """An error measure's columns: its figure and its test against the
    reference setting on the per-trial errors, as the offline performance's.
    In LaTeX the tests' symbols carry the measure's tag as a superscript
    ($p^\\mathrm{err}_\\mathrm{Holm}$), narrow enough for one column."""
    comparisons_field = "{" + name.replace("-", "_") + "_comparisons}"
    test = f"two-sided Wilcoxon rank-sum test of the per-trial {short} against {{reference}}"
    p, p_holm = f"$p^\\mathrm{{{tag}}}$", f"$p^\\mathrm{{{tag}}}_\\mathrm{{Holm}}$"
    a12 = f"$A^\\mathrm{{{tag}}}_{{12}}$"
    marks = (f"{{better}}, {{worse}} or {{same}} from the Holm-corrected test of the per-trial "
             f"{short}")
    return [
        Column(name, f"{short} %", f"{latex_short} (\\%)", lambda row: error_value(row, name),
               ErrorFigure(), bold_lowest=True, needs_references=True,
               note=f"{short}: {what}, in %, mean ± sd over the trials",
               latex_note=f"{latex_short}: {latex_what}, in \\%, mean $\\pm$ SD over the trials"),
        Column(name + "-p", f"p ({short})", p, lambda row: error_test(row, name, "p"), PValue(),
               needs_references=True, note=f"p ({short}): {test}",
               latex_note=f"{braces_kept(p)}: {test}"),
        Column(name + "-p-holm", f"p (Holm, {short})", p_holm,
               lambda row: error_test(row, name, "p_holm"), PValue(), needs_references=True,
               note=f"p (Holm, {short}): {test}, Holm-corrected over its {comparisons_field}",
               latex_note=f"{braces_kept(p_holm)}: {test}, Holm-corrected over its "
                          f"{comparisons_field}"),
        Column(name + "-a12", f"A12 ({short})", a12, lambda row: error_test(row, name, "a12"),
               Fixed(), needs_references=True,
               note=f"A12 ({short}): A12 of the per-trial {short}",
               latex_note=f"{braces_kept(a12)}: $A_{{{{12}}}}$ of the per-trial {short}"),
        Column(name + "-mark", f"vs ref ({short})", "", lambda row: error_verdict(row, name),
               UntestedMark(), align="c", needs_references=True,
               note=f"vs ref ({short}): {marks}",
               latex_note=f"the marks after {latex_short}: {marks}"),
    ]


COLUMNS += error_columns(
    "offline-error", "offline error", "Error", "err",
    "each trial's mean over its iterations of (best since change − reference of the "
    "iteration's environment) / reference",
    "each trial's mean over its iterations of (best since change $-$ reference of the "
    "iteration's environment) / reference")
COLUMNS += error_columns(
    "bbc-error", "bbc error", "BBC", "bbc",
    "best-before-change error, each trial's mean over its environments of the error at "
    "the environment's last iteration",
    "best-before-change error, each trial's mean over its environments of the error at "
    "the environment's last iteration")
BY_NAME = {column.name: column for column in COLUMNS}

DEFAULT_COLUMNS = {
    "markdown": ["mean-sd", "median", "iqr", "p", "p-holm", "a12", "mark"],
    "latex": ["mean-sd", "p-holm", "a12", "mark"],
}
# With references: in Markdown the offline error and its test beside the
# offline performance, the best-before-change error beside them; in LaTeX
# the offline error and its test in place of the offline performance's, as
# a paper would report them in one column (--columns adds the others).
DEFAULT_COLUMNS_WITH_ERRORS = {
    "markdown": ["mean-sd", "p-holm", "a12", "mark", "offline-error", "offline-error-p-holm",
                 "offline-error-a12", "offline-error-mark", "bbc-error", "bbc-error-mark"],
    "latex": ["offline-error", "offline-error-p-holm", "offline-error-a12",
              "offline-error-mark"],
}


def parse_columns(text):
    """The columns named in a comma-separated list, or ValueError."""
    names = [name.strip() for name in text.split(",")]
    unknown = [name for name in names if name not in BY_NAME]
    if unknown or not names:
        raise ValueError(f"unknown column '{unknown[0] if unknown else text}' "
                         f"(the columns are {', '.join(BY_NAME)})")
    duplicated = [name for name in names if names.count(name) > 1]
    if duplicated:
        raise ValueError(f"column '{duplicated[0]}' is named twice")
    return [BY_NAME[name] for name in names]


# --- what every table says about itself -----------------------------------------------

def plural(count, word):
    return f"{count} {word}" + ("" if count == 1 else "s")


def trial_counts(table):
    counts = sorted({row.n for _, rows in table.groups for row in rows})
    return " or ".join(str(n) for n in counts)


def comparisons(table):
    return plural(sum(len(rows) - 1 for _, rows in table.groups), "comparison")


def sources(table):
    return {row.experiment.source for _, rows in table.groups for row in rows}


def from_log_marked(table, row):
    """Whether a row gets the mark of a row from a log: only in a table
    that mixes rows from traces and from logs."""
    return len(sources(table)) > 1 and row.experiment.source == "log"


def source_note(table, dagger):
    found = sources(table)
    if found == {"trace"}:
        return "All rows from traces (per-trial values in full precision)."
    if found == {"log"}:
        return ("All rows from performance logs (per-trial averages with two decimals, "
                "as the logs hold them).")
    return (f"{dagger} from a performance log (per-trial averages with two decimals); "
            f"the other rows from traces (full precision).")


def friedman_note(table, latex=False):
    result = table.friedman_result
    if isinstance(result, str):
        return f"Friedman test {result}."
    statistic, df, p, ranks = result
    if latex:
        ranked = ", ".join(f"{setting_latex(row)} {rank:.2f}"
                           for row, rank in zip(table.setting_rows(), ranks))
        return (f"Friedman test over {len(table.groups)} groups: $\\chi^2({df}) = "
                f"{statistic:.3f}$, $p = {latex_pvalue(p)}$; average ranks (1 = best): "
                f"{ranked}.")
    ranked = ", ".join(f"{s} {r:.2f}" for s, r in zip(table.settings, ranks))
    return (f"Friedman test over {len(table.groups)} groups: chi-square({df}) = "
            f"{statistic:.3f}, p = {p:.3g}; average ranks (1 = best): {ranked}.")


def column_notes(table, columns, latex):
    marks = LATEX_MARKS if latex else MARKDOWN_MARKS
    reference = (setting_latex(table.reference_row(table.groups[0][1])) if latex
                 else table.reference)
    fields = {"reference": reference, "comparisons": comparisons(table),
              "alpha": f"{table.alpha:g}", "better": marks["+"], "worse": marks["-"],
              "same": marks["~"]}
    for name, count in getattr(table, "error_comparisons", {}).items():
        fields[name.replace("-", "_") + "_comparisons"] = plural(count, "comparison")
    notes = [(column.latex_note if latex else column.note) for column in columns]
    return [note.format(**fields) for note in notes if note]


def legend(table, columns, latex=False):
    """The note under a table: what the numbers are, what each column means,
    where the rows came from, and the Friedman test or why it is left out."""
    text = (f"{measured(columns)} (lower is better) over {trial_counts(table)} trials per "
            f"setting.")
    notes = column_notes(table, columns, latex)
    if notes:
        text += " " + "; ".join(notes) + "."
    dagger = "$^\\dagger$" if latex else "†"
    return ([text] + options_note(table, latex) + [source_note(table, dagger)]
            + error_notes(table, columns, dagger, latex) + [friedman_note(table, latex)])


def error_notes(table, columns, dagger, latex):
    """What a table with error columns must say: that rows from logs have
    the mean error alone, and that a reference not proven optimal was used."""
    if not any(column.needs_references for column in columns):
        return []
    rows = [row for _, group in table.groups for row in group]
    notes = []
    if any(row.experiment.source == "log" for row in rows):
        which = (f"rows marked {dagger}" if len(sources(table)) > 1
                 else "every row (all from logs)")
        notes.append(f"Errors of {which}: the mean alone, with no SD and no test. "
                     + FROM_LOGS_NOTE)
    if not all(row.experiment.errors.proven for row in rows):
        note = NOT_PROVEN_NOTE
        if latex:
            note = LATEX_NOT_PROVEN + note[len(NOT_PROVEN_MARK):]
        notes.append(note)
    return notes


# --- the groups' columns --------------------------------------------------------------

def group_columns(table):
    """The factors that name a table's groups: the instance, the change
    degree and period and, where the rate is not the factor compared, the
    rate; then each option whose value differs between rows (one that every
    row has alike is said once under the table: constant_options). The
    factor compared is the rows' setting, not a column."""
    shown = ["instance", "degree", "period"] + (["rate"] if table.factor != "rate" else [])
    shown += [name for name in factors.varying(all_settings(table)) if name in options.BY_NAME]
    return [name for name in shown if name != table.factor]


def all_settings(table):
    return [row.experiment.settings for _, group in table.groups for row in group]


def constant_options(table):
    """The options every row has alike at another value than the design's,
    as (name, value), the count of trials aside (the legend gives it)."""
    found = all_settings(table)
    varying = factors.varying(found)
    return [(name, found[0][name]) for name in factors.beyond_design(found)
            if name not in varying and name != "trials"]


def options_note(table, latex):
    """What every row of the table shares beyond the design's values."""
    shared = constant_options(table)
    if not shared:
        return []
    if latex:
        text = ", ".join(factors.latex_label(name, value, latex_escape) for name, value in shared)
    else:
        text = ", ".join(f"{name} {value}" for name, value in shared)
    designs = ", ".join(options.BY_NAME[name].design_text for name, _ in shared)
    return [f"Every run with {text} (the design's: {designs})."]


def group_cells(table, key):
    found = dict(key)
    return [found[name] for name in group_columns(table)]


def group_heading(table, key):
    """A group as the LaTeX table heads it: "\\emph{eil51}, degree 0.10, period 10"."""
    found = dict(key)
    parts = []
    for name in group_columns(table):
        if name == "instance":
            parts.append(f"\\emph{{{latex_escape(found[name])}}}")
        elif name in ("degree", "period"):
            parts.append(f"{name} {found[name]}")
        else:
            parts.append(factors.latex_label(name, found[name], latex_escape))
    return ", ".join(parts)


# --- Markdown ------------------------------------------------------------------------

def markdown(table, columns):
    shown = group_columns(table)
    words = ("instance", "local-search")
    header = [factors.header(name) for name in shown] + ["setting"] + [c.header for c in columns]
    rule = (["---" if name in words else "---:" for name in shown] + ["---"]
            + [{"l": "---", "r": "---:", "c": ":---:"}[c.align] for c in columns])
    out = ["| " + " | ".join(header) + " |", "|" + "|".join(rule) + "|"]
    for key, rows in table.groups:
        for row in rows:
            setting = row.setting.replace("|", "\\|")
            if from_log_marked(table, row):
                setting += " †"
            cells = group_cells(table, key) + [setting]
            cells += [column.format.markdown(column.compute(row)) for column in columns]
            out.append("| " + " | ".join(cells) + " |")
    for line in legend(table, columns):
        out += ["", line]
    return "\n".join(out) + "\n"


# --- LaTeX ---------------------------------------------------------------------------

def setting_latex(row):
    """A setting as a paper sets it: $\\rho = 0.02$ (or ants 25: the factor
    compared), the label, or both."""
    experiment = row.experiment
    value = factors.latex_label(experiment.factor, experiment.shown(experiment.factor),
                                latex_escape)
    if experiment.label is None:
        return value
    if experiment.setting == experiment.label:
        return latex_escape(experiment.label)
    return f"{latex_escape(experiment.label)}, {value}"


def measured(columns):
    """What a table's columns measure: the offline performance, its error, or both."""
    errors = [column.needs_references for column in columns]
    if errors and all(errors):
        return "Offline error"
    return "Offline performance and error" if any(errors) else "Offline performance"


# --- CSV -------------------------------------------------------------------------------

# Per trial, each error measure: the error (where every reference it used is
# proven optimal), then the two ends of the interval it lies in (both equal
# to the error where proven).
ERROR_FIELDS = ("offline_error", "offline_error_low", "offline_error_high",
                "bbc_error", "bbc_error_low", "bbc_error_high")


def error_fields(trial):
    """A trial's ERROR_FIELDS: empty for a row without them (from a log, or
    without references)."""
    if trial is None:
        return [""] * len(ERROR_FIELDS)
    fields = []
    for ends in (trial.offline_error, trial.best_before_change_error):
        fields += [repr(ends.low) if trial.proven else "", repr(ends.low), repr(ends.high)]
    return fields


def long_csv(table, tools_commit):
    """One row per setting and trial, with numeric columns for the instance
    size, change degree, change period and evaporation rate and a column
    for each option (every run's value, the design's where it gave none),
    where each row came from, and the commits of the program and of the
    tools: a plain CSV that pandas, R and spreadsheets read with their
    defaults."""
    text = io.StringIO()
    writer = csv.writer(text, lineterminator="\n")
    option_columns = [option.key for option in options.OPTIONS]
    writer.writerow(["instance", "cities", "degree", "period", "rho", *option_columns,
                     "setting", "source", "trial", "value", *ERROR_FIELDS, "reference_proven",
                     "quorlan_commit", "tools_commit"])
    for _, rows in table.groups:
        for row in rows:
            experiment = row.experiment
            instance, degree, period = experiment.instance, experiment.degree, experiment.period
            option_values = [experiment.settings[name] for name in options.NAMES]
            cities = "" if experiment.cities is None else str(experiment.cities)
            errors = experiment.errors
            proven = "" if errors is None else ("true" if errors.proven else "false")
            for trial, value in enumerate(row.values, 1):
                of_trial = errors.trials[trial - 1] if errors and errors.trials else None
                writer.writerow([instance, cities, degree, period, experiment.evaporation,
                                 *option_values, row.setting, experiment.source, trial, repr(float(value)),
                                 *error_fields(of_trial), proven,
                                 experiment.commit or "unknown", tools_commit])
    return text.getvalue()
