"""compare_runs' LaTeX table: a booktabs table for one column of a
two-column paper, or a table* across both (--wide), with its caption, its
label, one heading row per group, the best value of each group in bold, and
the note under it (tables.legend); and about how wide it will be set, so
that compare_runs can say when it will not fit (latex_width).
"""

import os
import re

from quorlan_tools.tables import (from_log_marked, group_heading, latex_escape, legend,
                                  measured, plural, setting_latex)


def latex_label(text):
    """A \\label key from a file name: what LaTeX and its editors accept."""
    return "tab:" + (re.sub(r"[^A-Za-z0-9._:-]+", "-", text).strip("-") or "results")


def default_label(output):
    if not output:
        return latex_label("results")
    return latex_label(os.path.splitext(os.path.basename(output))[0])


def caption(table, columns):
    """Short: what is compared, and where; the note under the table says the rest."""
    instances = []
    for _, rows in table.groups:
        for row in rows:
            if row.experiment.instance not in instances:
                instances.append(row.experiment.instance)
    where = (", ".join(latex_escape(name) for name in instances) if len(instances) <= 3
             else plural(len(instances), "instance"))
    return f"{measured(columns)} on {where} (lower is better)."


def provenance_lines(table, tools_commit, prefix):
    commits = []
    for _, rows in table.groups:
        for row in rows:
            commit = row.experiment.commit or "unknown"
            if commit not in commits:
                commits.append(commit)
    runs = (f"quorlan commit {commits[0]}" if len(commits) == 1
            else f"quorlan commits {', '.join(commits)}")
    lines = [f"{prefix} Made by compare_runs (tools commit {tools_commit}) from runs of {runs}."]
    references = []
    for _, rows in table.groups:
        for row in rows:
            found = row.experiment.references
            if found is not None and found.path not in references:
                references.append(found.path)
    if references:
        lines.append(f"{prefix} Errors against the references in {', '.join(references)}.")
    return lines


def latex(table, columns, label, tools_commit, wide=False, given_caption=None):
    """The LaTeX table: a table for one column of a two-column paper, or with
    wide a table* across both; its caption the short default or the given
    one (LaTeX, as given)."""
    width = len(columns) + 1
    tabular_columns = "@{}l" + "".join(column.align for column in columns) + "@{}"
    header = ["Setting"] + [column.latex_header for column in columns]
    environment = "table*" if wide else "table"
    out = provenance_lines(table, tools_commit, "%")
    out += ["% Needs \\usepackage{booktabs} in the preamble.",
            f"\\begin{{{environment}}}[htbp]",
            "\\centering",
            "\\caption{" + (given_caption or caption(table, columns)) + "}",
            "\\label{" + label + "}",
            "\\small",
            f"\\setlength{{\\tabcolsep}}{{{TABCOLSEP}pt}}",
            "\\begin{tabular}{" + tabular_columns + "}",
            "\\toprule",
            " & ".join(header) + " \\\\",
            "\\midrule"]
    for index, (key, rows) in enumerate(latex_groups(table, columns)):
        if index:
            out.append("\\addlinespace")
        out.append(f"\\multicolumn{{{width}}}{{@{{}}l}}{{{group_heading(table, key)}}} \\\\")
        out += [" & ".join(cells) + " \\\\" for cells in rows]
    out += ["\\bottomrule", "\\end{tabular}", "",
            "\\smallskip",
            "{\\raggedright\\footnotesize " + " ".join(legend(table, columns, latex=True))
            + "\\par}",
            f"\\end{{{environment}}}"]
    return "\n".join(out) + "\n"


def latex_groups(table, columns):
    """Each group's key and its rows' LaTeX cells (the setting, then one a
    column), the lowest value of a bold_lowest column in bold."""
    found = []
    for key, rows in table.groups:
        cells_of = {column.name: latex_cells(column, rows) for column in columns}
        lines = []
        for position, row in enumerate(rows):
            setting = setting_latex(row)
            if from_log_marked(table, row):
                setting += "$^\\dagger$"
            lines.append([setting] + [cells_of[column.name][position] for column in columns])
        found.append((key, lines))
    return found


def latex_cells(column, rows):
    values = [column.compute(row) for row in rows]
    present = [i for i, value in enumerate(values) if value is not None]
    if not (column.bold_lowest and present):
        return [column.format.latex(value) for value in values]
    written = [column.format.markdown(value) for value in values]
    lowest = min(present, key=lambda i: sort_key(values[i]))
    return [column.format.latex(value) if value is None
            else column.format.latex(value, bold=written[i] == written[lowest])
            for i, value in enumerate(values)]


# --- will it fit? -------------------------------------------------------------------

TABCOLSEP = 4           # pt, between the columns
# pt: one column, and both, of a two-column article in 10 pt type.
COLUMN_WIDTH = 229.5
PAGE_WIDTH = 469.0
# pt: a digit of \\small (9 pt type) is half an em, 4.5 pt; with letters
# and bold figures the average visible character is about 4.65 (what
# pdflatex sets, within a few points, for the tables of the LaTeX test).
AVERAGE_CHARACTER = 4.65
WIDE_SYMBOLS = ("\\pm", "\\approx", "\\times", "\\chi")


def text_width(cell):
    """About how wide a cell is set in \\small, in points: its visible
    characters, and its binary symbols as an em."""
    symbols = sum(cell.count(symbol) for symbol in WIDE_SYMBOLS)
    visible = re.sub(r"\\[a-zA-Z]+|\\(?=[^a-zA-Z])|[{}$^]|_(?=[{a-zA-Z\\])", "", cell)
    visible = visible.replace(" ", "")
    return AVERAGE_CHARACTER * (len(visible) + 2 * symbols)


def latex_width(table, columns):
    """About how wide the tabular is, in points."""
    header = ["Setting"] + [column.latex_header for column in columns]
    widest = [text_width(cell) for cell in header]
    for _, lines in latex_groups(table, columns):
        for cells in lines:
            widest = [max(w, text_width(cell)) for w, cell in zip(widest, cells)]
    return sum(widest) + 2 * TABCOLSEP * (len(widest) - 1)


def sort_key(value):
    """The mean of a (mean, sd) value, or the value itself."""
    return value[0] if isinstance(value, tuple) else value
