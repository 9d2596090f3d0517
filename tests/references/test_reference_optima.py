"""reference_optima against optima worked out here: an 11-city instance's
environments against dynamic programming (CBC, GLPK, and the Concorde and
LKH routes through stand-ins), the static optima of TSPLIB, a time limit's
best known tour and its bound, the cache, and the refusals.

    python3 test_reference_optima.py PATH/TO/quorlan_environments SOURCE_FOLDER

Needs CBC's cbc (Debian's coinor-cbc) and GLPK's glpsol (glpk-utils): without
them it is skipped, except under CI, where it fails.
"""

import csv
import hashlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from optimal_by_dp import optimal_tour  # noqa: E402

PROGRAM = SOURCE = TOOL = None
ELEVEN = os.path.join(HERE, "data", "eil51_first_11.tsp")


def run_tool(*arguments):
    return subprocess.run([sys.executable, TOOL, *arguments, "--program", PROGRAM],
                          capture_output=True, text=True)


def rows_of(text):
    return list(csv.DictReader(text.splitlines()))


def exported_weights(instance, degree, environments, folder, *options):
    sys.path.insert(0, os.path.join(SOURCE, "tools"))
    from quorlan_tools.environment_files import read_environment
    files = subprocess.run([PROGRAM, "export", *options, instance, degree, environments, folder],
                           capture_output=True, text=True, check=True).stdout.split()
    return [read_environment(path) for path in files]


def program_score(instance, degree, environment, tour):
    line = " ".join(str(city + 1) for city in tour) + "\n"
    out = subprocess.run([PROGRAM, "score", instance, degree, str(environment)], input=line,
                         capture_output=True, text=True, check=True).stdout
    return [int(value) for value in out.split()]


