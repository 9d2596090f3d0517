"""plot_logs: draw quorlan's performance or diversity logs, or its per-trial traces.

The figure shows, left, the curve of every run (or of the last run of
every log, with --by log) with the environment changes marked and, right,
a box of each run's 30 per-trial averages (curves.py reads the inputs and
names the curves, figures.py draws them). An input given as LABEL=PATH
names its curve and box. A trace's curve has a band of the spread over
its trials; with --measure offline-error and --references, the curves are
the offline error in % from each environment's reference. Curves are named
by what tells them apart, or with --factor by the one factor they compare
(they must then be alike in every other setting: one figure per group).

Exit status: 0 done, 1 the image could not be written, 2 a usage error or
an input that cannot be used (one line naming the file and line), 3 no
Python with matplotlib, 4 stopped by a signal (nothing written).
"""

import argparse
import os
import re

from quorlan_tools import cli, curves, factors, figures, interpreter, outputs, traces
from quorlan_tools.failures import Refused
from quorlan_tools.reference_set import ReferenceSet

PROG = "plot_logs"
IMAGES = (".png", ".svg", ".pdf")
WRITTEN = []         # the images written so far
DEFAULT_IMAGES = {curves.PERFORMANCE: "offline-performance.png",
                  curves.OFFLINE_ERROR: "offline-error.png", curves.DIVERSITY: "diversity.png"}


def parse_size(text):
    match = re.fullmatch(r"(\d+)x(\d+)", text)
    if not match or int(match.group(1)) < 200 or int(match.group(2)) < 150:
        raise argparse.ArgumentTypeError(
            f"'{text}' is not a size WIDTHxHEIGHT in pixels of at least 200x150")
    return int(match.group(1)), int(match.group(2))


def parser():
    found = cli.Parser(
        prog=PROG,
        description="Plot quorlan's performance or diversity logs, or its traces: the "
                    "offline-performance curve with the environment changes marked, and a "
                    "box plot of the 30 per-trial averages; for a trace, with a band of the "
                    "spread over the trials.",
        epilog="Exit status: 0 done, 1 the image could not be written, 2 usage error or a "
               "log or trace that cannot be used, 3 no python3 with matplotlib (apt-get "
               "install python3-matplotlib, or set QUORLAN_PYTHON), 4 stopped by a signal.")
    found.add_argument("logs", nargs="+", metavar="LOG",
                       help="performance logs, or diversity logs (not both at once), "
                            "or traces, each as PATH or LABEL=PATH")
    found.add_argument("-o", "--output", metavar="FILE",
                       help="image to write, .png, .svg or .pdf (default: "
                            "offline-performance.png or diversity.png)")
    found.add_argument("--svg", action="store_true", help="also write an SVG beside the image")
    found.add_argument("--pdf", action="store_true",
                       help="also write a PDF beside the image (fonts embedded)")
    found.add_argument("--preset", choices=sorted(figures.PRESETS), default="screen",
                       help="size, fonts and resolution: screen (default, 1200x500 "
                            "pixels), column (3.5 in wide, one column of a two-column "
                            "journal) or page (7.2 in, both columns); 8 and 9 pt text and "
                            "300 dots per inch for print")
    found.add_argument("--by", choices=["run", "log"], default="run",
                       help="one curve per run (default), or per log: its last run")
    found.add_argument("--size", type=parse_size, metavar="WxH",
                       help="image size in pixels, at 100 dots per inch (300 with a print "
                            "preset); default: the preset's")
    found.add_argument("--title", help="title of the curves (\"\" for none; default: "
                                       "the measure and what all curves share)")
    found.add_argument("--measure", choices=list(figures.MEASURES), default=curves.PERFORMANCE,
                       help="what to draw from traces (default performance; diversity), or "
                            "offline-error: the error in %% from each environment's "
                            "reference (with --references), from traces with its band and "
                            "per-trial boxes, from performance logs the mean curve alone")
    found.add_argument("--references", action="append", default=[], metavar="FILE",
                       help="a references file of tools/reference_optima, or a folder of "
                            "them; repeat it for one per (instance, change degree)")
    found.add_argument("--band", choices=["sd", "iqr", "none"], default="sd",
                       help="spread over a trace's trials drawn around its mean curve: "
                            "one standard deviation (default), the interquartile range, "
                            "or none")
    found.add_argument("--trials", action="store_true",
                       help="also draw every trial of a trace faintly")
    found.add_argument("--factor", type=factor,
                       help="the one setting the curves compare (rate, period, degree, ants, "
                            "... as the log names name them): each curve and box is named by "
                            "its value, and curves that differ in any other setting are "
                            "refused (default: curves named by whatever tells them apart)")
    found.add_argument("--check", action="store_true",
                       help="only check the logs and describe them; draw nothing")
    return found


