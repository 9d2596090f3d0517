"""The figure of plot_logs: the curves (curves.py) and a box plot of their trials.

Left, every run's per-iteration average (with, for a trace, a band of the
spread over its trials) and the environment changes as light ticks along
the bottom; right, a box of each run's per-trial averages.

A preset fixes the size, the fonts and the resolution: "screen" (1200x500
pixels), and two for print, "column" (3.5 in wide, one column of a
two-column journal) and "page" (7.2 in, across both columns), with 8 and
9 pt text and no title unless one is asked for (a paper's caption says what
a figure shows); a print preset fixes the width and the panels' height, and
a legend below them or long labels add to the height.

Curves differ by line style and markers as well as colour, and boxes by
hatching, so that they stay apart in greyscale. Titles and axis labels are
wrapped to the space they have, the legend stays inside the curves only
where it covers no data and otherwise goes below the panels, and box labels
too wide for their slot are turned upright: no text is cut at any size.

Every function here expects matplotlib's pyplot from the caller, who has
found a Python that has it (pyplot()).
"""

import os
import textwrap

from quorlan_tools import outputs
from quorlan_tools.error_measures import NOT_PROVEN_MARK


class Preset:
    def __init__(self, width, height, dpi, font, title, line, ratios, titled):
        self.width, self.height = width, height      # inches
        self.dpi = dpi
        self.font = font                             # points
        self.title = title
        self.line = line                             # width of the mean curves
        self.ratios = ratios                         # widths of curves and boxes
        self.titled = titled                         # a title by default


PRESETS = {
    "screen": Preset(12, 5, 100, 10, 11, 1.2, (4, 1), True),
    "column": Preset(3.5, 2.8, 300, 8, 9, 0.9, (2.2, 1), False),
    "page": Preset(7.2, 3.0, 300, 8, 9, 0.9, (4, 1), False),
}

# Line style and marker of each curve in turn: apart in greyscale too.
STYLES = [("-", None), ("--", None), (":", None), ("-.", None),
          ("-", "o"), ("--", "s"), (":", "^"), ("-.", "D")]
HATCHES = ["", "////", "....", "\\\\\\\\", "xxxx", "oo", "++", "--"]

# What the axes of each measure show; plot_logs offers these for --measure.
MEASURES = {
    "performance": {"title": "Offline performance",
                    "curves": "best tour length since the last change",
                    "boxes": "offline performance"},
    "diversity": {"title": "Diversity",
                  "curves": "diversity (share of edges not shared)",
                  "boxes": "diversity"},
    "offline-error": {"title": "Offline error",
                      "curves": "error of the best since the last change (%)",
                      "boxes": "offline error (%)"},
}
NOT_PROVEN_LABEL = (NOT_PROVEN_MARK + " reference not proven optimal: the error lies in the "
                    "hatched interval")

BAND_LABELS = {"sd": "band: ± 1 sd of the trials",
               "iqr": "band: interquartile range of the trials"}


class Style:
    """The choices of one figure: preset, size in pixels (or None), title
    (None for the preset's default, "" for none), band, faint trials, and
    the name of the boxes' axis when their labels are values of one
    parameter."""

    def __init__(self, preset="screen", size=None, title=None, band="sd", trials=False,
                 box_axis=None):
        self.preset = PRESETS[preset]
        self.size = size
        self.title = title
        self.band = band
        self.trials = trials
        self.box_axis = box_axis

    def inches(self):
        if self.size:
            return self.size[0] / self.preset.dpi, self.size[1] / self.preset.dpi
        return self.preset.width, self.preset.height

    def rc(self):
        preset = self.preset
        return {"font.size": preset.font, "axes.titlesize": preset.title,
                "axes.labelsize": preset.font, "xtick.labelsize": preset.font,
                "ytick.labelsize": preset.font, "legend.fontsize": preset.font,
                "legend.title_fontsize": preset.font,
                "legend.handlelength": 1.6, "legend.columnspacing": 1.2,
                "axes.linewidth": 0.6 if preset.dpi > 100 else 0.8,
                # TrueType fonts embedded whole in a PDF, as journals ask.
                "pdf.fonttype": 42, "ps.fonttype": 42,
                "svg.fonttype": "path", "savefig.dpi": preset.dpi}


