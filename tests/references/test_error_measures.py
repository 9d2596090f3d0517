"""The error measures of error_measures.py on a small made-up trace
worked out by hand, the same means from a log, the interval of a reference
not proven optimal, and the refusal of references that a run beats, of
another instance content, change degree or environment seed, or of a file
that is not one; a file of the earlier header is of environment seed 1.

    python3 test_error_measures.py PATH/TO/quorlan_environments SOURCE_FOLDER
"""

import hashlib
import os
import shutil
import sys
import tempfile
import unittest

SOURCE = None
reference_files = error_measures = None

# References: environment 0: 100, 1: 200 (both optimal), 2: 50 best known
# (lower bound 48); every other environment 1000, optimal.
SPECIAL = {0: (100, "optimal", 100), 1: (200, "optimal", 200), 2: (50, "best_known", 48)}
INSTANCE_SHA = hashlib.sha256(b"some instance").hexdigest()

# Two trials of 6 iterations, change period 2: environments 0, 0, 1, 1, 2, 2.
# Trial 1 errors (%): 10, 5, 10, 0, 20, 10: offline 55/6, before the
#   changes 5, 0, 10: 5.
# Trial 2 errors: 0, 0, 20, 5, 0, 0: offline 25/6, before the changes 0, 5, 0: 5/3.
TRIAL_1 = [110, 105, 220, 200, 60, 55]
TRIAL_2 = [100, 100, 240, 210, 50, 50]
MEAN_CURVE = [5, 2.5, 15, 2.5, 10, 5]


def references_text(rows=None, sha=INSTANCE_SHA, degree="0.25", seed="1"):
    lines = [",".join(reference_files.COLUMNS)]
    for environment in range(100):
        length, status, bound = SPECIAL.get(environment, (1000, "optimal", 1000))
        lines.append(f"tiny,{sha},{degree},{seed},traffic,none,{environment},{'ab' * 32},{length},{status},"
                     f"{bound},cbc,2.10.8,0.5")
    if rows is not None:
        lines = rows(lines)
    return "\n".join(lines) + "\n"


class Files(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.folder)

    def write(self, text, name="references.csv"):
        path = os.path.join(self.folder, name)
        with open(path, "w") as file:
            file.write(text)
        return path


