"""The tools take a change degree, change period and evaporation rate as
quorlan does: for every case of data/setting_cases.tsv, the built quorlan's
verdict (its refusal's words, or a run that goes on to read the instance)
is settings.py's.

    python3 test_settings.py QUORLAN SOURCE-DIR
"""

import os
import subprocess
import sys
import tempfile
import unittest

QUORLAN = SOURCE = None
settings = None
VALID = {"degree": "0.5", "period": "1", "rate": "0.02"}
CASES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "setting_cases.tsv")


def cases():
    with open(CASES, encoding="utf-8") as file:
        for line in file:
            if not line.startswith("#"):
                setting, value, what = line.rstrip("\n").split("\t")
                yield setting, value, what


def quorlan_verdict(setting, value, folder):
    """None where quorlan takes the value (it goes on to the instance, which
    is missing), else its refusal without "quorlan: "."""
    arguments = dict(VALID, **{setting: value})
    result = subprocess.run([QUORLAN, "no_such_instance.tsp", arguments["degree"],
                             arguments["period"], arguments["rate"]], cwd=folder,
                            capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=60)
    if "wrong problem instance file" in result.stdout:
        return None
    assert result.returncode == 2 and result.stderr.count("\n") == 1, result
    return result.stderr.strip().removeprefix("quorlan: ")


def tools_verdict(setting, value):
    read = {"degree": settings.change_degree, "period": settings.change_period,
            "rate": settings.evaporation_rate}[setting]
    try:
        read(value)
    except settings.SettingError as error:
        return str(error)
    return None


class QuorlansVerdicts(unittest.TestCase):
    def test_every_case(self):
        verdicts = set()
        with tempfile.TemporaryDirectory() as folder:
            for setting, value, what in cases():
                with self.subTest(setting=setting, value=value, what=what):
                    expected = quorlan_verdict(setting, value, folder)
                    self.assertEqual(tools_verdict(setting, value), expected)
                    verdicts.add((setting, expected is None))
            self.assertEqual(os.listdir(folder), [])
        # Each setting has cases taken and cases refused.
        self.assertEqual(len(verdicts), 6)

    def test_the_values_read_are_quorlans(self):
        # What quorlan logs of them: the folder names run_grid gives (%.2f, %d).
        self.assertEqual([settings.logged(settings.change_degree(text))
                          for text in ("1e-400", "-0", "5e-1", "0.3")],
                         ["0.00", "-0.00", "0.50", "0.30"])
        self.assertEqual([settings.change_period(text) for text in ("010", "+10")], [10, 10])


if __name__ == "__main__":
    QUORLAN = os.path.abspath(sys.argv.pop(1))
    SOURCE = os.path.abspath(sys.argv.pop(1))
    sys.path.insert(0, os.path.join(SOURCE, "tools"))
    from quorlan_tools import settings  # noqa: E402,F811
    unittest.main(verbosity=2)
