"""Stop signals: SIGTERM, SIGINT and SIGHUP stop a tool and what it started.

watch() makes the first of the three raise Stopped in the main thread,
once it has passed the stop on, as SIGTERM, to every child process the tool
started through start() or run() (quorlan, GNU parallel, a solver); later
signals are only noted. SIGTERM because it means "stop" to all of them
(SIGHUP tells GNU parallel only to start no new jobs). The command's entry
then gives each child its grace to end (quorlan ends within an iteration
and keeps its finished trials in its journal), kills what is left, and ends
with one line and status 4. Temporary files and folders are removed by the
blocks that made them, as Stopped passes through them.

A child is registered in the same step as it is started, so that none is
missed: a signal that comes while the main thread starts one is handled
once the child is registered; once stopping, no child is started.
"""

import contextlib
import signal
import subprocess
import threading
import time

NAMES = {signal.SIGTERM: "SIGTERM", signal.SIGINT: "SIGINT", signal.SIGHUP: "SIGHUP"}


class Stopped(BaseException):
    """The tool was asked to stop (a BaseException, as KeyboardInterrupt is,
    so that no handler of expected errors takes it for one)."""

    def __init__(self, signal_number):
        super().__init__(NAMES.get(signal_number, "a signal"))
        self.signal_number = signal_number
        self.name = NAMES.get(signal_number, "a signal")


# Reentrant: the handler runs in the main thread, which may hold it (forget).
_lock = threading.RLock()
_children = {}              # Popen -> seconds it may take to end once told
_received = None            # the first stop signal, once one came
_deferred = None            # one that came while the main thread held a step (held)
_holding = False


def watch():
    for number in NAMES:
        signal.signal(number, _handle)


def _handle(number, frame):
    global _deferred
    if _received is not None:
        return
    if _holding:
        _deferred = number
        return
    _stop(number)


def _stop(number):
    global _received
    _received = number
    with _lock:
        children = list(_children)
    for child in children:
        _signal(child, signal.SIGTERM)
    raise Stopped(number)


def _signal(child, number):
    try:
        child.send_signal(number)
    except OSError:
        pass


def stopping():
    return _received is not None


@contextlib.contextmanager
def held():
    """A step the main thread must not be stopped in the middle of (a child
    started and registered, a folder made and its name kept): a stop signal
    that comes inside is handled as the step ends. Elsewhere than in the
    main thread, where no signal is handled, it holds nothing."""
    global _holding
    main = threading.current_thread() is threading.main_thread()
    if main:
        _holding = True
    try:
        yield
    finally:
        if main:
            _holding = False
    if main and _deferred is not None and _received is None:
        _stop(_deferred)


def start(command, grace=10.0, **options):
    """subprocess.Popen(command, **options), registered as this tool's child;
    grace is how long it may take to end once told to stop."""
    with held():
        with _lock:
            if _received is not None:
                raise Stopped(_received)
            child = subprocess.Popen(command, **options)
            _children[child] = grace
    return child


def forget(child):
    with _lock:
        _children.pop(child, None)


def run(command, input=None, grace=10.0, timeout=None, **options):
    """subprocess.run for a registered child: its CompletedProcess (text
    output), or subprocess.TimeoutExpired after killing it."""
    options.setdefault("stdin", subprocess.PIPE if input is not None else subprocess.DEVNULL)
    child = start(command, grace, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                  text=True, **options)
    try:
        stdout, stderr = child.communicate(input, timeout=timeout)
    except subprocess.TimeoutExpired:
        child.kill()
        child.communicate()
        raise
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
        forget(child)
    return subprocess.CompletedProcess(command, child.returncode, stdout, stderr)


def wait(child):
    """child.wait(), then forget it. A stop that comes during the wait leaves
    the child registered, so that finish() gives it its grace to end."""
    status = child.wait()
    forget(child)
    return status


def finish():
    """After Stopped: waits for every child its grace, then kills the rest."""
    with _lock:
        children = dict(_children)
    started = time.monotonic()
    for child, grace in children.items():
        left = grace - (time.monotonic() - started)
        try:
            child.wait(timeout=max(left, 0.01))
        except subprocess.TimeoutExpired:
            child.kill()
            child.wait()
        forget(child)