class ErrorMeasures(Files):
    def setUp(self):
        super().setUp()
        self.references = reference_files.load_for(self.write(references_text()), INSTANCE_SHA, 0.25)

    def test_from_a_trace_by_hand(self):
        errors = error_measures.trace_errors([TRIAL_1, TRIAL_2], 2, self.references)
        first, second = errors.trials
        self.assertEqual(first.curve, [10, 5, 10, 0, 20, 10])
        # Environment 2 against its lower bound 48: 60 and 55 are 25 % and 14.58 % above.
        self.assertEqual(first.curve_high[:4], [10, 5, 10, 0])
        self.assertAlmostEqual(first.curve_high[4], 25, places=12)
        self.assertAlmostEqual(first.curve_high[5], 700 / 48, places=12)
        self.assertAlmostEqual(first.offline_error.low, 55 / 6, places=12)
        self.assertAlmostEqual(first.offline_error.high, (25 + 25 + 700 / 48) / 6, places=12)
        self.assertAlmostEqual(first.best_before_change_error.low, 5, places=12)
        self.assertAlmostEqual(first.best_before_change_error.high, (5 + 700 / 48) / 3, places=12)
        self.assertAlmostEqual(second.offline_error.low, 25 / 6, places=12)
        self.assertAlmostEqual(second.best_before_change_error.low, 5 / 3, places=12)
        self.assertAlmostEqual(errors.offline_error.low, 80 / 12, places=12)
        self.assertAlmostEqual(errors.best_before_change_error.low, 10 / 3, places=12)
        for got, wanted in zip(errors.curve, MEAN_CURVE):
            self.assertAlmostEqual(got, wanted, places=12)
        self.assertFalse(errors.from_logs)

    def test_from_a_log_only_the_means_and_the_same_means(self):
        log_means = [(a + b) / 2 for a, b in zip(TRIAL_1, TRIAL_2)]
        from_log = error_measures.log_errors(log_means, 2, self.references)
        from_trace = error_measures.trace_errors([TRIAL_1, TRIAL_2], 2, self.references)
        self.assertIsNone(from_log.trials)
        self.assertTrue(from_log.from_logs)
        for measure in ("offline_error", "best_before_change_error"):
            for end in ("low", "high"):
                self.assertAlmostEqual(getattr(getattr(from_log, measure), end),
                                       getattr(getattr(from_trace, measure), end), places=12)
        for got, wanted in zip(from_log.curve, from_trace.curve):
            self.assertAlmostEqual(got, wanted, places=12)
        self.assertIn("per-trial figures need traces", error_measures.FROM_LOGS_NOTE)

    def test_a_reference_not_proven_is_marked(self):
        cases = [
            ("environment 2 used", [TRIAL_1], 2, False),     # environments 0, 0, 1, 1, 2, 2
            ("environments 0 and 1 only", [[110, 105, 100, 220, 200, 210]], 3, True),  # 0, 0, 0, 1, 1, 1
        ]
        for name, trials, period, proven in cases:
            with self.subTest(name):
                errors = error_measures.trace_errors(trials, period, self.references)
                self.assertEqual(errors.proven, proven)
                self.assertEqual(errors.mark, "" if proven else error_measures.NOT_PROVEN_MARK)
                self.assertEqual(error_measures.log_errors(trials[0], period, self.references).mark,
                                 errors.mark)
        self.assertIn(error_measures.NOT_PROVEN_MARK, error_measures.NOT_PROVEN_NOTE)
        self.assertFalse(self.references.proven(2))
        self.assertEqual(self.references.by_environment[2].lower_bound, 48)

        proven = error_measures.trace_errors(cases[1][1], cases[1][2], self.references)
        self.assertEqual(proven.curve, proven.curve_high)

    def test_the_last_iteration_of_a_trial_counts_before_the_last_change(self):
        errors = error_measures.trace_errors([[150]], 1, self.references)
        self.assertEqual((errors.offline_error.low, errors.best_before_change_error.low), (50, 50))

    def test_a_run_shorter_than_its_reference_is_refused(self):
        # A tour shorter than an optimum, or than a best known tour: the
        # references are not of this run, or not optimal; never an error below 0.
        # trials, period, from a log, what the message says
        cases = [
            ([[110, 99, 220, 200, 60, 55]], 2, False,
             "the run: trial 1, iteration 2: its best since the change (environment 0) is 99, "
             "shorter than the optimum 100 of"),
            ([TRIAL_1, [100, 100, 240, 210, 49, 50]], 2, False,
             "trial 2, iteration 5: its best since the change (environment 2) is 49, shorter "
             "than the best known tour 50 of"),
            ([[110, 105, 220, 199.99, 60, 55]], 2, True,
             "the run: at iteration 4 the mean best since the change over the trials "
             "(environment 1) is 199.99, shorter than the optimum 200"),
        ]
        for trials, period, from_log, says in cases:
            with self.subTest(says):
                with self.assertRaises(reference_files.ReferencesError) as caught:
                    if from_log:
                        error_measures.log_errors(trials[0], period, self.references)
                    else:
                        error_measures.trace_errors(trials, period, self.references)
                self.assertIn(says, str(caught.exception))
                self.assertNotIn("\n", str(caught.exception))


