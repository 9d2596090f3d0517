"""compare_runs: a results table of quorlan experiments, with significance tests.

Inputs are run_grid folders (or one experiment's folder), performance logs,
or per-trial traces (QUORLAN_TRACE), read by experiments.py, compared on
one factor (--factor: the rate by default, or the one setting that varies)
inside groups of runs alike in every other; the tests are statistics.py's, the columns and the three forms of the table tables.py's.
With --references (files of tools/reference_optima), every experiment is
also measured against the optimal (or best known) tour of each environment
it ran through (error_measures.py).

Exit status: 0 done, 1 the table could not be written, 2 a usage error or
an input that cannot be used (unreadable, cut short, inconsistent, groups
that cannot be compared; one line naming the file), 3 no Python with scipy
and numpy, 4 stopped by a signal (nothing written).
"""

import argparse
import os
import subprocess
import sys

from quorlan_tools import (cli, experiments, factors, interpreter, latex_table, outputs, stops,
                           tables)
from quorlan_tools.failures import Refused
from quorlan_tools.reference_set import ReferenceSet
from quorlan_tools.statistics import Table

PROG = "compare_runs"

# What each form of the table begins with: a file that begins so is one of
# compare_runs' own, which -o may replace.
OWN_BEGINNINGS = (b"| instance |", b"% Made by compare_runs", b"instance,cities,")


def is_own_output(path):
    return outputs.starts_with(path, *OWN_BEGINNINGS)


def probability(text):
    try:
        value = float(text)
    except ValueError:
        value = -1.0
    if not 0.0 < value < 1.0:
        raise argparse.ArgumentTypeError(f"'{text}' is not a significance level between 0 and 1")
    return value


def columns(text):
    try:
        return tables.parse_columns(text)
    except ValueError as error:
        raise argparse.ArgumentTypeError(str(error)) from None


def factor(text):
    try:
        return factors.factor(text)
    except Refused as error:
        raise argparse.ArgumentTypeError(str(error)) from None


def label(text):
    if not text or any(c in text for c in "{}\\#%~$&^") or any(c.isspace() for c in text):
        raise argparse.ArgumentTypeError(
            f"'{text}' is not a LaTeX label (no blanks or any of {{}}\\#%~$&^)")
    return text


def parser():
    found = cli.Parser(
        prog=PROG,
        description="Compare quorlan experiments: per group (the runs alike in every setting "
                    "but the factor compared: by default instance, change degree and change "
                    "period, the rate compared) and setting, the per-trial offline "
                    "performances as mean ± sd, "
                    "median and IQR, the Wilcoxon rank-sum test against a reference setting "
                    "with Holm's correction, the Vargha-Delaney A12 and a +/-/~ mark; and the "
                    "Friedman test across three groups or more of three settings or more.",
        epilog="An input is a run_grid results folder, one experiment's folder, a performance "
               "log or a trace; LABEL=INPUT names the setting of its experiments (by default "
               "a setting is its value of the factor compared, rho=0.02 or ants=25). Exit "
               "status: 0 done, 1 the "
               "table could not be written, 2 usage error or an input that cannot be used, "
               "3 no python3 with scipy and numpy (tools/install_dependencies, or set "
               "QUORLAN_PYTHON), 4 stopped by a signal.")
    found.add_argument("inputs", nargs="+", metavar="INPUT",
                       help="run_grid folders, performance logs or traces, each as PATH or "
                            "LABEL=PATH")
    found.add_argument("--factor", type=factor, metavar="NAME",
                       help="the setting compared inside each group, as the log names name it: "
                            f"{', '.join(factors.NAMES)} (rho or evaporation for the rate); the "
                            "runs alike in every other setting form a group (default: the rate "
                            "where it varies, else the one setting that varies)")
    found.add_argument("-r", "--reference", metavar="SETTING",
                       help="the setting the others are tested against (default: the first)")
    found.add_argument("-a", "--alpha", type=probability, default=0.05,
                       help="significance level of the marks (default 0.05)")
    found.add_argument("-f", "--format", choices=["markdown", "latex", "csv"],
                       default="markdown",
                       help="a Markdown table (default), a LaTeX table (booktabs) that fits one "
                            "column of a two-column paper, or CSV in long form: one row "
                            "per setting and trial")
    found.add_argument("--columns", type=columns, metavar="LIST",
                       help="the table's columns after the setting, comma-separated, from "
                            f"{', '.join(tables.BY_NAME)} (default: "
                            f"{','.join(tables.DEFAULT_COLUMNS['markdown'])} for "
                            f"Markdown, {','.join(tables.DEFAULT_COLUMNS['latex'])} "
                            f"for LaTeX)")
    found.add_argument("--references", action="append", default=[], metavar="FILE",
                       help="a references file of tools/reference_optima, or a folder of "
                            "them; repeat it for one per (instance, change degree). Adds the "
                            "error columns (offline-error, bbc-error and their tests) to the "
                            "default columns and to the long CSV")
    found.add_argument("--wide", action="store_true",
                       help="the LaTeX table as a table* across both columns of a two-column "
                            "paper (default: a table in one column)")
    found.add_argument("--caption", metavar="TEXT",
                       help="the LaTeX table's caption, as LaTeX (default: what is compared, "
                            "and where)")
    found.add_argument("--label", type=label,
                       help="the LaTeX table's \\label (default: tab: and the output file's "
                            "name without its extension, or tab:results)")
    found.add_argument("-o", "--output", metavar="FILE",
                       help="write to FILE (whole or not at all) instead of standard output")
    return found


