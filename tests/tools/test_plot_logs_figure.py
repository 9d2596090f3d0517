"""plot_logs' figure as matplotlib lays it out: no text cut or outside the
figure at the print presets and at a small size, the legend over no data,
the labels given used for curves and boxes, curves and boxes apart in
greyscale, light change marks, a PDF with its fonts embedded, and the
offline error of --references (error_fixture.py's study worked out by
hand) with a reference not proven optimal marked.

    python3 test_plot_logs_figure.py PATH/TO/tools/plot_logs

Made-up traces only. Runs itself again with a Python that has matplotlib
(as plot_logs does), and is skipped where there is none.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import error_fixture  # noqa: E402
from synthetic_log import run_text  # noqa: E402
from synthetic_trace import write_trace  # noqa: E402
from quorlan_tools import curves, interpreter  # noqa: E402
from quorlan_tools import figures as figure_module  # noqa: E402
from quorlan_tools.reference_set import ReferenceSet  # noqa: E402

TOOL = None
pyplot = None

# Three settings whose trials differ, so that boxes and bands have a size.
TRIALS = {"0.02": [440 + (t % 7) * 0.5 for t in range(30)],
          "0.20": [445 + (t % 5) * 0.75 for t in range(30)],
          "0.50": [450 + (t % 3) for t in range(30)]}


def ensure_matplotlib():
    """Import pyplot here, or run this test again with a Python that has it."""
    try:
        import matplotlib
    except ImportError:
        if not os.environ.get("QUORLAN_FIGURE_TEST_REEXEC"):
            for python in interpreter.other_pythons():
                if interpreter.has_modules(python, ["matplotlib"]):
                    os.environ["QUORLAN_FIGURE_TEST_REEXEC"] = "1"
                    os.execv(python, [python, os.path.abspath(__file__), TOOL])
        print("SKIP: no python3 with matplotlib (apt-get install python3-matplotlib)")
        sys.exit(77)
    matplotlib.use("Agg")
    import matplotlib.pyplot
    return matplotlib.pyplot


class Figures(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp()
        cls.traces = [write_trace(os.path.join(cls.tmp, f"rho{rho}.csv"), values, rho=rho)
                      for rho, values in TRIALS.items()]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp)

    def runs(self, labels=None):
        runs = [curves.from_trace(path, "performance") for path in self.traces]
        common, box_axis = curves.name_curves(runs, labels or [None] * len(runs))
        return runs, common, box_axis

    def build(self, preset, size=None, labels=None, title=None):
        runs, common, box_axis = self.runs(labels)
        style = figure_module.Style(preset, size, title, "sd", True, box_axis)
        context = figure_module.style_context(style)
        context.__enter__()
        self.addCleanup(context.__exit__, None, None, None)
        figure = figure_module.build(pyplot, runs, "performance", style)
        self.addCleanup(pyplot.close, figure)
        return figure, style

    def texts(self, figure):
        import matplotlib.text
        return [text for text in figure.findobj(matplotlib.text.Text)
                if text.get_visible() and text.get_text().strip() and text.figure is figure]

    # preset, size in pixels or None, title
    LAYOUTS = [("column", None, None), ("column", None, "A title long enough to need two lines "
                                                       "at the width of one column"),
               ("page", None, None), ("screen", (600, 300), None), ("screen", None, None)]

    def test_every_text_inside_the_figure(self):
        labels = ["the reference setting", "a faster evaporation", "the fastest of all three"]
        for preset, size, title in self.LAYOUTS:
            with self.subTest(preset=preset, size=size, title=title):
                figure, _ = self.build(preset, size, labels, title or "Offline performance")
                renderer = figure.canvas.get_renderer()
                whole = figure.get_window_extent(renderer)
                for text in self.texts(figure):
                    box = text.get_window_extent(renderer)
                    self.assertTrue(box.x0 >= whole.x0 - 1 and box.x1 <= whole.x1 + 1 and
                                    box.y0 >= whole.y0 - 1 and box.y1 <= whole.y1 + 1,
                                    f"{text.get_text()!r} at {box} outside {whole}")
                ticks = [tick.get_window_extent(renderer)
                         for tick in figure.axes[1].get_xticklabels()]
                for left, right in zip(ticks, ticks[1:]):
                    self.assertLess(left.x1, right.x0, "box labels overlap")
                for axes in figure.axes:
                    frame = axes.get_window_extent(renderer)
                    if axes.axison:
                        self.assertGreater(frame.width, whole.width / 10)
                        self.assertGreater(frame.height, whole.height / 5)

    def test_titles_whole_and_clear_of_the_curves(self):
        long = "Offline performance of three evaporation rates on eil51"
        for preset, size, _ in self.LAYOUTS:
            with self.subTest(preset=preset, size=size):
                figure, _ = self.build(preset, size, title=long)
                renderer = figure.canvas.get_renderer()
                curves, boxes = figure.axes[:2]
                self.assertEqual(boxes.title.get_text().replace("\n", " "), "Per-trial averages")
                heading = figure.texts[0]       # the figure's own title
                self.assertEqual(heading.get_text().replace("\n", " "), long)
                for title in (boxes.title, heading):
                    box = title.get_window_extent(renderer)
                    self.assertFalse(box.overlaps(curves.get_window_extent(renderer)))
                    self.assertLessEqual(box.width, figure.get_window_extent(renderer).width)

    def test_a_diversity_logs_boxes_are_said_to_have_two_decimals(self):
        log = os.path.join(self.tmp, "Diversity_D_0.10_S_1_Evap_0.02_eil51.tsp.txt")
        with open(log, "w") as out:
            out.write(run_text("diversity", 1, seed=1))
        self.assertEqual(figure_module.box_title(curves.from_log(log, "performance"), "diversity"),
                         "Per-trial averages (a log's with two decimals)")
        self.assertEqual(figure_module.box_title(
            [curves.from_trace(self.traces[0], "diversity")], "diversity"), "Per-trial averages")

    def test_print_presets_set_8_and_9_point_text(self):
        for preset in ("column", "page"):
            with self.subTest(preset=preset):
                figure, style = self.build(preset, title="A title")
                self.assertEqual(figure.get_figwidth(), style.preset.width)
                sizes = {text.get_fontsize() for text in self.texts(figure)}
                self.assertTrue(sizes <= {8.0, 9.0}, sizes)

    def test_the_legend_covers_no_data(self):
        for preset, size, _ in self.LAYOUTS:
            with self.subTest(preset=preset, size=size):
                figure, _ = self.build(preset, size)
                renderer = figure.canvas.get_renderer()
                curves = figure.axes[0]
                legends = [axes.get_legend() for axes in figure.axes if axes.get_legend()]
                self.assertEqual(len(legends), 1)
                self.assertFalse(figure_module.covers_data(legends[0], curves, renderer))

    def test_labels_name_curves_and_boxes(self):
        labels = ["slow", "medium", "fast"]
        figure, _ = self.build("column", labels=labels)
        legend = [axes.get_legend() for axes in figure.axes if axes.get_legend()][0]
        shown = [text.get_text().replace("\n", " ") for text in legend.get_texts()]
        self.assertEqual(shown[:3], labels)
        ticks = [tick.get_text().replace("\n", " ") for tick in figure.axes[1].get_xticklabels()]
        self.assertEqual(ticks, labels)

    def test_automatic_labels_name_what_differs(self):
        runs, common, box_axis = self.runs()
        self.assertEqual([run.label_text for run in runs],
                         ["ρ\u00a0=\u00a00.02", "ρ\u00a0=\u00a00.20", "ρ\u00a0=\u00a00.50"])
        self.assertEqual([run.box_text for run in runs], ["0.02", "0.20", "0.50"])
        self.assertEqual(common, "eil51, change degree 0.10, change period 1")
        self.assertEqual(box_axis, "evaporation rate ρ")
        figure, _ = self.build("page")
        self.assertEqual(figure.axes[1].get_xlabel(), "evaporation rate ρ")
        for axes in figure.axes[:2]:
            self.assertTrue(axes.get_ylabel())
        self.assertEqual(figure.axes[0].get_xlabel(), "iteration")

    def test_curves_and_boxes_apart_in_greyscale(self):
        figure, _ = self.build("column")
        curves, boxes = figure.axes[:2]
        means = [line for line in curves.get_lines() if line.get_zorder() == 3]
        self.assertEqual(len(means), 3)
        self.assertEqual(len({(line.get_linestyle(), line.get_marker()) for line in means}), 3)
        hatches = [patch.get_hatch() or "" for patch in boxes.patches]
        self.assertEqual(len(set(hatches)), 3)

    def test_change_marks_stay_along_the_bottom(self):
        import matplotlib.collections
        figure, _ = self.build("screen")
        curves = figure.axes[0]
        marks = [c for c in curves.collections
                 if isinstance(c, matplotlib.collections.LineCollection)]
        self.assertEqual(len(marks), 1)
        segments = marks[0].get_segments()
        self.assertEqual(len(segments), 99)     # 100 periods, the last change unseen
        self.assertTrue(all(max(y for _, y in segment) <= 0.05 for segment in segments))

    def test_pdf_embeds_its_fonts(self):
        output = os.path.join(self.tmp, "band.pdf")
        result = subprocess.run([TOOL, "fast=" + self.traces[0], self.traces[1], "--preset",
                                 "column", "-o", output], capture_output=True, text=True,
                                stdin=subprocess.DEVNULL, timeout=300)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        with open(output, "rb") as file:
            data = file.read()
        self.assertTrue(data.startswith(b"%PDF-"))
        self.assertIn(b"/FontFile2", data)          # TrueType programs in the file
        self.assertNotIn(b"/Type3", data)
        if shutil.which("pdffonts"):
            listing = subprocess.run(["pdffonts", output], capture_output=True, text=True,
                                     timeout=60).stdout.splitlines()[2:]
            self.assertTrue(listing)
            for line in listing:
                self.assertIn("TrueType", line)
                self.assertEqual(line.split()[-5], "yes", line)     # the emb column


class OfflineError(unittest.TestCase):
    """Traces of trials 0-4 and 5-9 and a log of trials 0-29 (error_fixture.py)."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp()
        error_fixture.write_instance(cls.tmp)
        cls.traces = [error_fixture.write_trace(os.path.join(cls.tmp, f"{name}.csv"), trials,
                                                rho=rho)
                      for name, trials, rho in (("a", range(5), "0.02"),
                                                ("b", range(5, 10), "0.2"))]
        cls.log = error_fixture.write_log(cls.tmp, rho="0.50")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp)

    def runs(self, not_proven):
        path = error_fixture.write_references(os.path.join(self.tmp, "references.csv"),
                                              not_proven=not_proven)
        references = ReferenceSet([path])
        runs = [curves.from_trace(trace, "offline-error", references) for trace in self.traces]
        runs += curves.from_log(self.log, "offline-error", references)
        curves.name_curves(runs, [None] * len(runs))
        return runs

    def figure(self, runs):
        style = figure_module.Style("column", None, None, "sd", False, None)
        context = figure_module.style_context(style)
        context.__enter__()
        self.addCleanup(context.__exit__, None, None, None)
        figure = figure_module.build(pyplot, runs, "offline-error", style)
        self.addCleanup(pyplot.close, figure)
        return figure

    def test_curves_and_boxes_by_hand(self):
        first, second, log = self.runs(not_proven=False)
        # Iteration 1: the mean of 2(t + 1) over t = 0..4; iteration 2 just before
        # the change, t + 1; iteration 101, in environment 50, 2(t + 3).
        self.assertEqual([first.iterations[k] for k in (0, 1, 100)], [6, 3, 10])
        for got, t in zip(first.trials, range(5)):
            self.assertAlmostEqual(got, error_fixture.offline_error(t), places=12)
        self.assertEqual(first.per_trial[4][:2], [10, 5])
        self.assertEqual(second.iterations[0], 16)
        # The log: the mean curve (2(14.5 + 1) at iteration 1) and the mean alone.
        self.assertEqual((log.iterations[0], log.mean, log.trials, log.per_trial),
                         (31, 24.75, None, None))
        curves, boxes = self.figure([first, second, log]).axes[:2]
        self.assertEqual(curves.get_ylabel().replace("\n", " "),
                         figure_module.MEASURES["offline-error"]["curves"])
        diamonds = [line for line in boxes.get_lines() if line.get_marker() == "D"]
        self.assertEqual([(list(d.get_xdata()), list(d.get_ydata())) for d in diamonds],
                         [([3], [24.75])])
        legend = [axes.get_legend() for axes in curves.figure.axes if axes.get_legend()][0]
        self.assertNotIn("‡", " ".join(text.get_text() for text in legend.get_texts()))
        # Boxes of two traces' trials and a log's mean: the title says both.
        self.assertEqual(boxes.get_title().replace("\n", " "),
                         "boxes: per-trial errors; \u25c6: a log's mean error")
        self.assertEqual(self.figure([first, second]).axes[1].get_title().replace("\n", " "),
                         "Per-trial errors")
        self.assertEqual(self.figure([log]).axes[1].get_title().replace("\n", " "),
                         "Mean errors (logs hold no per-trial errors)")

    def test_a_band_never_shows_an_error_below_0(self):
        first = self.runs(not_proven=False)[0]
        # Trials far apart at iteration 1, so that one sd exceeds the mean.
        first.per_trial[0][0], first.iterations[0] = 0.5, 0.5
        for trial in first.per_trial[1:]:
            trial[0] = 40
        curves = self.figure([first]).axes[0]
        band = [c for c in curves.collections if type(c).__name__ != "LineCollection"][0]
        self.assertGreaterEqual(min(band.get_paths()[0].vertices[:, 1]), 0)

    def test_a_reference_not_proven_is_marked(self):
        runs = self.runs(not_proven=True)
        # Intervals: no trial's own figures, the mean curve's two ends.
        self.assertEqual([(run.trials, run.per_trial) for run in runs], [(None, None)] * 3)
        self.assertAlmostEqual(runs[0].high[199] - runs[0].iterations[199],
                               sum((10 + 2 * (t + 3)) / 1.9 - (t + 3) for t in range(5)) / 5,
                               places=9)
        figure = self.figure(runs)
        legend = [axes.get_legend() for axes in figure.axes if axes.get_legend()][0]
        shown = [text.get_text().replace("\n", " ") for text in legend.get_texts()]
        # The traces are of 5 trials, the log of 30: that tells them apart too.
        self.assertEqual(shown[:3], ["ρ\u00a0=\u00a00.02, trials\u00a05 ‡",
                                     "ρ\u00a0=\u00a00.20, trials\u00a05 ‡",
                                     "ρ\u00a0=\u00a00.50, trials\u00a030 ‡"])
        self.assertIn(figure_module.NOT_PROVEN_LABEL, shown)
        ticks = [tick.get_text().replace("\n", " ") for tick in figure.axes[1].get_xticklabels()]
        self.assertEqual(ticks, shown[:3])
        self.assertEqual(figure.axes[1].get_title().replace("\n", " "),
                         "‡: interval of the mean error")

    def test_the_command_line(self):
        references = error_fixture.write_references(os.path.join(self.tmp, "other.csv"),
                                                    degree="0.50")
        longer = error_fixture.write_references(os.path.join(self.tmp, "longer.csv"), scale=2)
        cases = [(["--measure", "offline-error"], 2, "needs --references FILE"),
                 (["--measure", "offline-error", "--references", longer], 2,
                  "iteration 1: its best since the change (environment 0) is 102, shorter "
                  "than the optimum 200 of"),
                 (["--measure", "offline-error", "--references", references], 2,
                  "references at change degree 0.50, but"),
                 (["--measure", "offline-error", "--references", self.traces[0]], 2,
                  "not a references file")]
        for options, status, says in cases:
            with self.subTest(says):
                result = subprocess.run([TOOL, *self.traces, *options, "-o",
                                         os.path.join(self.tmp, "error.png")],
                                        capture_output=True, text=True,
                                        stdin=subprocess.DEVNULL, timeout=300)
                self.assertEqual(result.returncode, status)
                self.assertIn(says, result.stderr)
                self.assertEqual(result.stderr.count("\n"), 1, result.stderr)


if __name__ == "__main__":
    TOOL = os.path.abspath(sys.argv.pop(1))
    pyplot = ensure_matplotlib()
    unittest.main(verbosity=2)