class Refusals(Files):
    def refusal(self, text, sha=INSTANCE_SHA, degree=0.25, seed="1"):
        with self.assertRaises(reference_files.ReferencesError) as caught:
            reference_files.load_for(self.write(text), sha, degree, seed)
        message = str(caught.exception)
        self.assertNotIn("\n", message)
        return message

    def test_another_instance_content_degree_or_environment_seed(self):
        other = hashlib.sha256(b"another instance").hexdigest()
        self.assertIn("another instance", self.refusal(references_text(), sha=other))
        self.assertIn("change degree 0.25", self.refusal(references_text(), degree=0.5))
        self.assertIn("references of environment seed 7, but the run ran with environment "
                      "seed 1", self.refusal(references_text(seed="7")))
        # The same degree however it is written.
        reference_files.load_for(self.write(references_text()), INSTANCE_SHA, "0.250")

    def test_never_references_of_another_kind_of_change_or_cycle(self):
        def swapped(lines):
            return lines[:1] + [line.replace(",traffic,", ",swap,", 1) for line in lines[1:]]

        path = self.write(references_text(swapped))
        for change, cycle, says in (("traffic", "none", "references of --change=swap, but the "
                                     "run ran with --change=traffic"),
                                    ("swap", "4", "references of --cycle=none, but the run ran "
                                     "with --cycle=4")):
            with self.assertRaises(reference_files.ReferencesError) as caught:
                reference_files.load_for(path, INSTANCE_SHA, 0.25, "1", "the run", change, cycle)
            self.assertIn(says, str(caught.exception))

    def test_under_a_cycle_environment_k_has_the_reference_of_k_mod_m(self):
        def cycle_of_four(lines):
            return lines[:1] + [line.replace(",traffic,none,", ",traffic,4,", 1) for line in lines[1:5]]

        references = reference_files.load_for(self.write(references_text(cycle_of_four)), INSTANCE_SHA,
                                              0.25, "1", "the run", "traffic", "4")
        self.assertEqual([references.length(k) for k in (1, 5, 9, 97)], [200] * 4)
        # 1000 against 100, 200, 50 and 1000, in turn: 900, 400, 1900 and 0 %.
        errors = error_measures.trace_errors([[1000] * 20], 1, references)
        self.assertEqual(errors.curve[:8], [900, 400, 1900, 0] * 2)
        # A row past the cycle is not of a cycle of four.
        def past(lines):
            return lines[:1] + [line.replace(",traffic,none,", ",traffic,4,", 1) for line in lines[1:6]]
        self.assertIn("past the cycle of 4", self.refusal(references_text(past)))

    def test_a_file_of_the_earlier_header_is_of_environment_seed_1(self):
        def earlier(lines):
            return [",".join(reference_files.EARLIER_COLUMNS)] + [
                line.replace(",0.25,1,traffic,none,", ",0.25,", 1) for line in lines[1:]]

        text = references_text(earlier)
        references = reference_files.load_for(self.write(text), INSTANCE_SHA, 0.25)
        self.assertEqual((references.environment_seed, references.length(1)), ("1", 200))
        self.assertIn("environment seed 1, but the run ran with environment seed 2",
                      self.refusal(text, seed="2"))

    def test_files_that_are_not_references(self):
        def drop_header(lines):
            return lines[1:]

        def twice(lines):
            return lines + [lines[5]]

        def optimal_below_its_bound(lines):
            return lines[:1] + [lines[1].replace(",optimal,100,", ",optimal,90,")] + lines[2:]

        def other_degree_row(lines):
            return lines[:3] + [lines[3].replace(",0.25,", ",0.50,")] + lines[4:]

        def other_seed_row(lines):
            return lines[:3] + [lines[3].replace(",0.25,1,", ",0.25,2,")] + lines[4:]

        def bad_status(lines):
            return lines[:1] + [lines[1].replace(",optimal,", ",proven,")] + lines[2:]

        cases = [
            (drop_header, "not a references file"),
            (twice, "given twice"),
            (optimal_below_its_bound, "do not fit status optimal"),
            (other_degree_row, "another instance, degree, environment seed, kind of change or cycle"),
            (other_seed_row, "another instance, degree, environment seed, kind of change or cycle"),
            (bad_status, "status must be"),
            (lambda lines: lines[:1], "no references"),
        ]
        for change, says in cases:
            with self.subTest(says):
                self.assertIn(says, self.refusal(references_text(change)))
        self.assertIn("cannot read", self.refusal_of_path(os.path.join(self.folder, "missing.csv")))

    def refusal_of_path(self, path):
        with self.assertRaises(reference_files.ReferencesError) as caught:
            reference_files.read_references(path)
        return str(caught.exception)

    def test_an_environment_without_a_reference(self):
        def first_ten(lines):
            return lines[:11]

        references = reference_files.load_for(self.write(references_text(first_ten)), INSTANCE_SHA, 0.25)
        with self.assertRaises(reference_files.ReferencesError) as caught:
            error_measures.trace_errors([[1000] * 20], 1, references)
        self.assertIn("no reference for environment 10, 11, 12, 13, 14, ...", str(caught.exception))


if __name__ == "__main__":
    SOURCE = os.path.abspath(sys.argv[2])
    sys.path.insert(0, os.path.join(SOURCE, "tools"))
    from quorlan_tools import error_measures, reference_files  # noqa: E402,F811
    unittest.main(argv=sys.argv[:1], verbosity=2)