def chosen_columns(found, args):
    """The table's columns; a usage error where they do not fit the call."""
    if (args.wide or args.caption is not None) and args.format != "latex":
        found.error("--wide and --caption shape the LaTeX table: give --format latex")
    if args.columns and args.format == "csv":
        found.error("--columns chooses the columns of the Markdown and LaTeX tables; "
                    "the long CSV always holds every trial")
    defaults = tables.DEFAULT_COLUMNS_WITH_ERRORS if args.references else tables.DEFAULT_COLUMNS
    chosen = args.columns or [tables.BY_NAME[name] for name in defaults.get(args.format, [])]
    needing = [column.name for column in chosen if column.needs_references]
    if needing and not args.references:
        found.error(f"column {needing[0]} measures the error against each environment's "
                    f"reference: give the references with --references FILE")
    return chosen


def main(argv):
    found = parser()
    args = found.parse_args(argv)
    chosen = chosen_columns(found, args)
    inputs = [cli.labelled_input(text) for text in args.inputs]
    read = [path for _, path in inputs] + list(args.references)
    if args.output:
        outputs.check_output(args.output, read, is_own_output)
    interpreter.ensure(["numpy", "scipy.stats"], "Debian's python3-scipy and python3-numpy "
                                                 "(tools/install_dependencies)")
    import numpy
    import scipy.stats
    reference_set = ReferenceSet(args.references)
    found_experiments = experiments.collect(inputs, args.factor)
    if reference_set:
        experiments.measure_errors(found_experiments, reference_set)
    table = Table(found_experiments, args.reference, args.alpha, numpy, scipy.stats)
    if args.format == "latex":
        warn_if_too_wide(table, chosen, args.wide)
    text = render(table, args, chosen)
    if args.output:
        outputs.write_text(args.output, text, read, is_own_output)
    else:
        sys.stdout.write(text)
    return 0


def render(table, args, chosen):
    if args.format == "markdown":
        return tables.markdown(table, chosen)
    if args.format == "latex":
        return latex_table.latex(table, chosen, args.label or latex_table.default_label(args.output),
                            tools_commit(), args.wide, args.caption)
    return tables.long_csv(table, tools_commit())


def warn_if_too_wide(table, chosen, wide):
    """A line on standard error where the LaTeX table will not fit its
    column (or the page, with --wide); it is written all the same."""
    width = latex_table.latex_width(table, chosen)
    room = latex_table.PAGE_WIDTH if wide else latex_table.COLUMN_WIDTH
    if width <= room:
        return
    where = ("the width of a page's text" if wide else
             "one column of a two-column paper; --wide sets it across both columns")
    print(f"{PROG}: warning: the LaTeX table is about {width:.0f} pt wide, more than the "
          f"{room:g} pt of {where}, or choose fewer --columns", file=sys.stderr)


def tools_commit():
    """The commit of these tools, where they sit in a git checkout."""
    here = os.path.dirname(os.path.realpath(__file__))
    try:
        result = stops.run(["git", "-C", here, "rev-parse", "--short=12", "HEAD"], timeout=30)
    except (OSError, subprocess.SubprocessError):
        return "unknown"
    commit = result.stdout.strip()
    return commit if result.returncode == 0 and commit else "unknown"