class ReferencesAgainstDynamicProgramming(unittest.TestCase):
    """Every route's reference equals the optimum worked out by the DP."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp()
        environments = exported_weights(ELEVEN, "0.50", "0-5", cls.folder)
        cls.optima = {}
        for environment in environments:
            length, tour = optimal_tour(environment.weights)
            per_edge, program = program_score(ELEVEN, "0.50", environment.index, tour)
            assert per_edge == length
            cls.optima[environment.index] = (length, program)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def check_route(self, solver, proven=True):
        result = run_tool(ELEVEN, "0.5", "--environments", "0-5", "--solver", solver, "-j", "3")
        self.assertEqual(result.returncode, 0, result.stderr)
        rows = rows_of(result.stdout)
        self.assertEqual([int(row["environment"]) for row in rows], list(range(6)))
        for row in rows:
            per_edge_optimum, program = self.optima[int(row["environment"])]
            with self.subTest(solver=solver, environment=row["environment"]):
                self.assertEqual(row["degree"], "0.50")
                if proven:
                    # Optimal on the per-edge weights; optimal for the
                    # program too where it counts that tour the same.
                    self.assertEqual(int(row["length"]), program)
                    self.assertEqual(row["status"], "optimal" if program == per_edge_optimum else "best_known")
                    self.assertEqual(int(row["lower_bound"]), per_edge_optimum)
                else:
                    self.assertEqual(row["status"], "best_known")
                    self.assertGreater(int(row["length"]), per_edge_optimum)
                    self.assertLessEqual(int(row["lower_bound"]), per_edge_optimum)
        return rows

    def test_cbc(self):
        rows = self.check_route("cbc")
        self.assertEqual({row["solver"] for row in rows}, {"cbc"})

    def test_glpk(self):
        rows = self.check_route("glpk")
        self.assertEqual({row["solver"] for row in rows}, {"glpk"})

    def test_concorde_stand_in(self):
        rows = self.check_route("concorde:" + os.path.join(HERE, "stand_in_concorde"))
        self.assertTrue(all(row["solver_version"].startswith("sha256:") for row in rows))

    def test_lkh_stand_in_gives_a_reference_marked_not_proven(self):
        rows = self.check_route("lkh:" + os.path.join(HERE, "stand_in_lkh"), proven=False)
        self.assertEqual({row["solver"] for row in rows}, {"lkh"})


class EnvironmentOptions(unittest.TestCase):
    """--environment-seed and --periods as a run takes them: the environments
    of that seed, 0 to the periods - 1 by default and up to the periods on
    request, their optima those of the environments quorlan_environments
    exports with the same options, and the rows keyed by the seed."""

    def test_the_environments_of_the_options(self):
        folders = [tempfile.mkdtemp(), tempfile.mkdtemp()]
        try:
            exported = exported_weights(ELEVEN, "0.50", "0-3", folders[0], "--environment-seed=7",
                                        "--periods=3")
            design = exported_weights(ELEVEN, "0.50", "0-3", folders[1])
        finally:
            for folder in folders:
                shutil.rmtree(folder)
        self.assertNotEqual([e.weights for e in exported[1:]], [e.weights for e in design[1:]])
        for arguments, environments in ((("--periods", "3"), [0, 1, 2]),
                                        (("--periods", "3", "--environments", "3"), [3])):
            with self.subTest(arguments):
                result = run_tool(ELEVEN, "0.5", "--environment-seed", "7", *arguments, "-j", "2")
                self.assertEqual(result.returncode, 0, result.stderr)
                rows = rows_of(result.stdout)
                self.assertEqual([int(row["environment"]) for row in rows], environments)
                for row in rows:
                    self.assertEqual(row["environment_seed"], "7")
                    self.assertEqual(int(row["lower_bound"]),
                                     optimal_tour(exported[int(row["environment"])].weights)[0])


class RouteOfLargerInstances(unittest.TestCase):
    """The relaxation first, a small graph's tour and reduced-cost fixing
    (CBC's route above SPARSE_FROM cities), here on small environments
    against the dynamic programming."""

    def test_the_same_optima_as_the_plain_loop(self):
        sys.path.insert(0, os.path.join(SOURCE, "tools"))
        from quorlan_tools import exact_tsp
        from quorlan_tools.environment_files import tour_length
        folder = tempfile.mkdtemp()
        kept = exact_tsp.SPARSE_FROM
        exact_tsp.SPARSE_FROM = 0
        try:
            for environment in exported_weights(ELEVEN, "0.75", "0-7", folder):
                with self.subTest(environment.index):
                    result = exact_tsp.solve_exact(environment.weights, "cbc", folder)
                    self.assertTrue(result.proven)
                    self.assertEqual(tour_length(environment.weights, result.tour),
                                     optimal_tour(environment.weights)[0])
        finally:
            exact_tsp.SPARSE_FROM = kept
            shutil.rmtree(folder)


class StaticOptima(unittest.TestCase):
    """Below degree 0 every environment is the static instance: TSPLIB's
    optimum, as the bundled table of optima (data/optima.tsv) gives it, for
    the instances of at most 100 cities (the others take too long here)."""

    def test_tsplib_optima(self):
        with open(os.path.join(SOURCE, "data", "optima.tsv")) as file:
            rows = list(csv.DictReader((line for line in file if not line.startswith("#")),
                                       delimiter="\t"))
        optima = {row["instance"]: int(row["optimal_tour_length"]) for row in rows
                  if int(row["cities"]) <= 100}
        self.assertEqual(sorted(optima), ["berlin52", "eil51", "kroA100"])
        for row in rows:
            with open(os.path.join(SOURCE, "data", row["instance"] + ".tsp"), "rb") as file:
                self.assertEqual(hashlib.sha256(file.read()).hexdigest(), row["sha256"])
        for name, optimum in optima.items():
            with self.subTest(name):
                result = run_tool(os.path.join(SOURCE, "data", name + ".tsp"), "-1", "--environments", "42")
                self.assertEqual(result.returncode, 0, result.stderr)
                [row] = rows_of(result.stdout)
                self.assertEqual((row["environment"], int(row["length"]), row["status"]),
                                 ("42", optimum, "optimal"))


def placement(weights, static):
    """The permutation p with weights[i][j] == static[p(i)][p(j)] for every
    pair, or None: each city is matched to the one static city whose
    weights to all others are the same multiset (unique in eil51), then
    every pair is checked."""
    rows = {}
    for c, row in enumerate(static):
        rows.setdefault(tuple(sorted(row)), []).append(c)
    if any(len(cities) > 1 for cities in rows.values()):
        return None
    p = [rows.get(tuple(sorted(row)), [None])[0] for row in weights]
    if None in p or sorted(p) != list(range(len(static))):
        return None
    n = len(static)
    if any(weights[i][j] != static[p[i]][p[j]] for i in range(n) for j in range(n)):
        return None
    return p


class SwapsAndCycles(unittest.TestCase):
    """Under swaps every environment is the static instance with its cities
    permuted, and its reference the static optimum; under a cycle of M,
    environment k is environment k mod M, and only M are solved."""

    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.eil51 = os.path.join(SOURCE, "data", "eil51.tsp")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def test_swap_environments_of_eil51_are_the_static_instance_permuted(self):
        [static] = exported_weights(self.eil51, "-1", "0", self.folder)
        swapped = exported_weights(self.eil51, "0.5", "0-99", self.folder, "--change=swap")
        moved = 0
        for environment in swapped:
            with self.subTest(environment=environment.index):
                self.assertEqual(environment.provenance["change"], "swap")
                p = placement(environment.weights, static.weights)
                self.assertIsNotNone(p)
                moved += p != list(range(51))
        self.assertEqual(moved, 99)     # all but environment 0, the instance as read
        result = run_tool(self.eil51, "0.5", "--change", "swap")
        self.assertEqual(result.returncode, 0, result.stderr)
        rows = rows_of(result.stdout)
        self.assertEqual([int(row["environment"]) for row in rows], list(range(100)))
        self.assertEqual({(row["length"], row["status"], row["solver"], row["change"])
                          for row in rows}, {("426", "optimal", "tsplib_optimum", "swap")})
        self.assertEqual([row["weights_sha256"] for row in rows],
                         [e.provenance["weights_sha256"] for e in swapped])

    def test_a_given_optimum_and_an_instance_the_table_lacks(self):
        result = run_tool(ELEVEN, "0.5", "--change", "swap", "--environments", "0-2",
                          "--optimum", "200")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual({(row["length"], row["status"], row["lower_bound"])
                          for row in rows_of(result.stdout)}, {("200", "given", "200")})
        result = run_tool(ELEVEN, "0.5", "--change", "swap")
        self.assertEqual(result.returncode, 2)
        self.assertIn("data/optima.tsv has no optimum for this instance's content; give the "
                      "static instance's optimal tour length with --optimum", result.stderr)

    def test_under_a_cycle_environment_k_is_environment_k_mod_m(self):
        for options in (["--cycle=4"], ["--cycle=4", "--change=swap"]):
            with self.subTest(options):
                found = exported_weights(self.eil51, "0.5", "0-12", self.folder, *options)
                sums = [e.provenance["weights_sha256"] for e in found]
                self.assertEqual(len(set(sums[:4])), 4)
                for k in range(9):
                    self.assertEqual(sums[k], sums[k + 4], k)
        # Without the cycle environment 4 is a new one.
        found = exported_weights(self.eil51, "0.5", "0-4", self.folder)
        self.assertNotEqual(found[0].provenance["weights_sha256"], found[4].provenance["weights_sha256"])
        # Only environments 0 to 3 have rows.
        result = run_tool(ELEVEN, "0.5", "--cycle", "4")
        self.assertEqual(result.returncode, 0, result.stderr)
        rows = rows_of(result.stdout)
        self.assertEqual([(row["environment"], row["cycle"]) for row in rows],
                         [(str(e), "4") for e in range(4)])
        result = run_tool(ELEVEN, "0.5", "--cycle", "4", "--environments", "4")
        self.assertEqual(result.returncode, 2)
        self.assertIn("sees environments 0-3 under a cycle of 4", result.stderr)


class TimeLimit(unittest.TestCase):
    def test_out_of_time_gives_a_best_known_tour_and_a_bound(self):
        kro = os.path.join(SOURCE, "data", "kroA100.tsp")
        result = run_tool(kro, "0.25", "--environments", "0", "--time-limit", "0.001")
        self.assertEqual(result.returncode, 0, result.stderr)
        [row] = rows_of(result.stdout)
        self.assertEqual(row["status"], "best_known")
        exact = run_tool(kro, "0.25", "--environments", "0")
        [optimal] = rows_of(exact.stdout)
        self.assertEqual(optimal["status"], "optimal")
        self.assertLessEqual(int(row["lower_bound"]), int(optimal["length"]))
        self.assertGreaterEqual(int(row["length"]), int(optimal["length"]))
        # The bound is a real one: within a few per cent of the optimum.
        self.assertGreater(int(row["lower_bound"]), 0.95 * int(optimal["length"]))


def descendants(pid):
    """The processes below pid, from /proc."""
    found, todo = [], [pid]
    while todo:
        parent = todo.pop()
        for task in os.listdir(f"/proc/{parent}/task") if os.path.isdir(f"/proc/{parent}/task") else []:
            try:
                with open(f"/proc/{parent}/task/{task}/children") as file:
                    children = [int(child) for child in file.read().split()]
            except OSError:
                continue
            found += children
            todo += children
    return found


class Stopped(unittest.TestCase):
    def test_a_stop_signal_stops_the_solvers_and_keeps_the_rows(self):
        # SIGTERM, SIGINT or SIGHUP to the tool alone: its solvers stop, its
        # temporary folders go, the rows found stay, one line, status 4.
        for number, name in ((signal.SIGTERM, "SIGTERM"), (signal.SIGINT, "SIGINT"),
                             (signal.SIGHUP, "SIGHUP")):
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                scratch = os.path.join(folder, "tmp")
                os.mkdir(scratch)
                output = os.path.join(folder, "references.csv")
                tool = subprocess.Popen(
                    [sys.executable, TOOL, os.path.join(SOURCE, "data", "kroA100.tsp"), "0.25",
                     "--environments", "0-3", "-j", "2", "-o", output, "--program", PROGRAM],
                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                    env=dict(os.environ, TMPDIR=scratch))
                for _ in range(600):
                    solvers = [p for p in descendants(tool.pid) if "cbc" in command_of(p)]
                    if solvers:
                        break
                    time.sleep(0.05)
                tool.send_signal(number)
                _, stderr = tool.communicate(timeout=120)
                self.assertEqual(tool.returncode, 4, stderr)
                self.assertEqual(stderr.splitlines()[-1], f"reference_optima: stopped by {name}; "
                                 f"the references solved are kept in {output}")
                self.assertNotIn("Traceback", stderr)
                self.assertTrue(solvers)
                self.assertEqual([p for p in solvers if os.path.exists(f"/proc/{p}")], [])
                self.assertEqual(os.listdir(scratch), [])
                self.assertEqual(sorted(os.listdir(folder)), sorted(
                    ["tmp"] + (["references.csv", "references.csv.lock"]
                               if os.path.exists(output) else [])))


def command_of(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as file:
            return file.read().decode(errors="replace")
    except OSError:
        return ""


class Cache(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.output = os.path.join(self.folder, "references.csv")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def read(self):
        with open(self.output) as file:
            return file.read()

    def test_rows_kept_are_not_computed_again(self):
        first = run_tool(ELEVEN, "0.5", "--environments", "0-2", "-o", self.output)
        self.assertEqual(first.returncode, 0, first.stderr)
        kept = rows_of(self.read())
        second = run_tool(ELEVEN, "0.5", "--environments", "0-3", "-o", self.output)
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertIn("3 of 4 environments already computed; 1 to solve", second.stderr)
        rows = rows_of(self.read())
        self.assertEqual(rows[:3], kept)      # seconds too: not solved again
        self.assertEqual(len(rows), 4)

    def test_calls_at_once_on_one_file_lose_no_row(self):
        calls = [subprocess.Popen([sys.executable, TOOL, ELEVEN, "0.5", "--environments", span,
                                   "-j", "1", "-o", self.output, "--program", PROGRAM],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                 for span in ("0-3", "4-7", "8-11")]
        for call in calls:
            _, stderr = call.communicate(timeout=300)
            self.assertEqual(call.returncode, 0, stderr)
        self.assertEqual([int(row["environment"]) for row in rows_of(self.read())], list(range(12)))

    def test_a_row_whose_weights_changed_is_computed_again(self):
        run_tool(ELEVEN, "0.5", "--environments", "0-1", "-o", self.output)
        text = self.read()
        row = rows_of(text)[1]
        with open(self.output, "w") as file:
            file.write(text.replace(row["weights_sha256"], "0" * 64))
        again = run_tool(ELEVEN, "0.5", "--environments", "0-1", "-o", self.output)
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertIn("environment 1: its weights changed", again.stderr)
        # The same rows again, but for the time the second one took.
        without_time = [{k: v for k, v in r.items() if k != "seconds"} for r in rows_of(text)]
        self.assertEqual([{k: v for k, v in r.items() if k != "seconds"} for r in rows_of(self.read())],
                         without_time)
        self.assertEqual(rows_of(self.read())[0], rows_of(text)[0])

    def test_a_file_of_another_degree_instance_or_environment_seed_is_refused_and_left_alone(self):
        run_tool(ELEVEN, "0.5", "--environments", "0", "-o", self.output)
        text = self.read()
        self.assertEqual({row["environment_seed"] for row in rows_of(text)}, {"1"})
        of_seed_2 = text.replace(",0.50,1,traffic,none,0,", ",0.50,2,traffic,none,0,")
        of_swaps = text.replace(",0.50,1,traffic,none,0,", ",0.50,1,swap,none,0,")
        for arguments, file_text, says in (
                ((ELEVEN, "0.25"), text, "change degree 0.50"),
                ((os.path.join(SOURCE, "data", "eil51.tsp"), "0.5"), text, "another instance"),
                ((ELEVEN, "0.5"), of_seed_2, "references of environment seed 2, but this call "
                                             "ran with environment seed 1"),
                ((ELEVEN, "0.5"), of_swaps, "references of --change=swap, but this call ran with "
                                            "--change=traffic")):
            with self.subTest(says):
                with open(self.output, "w") as file:
                    file.write(file_text)
                result = run_tool(*arguments, "--environments", "0", "-o", self.output)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                self.assertIn(says, result.stderr)
                self.assertEqual(self.read(), file_text)


class BadInput(unittest.TestCase):
    def test_refusals_are_one_line_and_status_2(self):
        cases = [
            ((ELEVEN, "0.255"), "would be logged as 0.26"),
            ((ELEVEN, "abc"), "decimal number"),
            ((ELEVEN, "1.5"), "at most 1"),
            (("/nonexistent.tsp", "0.5"), "cannot read the instance"),
            ((ELEVEN, "0.5", "--solver", "lkh:/nonexistent"), "not an executable file"),
            ((ELEVEN, "0.5", "--solver", "gurobi"), "give cbc, glpk"),
            ((ELEVEN, "0.5", "--environments", "5-101"), "sees environments 0-100"),
            ((ELEVEN, "0.5", "--periods", "10", "--environments", "11"), "sees environments 0-10"),
            ((ELEVEN, "0.5", "--periods", "0"), "--periods must be a whole number from 1"),
            ((ELEVEN, "0.5", "--environment-seed", "2147483648"),
             "--environment-seed must be a whole number from 1 to 2147483647"),
            ((ELEVEN, "0.5", "-j", "0"), "at least 1"),
            ((ELEVEN, "-0.5", "--change", "swap"), "with --change=swap the change degree"),
            ((ELEVEN, "0.5", "--optimum", "426"), "only with --change=swap"),
            ((ELEVEN, "0.5", "--cycle", "1"), "--cycle must be a whole number from 2"),
            ((ELEVEN, "0.5", "-o", "/nonexistent/references.csv"), "no folder /nonexistent"),
        ]
        for arguments, says in cases:
            with self.subTest(arguments):
                result = run_tool(*arguments)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(says, result.stderr)
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                self.assertEqual(result.stdout, "")

    def test_the_options_shape_the_environments_and_files_are_only_made(self):
        sys.path.insert(0, os.path.join(SOURCE, "tools"))
        from quorlan_tools.environment_files import read_environment
        eil51 = os.path.join(SOURCE, "data", "eil51.tsp")
        with tempfile.TemporaryDirectory() as tmp:
            def export(name, *options, degree="0.5", environments="0-3"):
                folder = os.path.join(tmp, name)
                os.mkdir(folder)
                return subprocess.run([PROGRAM, "export", *options, eil51, degree, environments, folder],
                                      capture_output=True, text=True, check=True).stdout.split()

            def checksums(*arguments, **named):
                return [read_environment(path).weights_sha256 for path in export(*arguments, **named)]
            design = checksums("design")
            self.assertEqual(checksums("more", "--periods=150", environments="0-150")[:4], design)
            self.assertNotEqual(checksums("seed", "--environment-seed=7")[1:], design[1:])
            # Another seed's environments are named and marked by it.
            seeded = export("seed7", "--environment-seed=7", environments="2")
            self.assertEqual([os.path.basename(p) for p in seeded], ["eil51_environment-seed_7_D_0.50_E_2.tsp"])
            self.assertEqual(read_environment(seeded[0]).provenance["environment_seed"], "7")
            self.assertEqual(checksums("seed1", "--environment-seed", "1", "--"), design)
            # A degree too small for a double is quorlan's setting 0.
            self.assertEqual([os.path.basename(p) for p in export("tiny", degree="1e-400", environments="0")],
                             ["eil51_D_0.00_E_0.tsp"])
            # An existing file is never written onto, and nothing is made.
            folder = os.path.join(tmp, "design")
            mine = os.path.join(folder, "eil51_D_0.50_E_1.tsp")
            os.remove(mine)
            with open(mine, "w") as file:
                file.write("mine\n")
            names = sorted(os.listdir(folder))
            result = subprocess.run([PROGRAM, "export", eil51, "0.5", "1-3", folder], capture_output=True,
                                    text=True)
            self.assertEqual(result.returncode, 2)
            self.assertEqual(result.stderr.splitlines(),
                             [f"quorlan_environments: {mine} exists: an export writes only files it makes"])
            with open(mine) as file:
                self.assertEqual(file.read(), "mine\n")
            self.assertEqual(sorted(os.listdir(folder)), names)

    def test_the_program_refuses_in_one_line(self):
        eil51 = os.path.join(SOURCE, "data", "eil51.tsp")
        folder = tempfile.mkdtemp()
        cases = [
            (["export", eil51, "0.5", "0-101", folder], "", "from 0 to 100"),
            (["export", "--change=swap", eil51, "-0.5", "0", folder], "", "with --change=swap the change degree"),
            (["export", "--cycle=1", eil51, "0.5", "0", folder], "", "--cycle must be a whole number from 2"),
            (["score", "--change=swaps", eil51, "0.5", "0"], "", "--change must be traffic or swap"),
            (["export", eil51, "0.5", "3-1", folder], "", "last first"),
            (["export", eil51, "0.5", "0", "/nonexistent"], "", "no folder /nonexistent"),
            (["export", eil51, "0.5", "0", folder, "--full"], "", "unknown option --full"),
            # quorlan's rules for the degree and its options
            (["export", eil51, " 0.5", "0", folder], "", "must be a decimal number"),
            (["export", eil51, "0.125", "0", folder], "", "give it with at most two decimals"),
            (["export", "--periods=20", eil51, "0.5", "0-21", folder], "", "from 0 to 20"),
            (["export", "--environment-seed=0", eil51, "0.5", "0", folder], "", "--environment-seed must be"),
            (["export", "--ants=25", eil51, "0.5", "0", folder], "",
             "the options are --periods, --environment-seed, --change and --cycle"),
            (["export", "--periods=3", "--periods=3", eil51, "0.5", "0", folder], "", "given twice"),
            (["score", "--periods=2", eil51, "0.5", "3"], "", "from 0 to 2"),
            (["export", "/nonexistent.tsp", "0.5", "0", folder], "", "cannot read the instance"),
            (["score", eil51, "0.5", "0"], "", "no tour on standard input"),
            (["score", eil51, "0.5", "0"], "1 2 3\n", "tour 1: a tour has 3 cities, not 51"),
            (["score", eil51, "0.5", "0"], " ".join(["1"] * 51) + "\n", "visits city 1 twice"),
        ]
        for arguments, tours, says in cases:
            with self.subTest(arguments[-1] + says):
                result = subprocess.run([PROGRAM, *arguments], input=tours, capture_output=True, text=True)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                self.assertIn(says, result.stderr)
                self.assertEqual(os.listdir(folder), [])
        os.rmdir(folder)


if __name__ == "__main__":
    PROGRAM, SOURCE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    TOOL = os.path.join(SOURCE, "tools", "reference_optima")
    missing = [name for name in ("cbc", "glpsol") if shutil.which(name) is None]
    if missing:
        message = f"{' and '.join(missing)} not found (tools/install_dependencies installs them)"
        if os.environ.get("CI"):
            sys.exit("FAIL: " + message)
        print("SKIP: " + message)
        sys.exit(77)
    unittest.main(argv=sys.argv[:1], verbosity=2)