def pyplot():
    """matplotlib's pyplot, drawing to files only."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot
    return matplotlib.pyplot


# --- drawing ---------------------------------------------------------------------

def draw_curve(axes, run, index, colour, style, numpy, floor=None):
    """A run's mean curve, its band and faint trials (for a trace), or the
    interval its errors lie in (references not proven optimal); a band
    never reaches below floor (an error is never below 0)."""
    line = style.preset.line
    x = numpy.arange(1, len(run.iterations) + 1)
    if run.per_trial is not None:
        table = numpy.array(run.per_trial, dtype=float)
        if style.trials:
            for row in table:
                axes.plot(x, row, color=colour, linewidth=line * 0.4, alpha=0.15, zorder=1)
        band = None
        if style.band == "sd":
            spread = table.std(axis=0, ddof=1) if len(table) > 1 else numpy.zeros(len(x))
            centre = table.mean(axis=0)
            band = centre - spread, centre + spread
            if floor is not None:
                band = numpy.maximum(band[0], floor), band[1]
        elif style.band == "iqr":
            band = numpy.percentile(table, [25, 75], axis=0)
        if band is not None:
            axes.fill_between(x, band[0], band[1], color=colour, alpha=0.3, linewidth=0,
                              zorder=1)
            for edge in band:
                axes.plot(x, edge, color=colour, linewidth=line * 0.4, alpha=0.8, zorder=1)
    if run.high is not None:
        axes.fill_between(x, run.iterations, run.high, facecolor=colour, edgecolor=colour,
                          alpha=0.3, hatch="////", linewidth=0, zorder=1)
        axes.plot(x, run.high, color=colour, linewidth=line * 0.6, zorder=2)
    linestyle, marker = STYLES[index % len(STYLES)]
    steps = max(1, len(x) // 10)
    axes.plot(x, run.iterations, color=colour, linewidth=line, linestyle=linestyle,
              marker=marker, markersize=line * 3, markevery=(index * steps // 8, steps),
              zorder=3, label=run.label_text)


def mark_changes(axes, runs, colours, line):
    """Environment changes after iterations S, 2S, ... of change period S, as
    short light ticks in a strip along the bottom kept free of data: a trial
    of the design's 100 periods has 99 changes, which as full-height lines
    would look like a grid. The last change, after the last iteration,
    affects nothing."""
    bottom, top = axes.get_ylim()
    across = axes.get_xaxis_transform()
    periods = sorted({run.period for run in runs})
    row = 0.03
    if len(periods) == 1:
        period = periods[0]
        longest = max(len(run.iterations) for run in runs)
        axes.vlines(range(period, longest, period), 0, row,
                    transform=across, colors="0.6", linewidth=line * 0.5, zorder=0)
        rows = 1
        label = (f"environment change (period {period})" if period > 1
                 else "environment change (every iteration)")
        colour = "0.6"
    else:
        # Each curve's changes in a row of its own, in its colour.
        for index, run in enumerate(runs):
            axes.vlines(range(run.period, len(run.iterations), run.period),
                        index * row, (index + 1) * row, transform=across,
                        colors=colours[index % len(colours)], linewidth=line * 0.5, alpha=0.6)
        rows = len(runs)
        label = "environment changes (ticks along the bottom)"
        colour = "0.4"
    share = row * rows + 0.01
    axes.set_ylim(bottom - (top - bottom) * share / (1 - share), top)
    axes.plot([], [], color=colour, marker="|", linestyle="none", label=label)


def draw_boxes(axes, runs, colours):
    """A box of each run's per-trial values; a run without them (a log's
    offline error) shows its mean alone, as a diamond in its slot."""
    plot = axes.boxplot([run.trials if run.trials is not None else [] for run in runs],
                        patch_artist=True, medianprops={"color": "black"}, widths=0.6,
                        flierprops={"markersize": 3})
    axes.set_xticks(range(1, len(runs) + 1), [run.box_text or run.label_text for run in runs])
    for index, box in enumerate(plot["boxes"]):
        box.set_facecolor(colours[index % len(colours)])
        box.set_alpha(0.6)
        box.set_hatch(HATCHES[index % len(HATCHES)])
    for index, run in enumerate(runs):
        colour = colours[index % len(colours)]
        if run.trials is not None:
            continue
        if run.high is not None:
            axes.vlines(index + 1, run.mean, run.high_mean, color=colour, linewidth=3)
            axes.plot([index + 1] * 2, [run.mean, run.high_mean], marker="_", markersize=12,
                      color="black", linestyle="none")
        else:
            axes.plot([index + 1], [run.mean], marker="D", color=colour,
                      markeredgecolor="black", linestyle="none")


def box_title(runs, kind):
    """What the box panel shows, by what its slots hold: boxes of per-trial
    values, a log's mean error (a diamond) or the interval of a mean error;
    that a diversity log's per-trial averages have two decimals (they lie
    within a few hundredths, so their boxes are flat)."""
    if kind == "diversity" and any(run.source == "log" for run in runs):
        return "Per-trial averages (a log's with two decimals)"
    if kind != "offline-error":
        return "Per-trial averages"
    held = {"boxes": any(run.trials is not None for run in runs),
            "means": any(run.trials is None and run.high is None for run in runs),
            "intervals": any(run.high is not None for run in runs)}
    if held == {"boxes": True, "means": False, "intervals": False}:
        return "Per-trial errors"
    if held == {"boxes": False, "means": True, "intervals": False}:
        return "Mean errors (logs hold no per-trial errors)"
    parts = {"boxes": "boxes: per-trial errors", "means": "\u25c6: a log's mean error",
             "intervals": NOT_PROVEN_MARK + ": interval of the mean error"}
    return "; ".join(parts[key] for key, present in held.items() if present)


def build(pyplot, runs, kind, style):
    """The figure of runs (each with its label_text), laid out and with every
    text fitted; call inside style_context(style)."""
    import numpy
    width, height = style.inches()
    figure = pyplot.figure(figsize=(width, height), dpi=style.preset.dpi,
                           layout="constrained")
    grid = figure.add_gridspec(2, 2, width_ratios=style.preset.ratios,
                               height_ratios=[1, 0.001])
    curves = figure.add_subplot(grid[0, 0])
    boxes = figure.add_subplot(grid[0, 1])
    colours = pyplot.rcParams["axes.prop_cycle"].by_key()["color"]
    words = MEASURES[kind]

    floor = 0.0 if kind == "offline-error" else None
    for index, run in enumerate(runs):
        draw_curve(curves, run, index, colours[index % len(colours)], style, numpy, floor)
    if style.band in BAND_LABELS and any(run.per_trial is not None for run in runs):
        curves.fill_between([], [], [], color="0.6", alpha=0.4, label=BAND_LABELS[style.band])
    mark_changes(curves, runs, colours, style.preset.line)
    if not all(getattr(run, "proven", True) for run in runs):
        curves.plot([], [], linestyle="none", label=NOT_PROVEN_LABEL)
    curves.set_xlabel("iteration")
    curves.set_ylabel(words["curves"])
    title = style.title
    if title is None:
        title = words["title"] if style.preset.titled else ""
    heading = figure.suptitle(title, fontsize=style.preset.title) if title else None
    curves.margins(x=0.01)
    curves.grid(axis="y", color="0.9", linewidth=0.5)

    draw_boxes(boxes, runs, colours)
    boxes.set_title(box_title(runs, kind))
    boxes.set_ylabel(words["boxes"])
    if style.box_axis:
        boxes.set_xlabel(style.box_axis)
    boxes.grid(axis="y", color="0.9", linewidth=0.5)

    grow = not style.preset.titled and not style.size
    fit_texts(figure, heading, curves, boxes)
    place_legend(figure, curves, grid, grow)
    fit_texts(figure, heading, curves, boxes)
    if grow and keep_panel_height(figure, curves, style.preset.height / 2):
        fit_texts(figure, heading, curves, boxes)
    return figure


def keep_panel_height(figure, curves, least):
    """A print preset's figure made taller where long labels have squeezed
    its panels below least inches (its width is the journal's, its height
    free); whether it was."""
    short = least - curves.get_window_extent(figure.canvas.get_renderer()).height / figure.dpi
    if short > 0:
        figure.set_figheight(figure.get_figheight() + short)
    return short > 0


def style_context(style):
    import matplotlib
    return matplotlib.rc_context(style.rc())


# Every image carries this mark among its metadata, so that an existing
# image of this name is known as one plot_logs drew (is_own_image).
MARK = "quorlan plot_logs"
MARK_KEYS = {"png": "Software", "svg": "Creator", "pdf": "Creator"}
# Where each format holds the mark: PNG and SVG near their start, PDF in its
# information dictionary near its end.
MARK_BYTES = {"png": b"tEXtSoftware\x00" + MARK.encode(),
              "svg": b"<dc:title>" + MARK.encode() + b"</dc:title>",
              "pdf": b"/Creator (" + MARK.encode() + b")"}
MARK_SPAN = 1 << 14


def image_format(path):
    return os.path.splitext(path)[1].lower().lstrip(".")


def is_own_image(path):
    """Whether the file is an image plot_logs drew, by its mark."""
    mark = MARK_BYTES.get(image_format(path))
    if mark is None:
        return False
    try:
        with open(path, "rb") as file:
            head = file.read(MARK_SPAN)
            file.seek(max(0, os.fstat(file.fileno()).st_size - MARK_SPAN))
            tail = file.read(MARK_SPAN)
    except OSError:
        return False
    return mark in head or mark in tail


def render(pyplot, runs, kind, paths, style, inputs=(), written=lambda path: None):
    """Draws the figure and writes it to every path (PNG, SVG or PDF, by
    the extension), each whole or not at all, calling written(path) once it
    is; raises outputs.OutputRefused or OutputFailed."""
    with style_context(style):
        figure = build(pyplot, runs, kind, style)
        try:
            for path in paths:
                form = image_format(path)
                outputs.write_whole(
                    path, lambda file, form=form: figure.savefig(
                        file, format=form, dpi=style.preset.dpi,
                        metadata={MARK_KEYS[form]: MARK}),
                    inputs, is_own_image, binary=True)
                written(path)
        finally:
            pyplot.close(figure)


# --- legend and texts ------------------------------------------------------------------

def data_paths(axes):
    """The drawn data of the curves in display coordinates, filled or not:
    the curves, bands, trials and the change ticks along the bottom."""
    paths = []
    for line in axes.get_lines():
        if len(line.get_xdata()) == 0:
            continue
        paths.append((line.get_transform().transform_path(line.get_path()), False))
    for collection in axes.collections:
        if collection.get_label().startswith("_") and hasattr(collection, "get_paths"):
            transform = collection.get_transform()
            filled = type(collection).__name__ != "LineCollection"     # bands, not ticks
            for path in collection.get_paths():
                paths.append((transform.transform_path(path), filled))
    return paths


def covers_data(legend, axes, renderer):
    box = legend.get_window_extent(renderer)
    return any(path.intersects_bbox(box, filled=filled) for path, filled in data_paths(axes))


def place_legend(figure, curves, grid, grow):
    """Inside the curves where the legend covers no data; otherwise in a row
    of its own below both panels, in as many columns as fit. With grow, the
    row is added to the figure's height (a print preset fixes the width and
    the panels' height); otherwise it is taken from the panels."""
    # Tried with the layout held: a legend wider than the panel would
    # otherwise squeeze the panels to nothing before it could be measured.
    figure.draw_without_rendering()
    renderer = figure.canvas.get_renderer()
    figure.set_layout_engine("none")
    legend = curves.legend(loc="best", framealpha=0.9)
    figure.draw_without_rendering()
    inside = curves.get_window_extent(renderer).contains
    box = legend.get_window_extent(renderer)
    fits_inside = inside(box.x0, box.y0) and inside(box.x1, box.y1)
    if fits_inside and not covers_data(legend, curves, renderer):
        figure.set_layout_engine("constrained")
        return
    handles, labels = curves.get_legend_handles_labels()
    legend.remove()
    below = figure.add_subplot(grid[1, :])
    below.axis("off")
    width = figure.get_window_extent(renderer).width * 0.98
    for columns in range(len(labels), 0, -1):
        legend = below.legend(handles, labels, loc="center", ncol=columns, frameon=False)
        if legend.get_window_extent(renderer).width <= width or columns == 1:
            break
        legend.remove()
    # One column still too wide: its labels broken into lines.
    if legend.get_window_extent(renderer).width > width:
        room = width - (legend.get_window_extent(renderer).width
                        - max(text.get_window_extent(renderer).width
                              for text in legend.get_texts()))
        for text in legend.get_texts():
            text.set_text(wrap(text.get_text(), lambda candidate, text=text: fits(
                text, candidate, renderer, room, None), break_words=True))
    figure.set_layout_engine("constrained")
    # The legend's row just tall enough for it.
    needed = legend.get_window_extent(renderer).height / figure.dpi * 1.05
    height = figure.get_figheight()
    if grow:
        figure.set_figheight(height + needed)
        grid.set_height_ratios([height, needed])
    else:
        grid.set_height_ratios([max(height - needed, 0.5 * height), needed])
    figure.draw_without_rendering()


