"""Running the tool under a Python that has the modules it needs.

plot_logs needs matplotlib, compare_runs scipy and numpy; the first
python3 on PATH (a virtual environment, pyenv, conda) may not have them
where Debian's does. ensure() imports them, or runs the same command again,
once, under the first other interpreter that has them: QUORLAN_PYTHON when
it is set (and no other), else /usr/bin/python3, else each python3 on PATH.
"""

import os
import shutil
import subprocess
import sys

from quorlan_tools.failures import NoPython

AGAIN = "QUORLAN_TOOLS_RERUN"   # set in the environment of the run again


def has_modules(python, modules):
    """Whether that interpreter imports every module."""
    try:
        return subprocess.run([python, "-c", "import " + ", ".join(modules)],
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=60).returncode == 0
    except (OSError, subprocess.SubprocessError):
        return False


def other_pythons():
    """Interpreters to try, in order, other than this one."""
    chosen = os.environ.get("QUORLAN_PYTHON")
    if chosen:
        return [chosen]
    candidates = ["/usr/bin/python3"]
    for folder in os.environ.get("PATH", "").split(os.pathsep):
        found = shutil.which("python3", path=folder) if folder else None
        if found:
            candidates.append(found)
    here = os.path.realpath(sys.executable)
    seen, result = set(), []
    for candidate in candidates:
        real = os.path.realpath(candidate)
        if real != here and real not in seen and os.access(candidate, os.X_OK):
            seen.add(real)
            result.append(candidate)
    return result


def ensure(modules, install):
    """Imports the modules here, or runs this command again under an
    interpreter that has them; raises NoPython (status 3) where none has.
    install says how to get them (a package name, a command)."""
    try:
        for module in modules:
            __import__(module)
        return
    except ImportError:
        pass
    if not os.environ.get(AGAIN):
        for python in other_pythons():
            if has_modules(python, modules):
                os.environ[AGAIN] = "1"
                os.execv(python, [python, os.path.abspath(sys.argv[0])] + sys.argv[1:])
    chosen = os.environ.get("QUORLAN_PYTHON")
    where = (f"QUORLAN_PYTHON={chosen}" if chosen else
             f"{sys.executable} nor to any other python3 found")
    raise NoPython(f"{' and '.join(modules)} not available to {where}; install {install}, "
                   f"or set QUORLAN_PYTHON to a python3 that has them")