def factor(text):
    try:
        return factors.factor(text)
    except Refused as error:
        raise argparse.ArgumentTypeError(str(error)) from None


def images(output, args):
    """The image and the ones --svg and --pdf write beside it."""
    stem, extension = os.path.splitext(output)
    if extension.lower() not in IMAGES:
        raise Refused(f"{output}: the image must be a .png, .svg or .pdf file")
    found = [output]
    for wanted, beside in ((args.svg, ".svg"), (args.pdf, ".pdf")):
        if wanted and extension.lower() != beside:
            found.append(stem + beside)
    return found


def main(argv):
    found = parser()
    args = found.parse_args(argv)
    if (args.measure == curves.OFFLINE_ERROR) != bool(args.references):
        found.error("--measure offline-error needs --references FILE, and --references "
                    "serves only --measure offline-error")
    inputs = [cli.labelled_input(text) for text in args.logs]
    read = [path for _, path in inputs] + list(args.references)
    paths = images(args.output, args) if args.output else []
    for path in paths:
        outputs.check_output(path, read, figures.is_own_image)
    if not args.check:
        interpreter.ensure(["matplotlib"], "Debian's python3-matplotlib (apt-get install "
                                           "python3-matplotlib)")
    drawn, labels = read_curves(inputs, args)
    if args.factor:
        curves.check_one_group(drawn, args.factor)
    if args.check:
        return 0
    kinds = {curve.kind for curve in drawn}
    if len(kinds) > 1:
        raise Refused("cannot draw performance and diversity logs in one plot")
    kind = kinds.pop()
    if not paths:
        paths = images(DEFAULT_IMAGES[kind], args)
        for path in paths:
            outputs.check_output(path, read, figures.is_own_image)
    common, box_axis = curves.name_curves(drawn, labels, args.factor)
    title = args.title
    if title is None and figures.PRESETS[args.preset].titled:
        title = figures.MEASURES[kind]["title"] + (f": {common}" if common else "")
    style = figures.Style(args.preset, args.size, title, args.band, args.trials, box_axis)
    figures.render(figures.pyplot(), drawn, kind, paths, style, read, written)
    if kind == curves.DIVERSITY and any(curve.source == "log" for curve in drawn):
        cli.say(PROG, "note: a diversity log holds each trial's diversity averaged with two "
                      "decimals, so its boxes are nearly flat; a trace (QUORLAN_TRACE=trace.csv) "
                      "holds every trial's diversity in full", 0)
    for path in paths:
        print(f"wrote {path}: {len(drawn)} curve{'s' if len(drawn) > 1 else ''}")
    return 0


def written(path):
    """What a stop leaves, once path is written (each image is whole or not there)."""
    WRITTEN.append(path)
    cli.Stop.note = f"{', '.join(WRITTEN)} written, no other image"


def read_curves(inputs, args):
    """Every input's curves and their labels; with --check, each described."""
    reference_set = ReferenceSet(args.references)
    drawn, labels = [], []
    for label, path in inputs:
        if traces.looks_like_trace(path):
            curve = curves.from_trace(path, args.measure, reference_set)
            drawn.append(curve)
            labels.append(label)
            if args.check:
                print(f"{path}: trace of {len(curve.per_trial or [])} trials, "
                      f"{len(curve.iterations)} iterations, change period {curve.period}, "
                      f"{curve.kind} mean {curve.mean:f}")
            continue
        found = curves.from_log(path, args.measure, reference_set)
        chosen = found if args.by == "run" else found[-1:]
        drawn.extend(chosen)
        # A labelled log of several runs: the label and each run's number.
        labels.extend([label if label is None or len(chosen) == 1 else
                       f"{label} (run {curve.number} of {curve.runs_in_log})"
                       for curve in chosen])
        if args.check:
            first = found[0]
            print(f"{path}: {first.kind} log, {len(found)} "
                  f"run{'s' if len(found) > 1 else ''}, "
                  f"{len(first.iterations)} iterations, change period {first.period}, "
                  f"mean {' '.join(f'{curve.mean:f}' for curve in found)}")
    return drawn, labels