def wrap(text, fits, otherwise=None, break_words=False):
    """Text broken at blanks (and, with break_words, inside words) into the
    fewest lines for which fits(lines) holds; if none does, otherwise, or
    one word a line."""
    for width in range(len(text), 0, -1):
        candidate = "\n".join(textwrap.wrap(text, width, break_long_words=break_words,
                                                  break_on_hyphens=False))
        if fits(candidate):
            return candidate
    return "\n".join(text.split(" ")) if otherwise is None else otherwise


def fit_texts(figure, heading, curves, boxes):
    """The figure's heading (or None) wrapped to its width, titles to the
    width of their panel, axis labels to its height, and box labels to
    their slot (or set upright when a word is too wide)."""
    renderer = figure.canvas.get_renderer()
    # The first round on the grid's plain positions, before any text has
    # been fitted could squeeze the panels to nothing; a wrapped text moves
    # the panels, so a second round follows with the layout on.
    for layout in ("none", "constrained"):
        figure.set_layout_engine(layout)
        figure.draw_without_rendering()
        if heading is not None:
            whole = figure.get_window_extent(renderer).width * 0.98
            heading.set_text(wrap(heading.get_text().replace("\n", " "), lambda text: fits(
                heading, text, renderer, whole, None)))
        for axes in (curves, boxes):
            frame = axes.get_window_extent(renderer)
            title = axes.title
            if title.get_text():
                title.set_text(wrap(title.get_text().replace("\n", " "), lambda text: fits(
                    title, text, renderer, frame.width * 1.05, None)))
            label = axes.yaxis.label
            label.set_text(wrap(label.get_text().replace("\n", " "), lambda text: fits(
                label, text, renderer, None, frame.height)))
            label = axes.xaxis.label
            if label.get_text():
                label.set_text(wrap(label.get_text().replace("\n", " "), lambda text: fits(
                    label, text, renderer, frame.width * 1.5, None)))
        fit_box_labels(boxes, renderer)
    figure.draw_without_rendering()


