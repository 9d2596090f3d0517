"""One experiment of an irace session: one trial of quorlan on one instance
line, and the cost irace minimises (irace calls tuning/target-runner).

An instance line is four words: an instance file, a change degree, a
change period and an environment seed. A configuration is words --name=value:
quorlan's options as quorlan takes them, and --rate=X, the evaporation
rate, which quorlan takes as its fourth argument. The runner sets
--trials=1, --seed and --environment-seed itself, so a configuration may not.

irace's seeds run from 1 to 2^31 - 1; quorlan's colony stream, a Park-Miller
generator, has the 2^31 - 2 states 1 to 2^31 - 2, and a seed block of one
trial starts its stream from the block's number. irace's seed S is given as
--seed=1 + (S - 1) mod (2^31 - 2): S itself, but for 2^31 - 1, which (being
the generator's modulus, no state of it) is given as 1.

The cost, at full precision from the trial's trace (not the summary's six
digits or the logs' two decimals), in %: the offline error against each
environment's optimum where references are given (QUORLAN_REFERENCES,
files or folders of reference_optima's references, separated by ":"; every
reference proven optimal), else the offline performance over the static
instance's optimum, minus 1 (static_optima: an upper bound of the offline
error, comparable across instances), else the offline performance itself.
"""

import os

from quorlan_tools import options, settings, static_optima, traces
from quorlan_tools.error_measures import trace_errors
from quorlan_tools.failures import Refused
from quorlan_tools.reference_set import ReferenceSet

STREAM_STATES = 2147483646          # 2^31 - 2
IRACE_SEEDS = 2147483647            # irace's seeds: 1 to 2^31 - 1
SET_BY_THE_RUNNER = ("trials", "seed", "environment-seed")


def colony_seed(irace_seed):
    """quorlan's --seed for irace's seed (see above)."""
    return 1 + (irace_seed - 1) % STREAM_STATES


class Experiment:
    """One call of the runner, checked by quorlan's rules before it runs."""

    def __init__(self, seed, instance_words, configuration):
        if len(instance_words) != 4:
            raise Refused(f"an instance line has four words (instance file, change degree, "
                          f"change period, environment seed); got {' '.join(instance_words)}")
        if not seed.isdigit() or not 1 <= int(seed) <= IRACE_SEEDS:
            raise Refused(f"irace's seed must be a whole number from 1 to {IRACE_SEEDS} "
                          f"(got \"{seed}\")")
        self.seed = colony_seed(int(seed))
        self.instance, self.degree, self.period, environment_seed = instance_words
        settings.change_degree(self.degree)
        settings.change_period(self.period)
        self.environment_seed = options.BY_NAME["environment-seed"].read(environment_seed)
        self.rate = None
        self.options = []           # quorlan's, as --name=value
        values = options.design_values()
        given = set()
        for word in configuration:
            name, equals, text = word.removeprefix("--").partition("=")
            if not word.startswith("--") or not equals:
                raise Refused(f"a configuration is words --name=value (got \"{word}\")")
            if name in given:
                raise Refused(f"--{name} is given twice in the configuration")
            given.add(name)
            if name == "rate":
                settings.evaporation_rate(text)
                self.rate = text
                continue
            if name in SET_BY_THE_RUNNER:
                raise Refused(f"--{name} is set by the runner (one trial, irace's seed, the "
                              f"instance line's environment seed); leave it out of the "
                              f"parameters")
            option = options.option(name)
            values[option.name] = option.read(text)
            self.options.append(word)
        if self.rate is None:
            raise Refused("no --rate=X: the configuration must give the evaporation rate "
                          "(a parameter labelled \"--rate=\")")
        values.update({"trials": 1, "seed": self.seed,
                       "environment-seed": self.environment_seed})
        options.check_together(values, settings.change_period(self.period), self.degree)

    def command(self, program, instance_base):
        return [program, "--trials=1", f"--seed={self.seed}",
                f"--environment-seed={self.environment_seed}", *self.options, instance_base,
                self.degree, self.period, self.rate]


def references_given():
    """The references of QUORLAN_REFERENCES, or None where it is unset or empty."""
    given = [path for path in os.environ.get("QUORLAN_REFERENCES", "").split(":") if path]
    return ReferenceSet(given) if given else None


def cost(trace_path, reference_set):
    """The trial's cost (see above), from its trace."""
    trace = traces.read_trace(trace_path)
    [performance] = trace.trial_averages()
    sha256 = trace.provenance["instance_sha256"]
    if reference_set is not None:
        references = reference_set.for_run(sha256, trace.settings(), "the trial")
        errors = trace_errors(trace.best_since_change, trace.period, references, "the trial")
        if not errors.proven:
            raise Refused(f"{references.path}: a reference the trial used is not proven "
                          f"optimal, so its offline error is an interval; make the references "
                          f"without --time-limit, or leave QUORLAN_REFERENCES unset to tune on "
                          f"the static optimum")
        return errors.offline_error.low
    optimum = static_optima.optimum(sha256)
    if optimum is not None:
        return (performance / optimum - 1.0) * 100.0
    return performance