def fit_box_labels(boxes, renderer):
    """Each box's label across its slot, broken into lines where needed, or
    upright when a word is wider than the slot: broken into lines no longer
    than a quarter of the figure's height where they still fit the slot,
    else on one line, so that neighbours never overlap."""
    boxes.tick_params(axis="x", labelrotation=0)
    ticks = boxes.get_xticklabels()
    texts = [tick.get_text().replace("\n", " ") for tick in ticks]
    slot = boxes.get_window_extent(renderer).width / max(1, len(ticks)) * 0.9
    wrapped = [wrap(text, lambda candidate, tick=tick: fits(tick, candidate, renderer, slot,
                                                            None))
               for tick, text in zip(ticks, texts)]
    across = all(fits(tick, text, renderer, slot, None) for tick, text in zip(ticks, wrapped))
    if not across:
        boxes.tick_params(axis="x", labelrotation=90)
        ticks = boxes.get_xticklabels()
        longest = boxes.figure.get_window_extent(renderer).height / 4
        wrapped = [wrap(text, lambda candidate, tick=tick: fits(tick, candidate, renderer,
                                                                slot, longest), text)
                   for tick, text in zip(ticks, texts)]
    boxes.set_xticks(boxes.get_xticks(), wrapped)


def fits(text_artist, text, renderer, width, height):
    """Whether text, set in the artist's font and turn, fits width or height."""
    old = text_artist.get_text()
    text_artist.set_text(text)
    box = text_artist.get_window_extent(renderer)
    text_artist.set_text(old)
    return (width is None or box.width <= width) and (height is None or box.height <= height)
