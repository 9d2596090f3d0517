"""Outputs written whole or not at all, and only onto the tool's own files.

A tool checks every output it will write before it does any work
(check_output), and refuses, with one line, a name that is a symbolic link,
a folder, a device, a FIFO or a socket, one of the tool's own inputs, a
file in a folder that does not exist or cannot be written, or an existing
file that the tool does not recognise as one it wrote (each tool says what
its files look like). Then write_whole writes the output under a temporary
name in the same folder, flushes it to the disk, checks the name again and
renames the file into place, so that the name holds the old file or the
whole new one, never a part; the temporary file is removed on every path,
a stop signal included.
"""

import contextlib
import fcntl
import os
import stat
import tempfile

from quorlan_tools.failures import Failed, Refused


class OutputRefused(Refused):
    """An output that will not be written."""


class OutputFailed(Failed):
    """An output that could not be written."""


def _same_file(info, other):
    return (info.st_dev, info.st_ino) == (other.st_dev, other.st_ino)


def _problem(path, inputs, is_own):
    """Why path may not be written, or None."""
    try:
        info = os.lstat(path)
    except FileNotFoundError:
        info = None
    except OSError as error:
        return f"cannot be checked: {error.strerror or error}"
    if info is not None:
        if stat.S_ISLNK(info.st_mode):
            return "a symbolic link; an output is never written through one (name the file itself)"
        if stat.S_ISDIR(info.st_mode):
            return "a folder, not a file"
        if not stat.S_ISREG(info.st_mode):
            return "not a regular file (a device, a FIFO or a socket)"
        for given in inputs:
            try:
                if _same_file(info, os.stat(given)):
                    return "one of the inputs; choose another name for the output"
            except OSError:
                continue
        if not is_own(path):
            return "exists and was not written by this tool; remove it or choose another name"
    folder = os.path.dirname(os.path.abspath(path))
    if not os.path.isdir(folder):
        return f"no folder {folder} to write it in"
    if not os.access(folder, os.W_OK | os.X_OK):
        return f"the folder {folder} cannot be written"
    return None


def check_output(path, inputs=(), is_own=lambda path: False):
    """Raises OutputRefused with one line when path may not be written:
    inputs are the paths the tool reads, is_own(path) says whether an
    existing regular file is one the tool wrote."""
    problem = _problem(path, inputs, is_own)
    if problem is not None:
        raise OutputRefused(f"{path}: not written: {problem}")


def starts_with(path, *beginnings):
    """Whether the file's first bytes are one of the beginnings (bytes)."""
    try:
        with open(path, "rb") as file:
            head = file.read(max(len(b) for b in beginnings))
    except OSError:
        return False
    return any(head.startswith(b) for b in beginnings)


def _umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


def write_whole(path, write, inputs=(), is_own=lambda path: False, binary=False):
    """Calls write(file) on a temporary file beside path, then renames it to
    path; path is checked again just before (check_output). Raises
    OutputFailed (or OutputRefused); the temporary file never outlives the
    call."""
    folder = os.path.dirname(os.path.abspath(path))
    try:
        descriptor, temporary = tempfile.mkstemp(prefix="." + os.path.basename(path) + ".",
                                                 suffix=".partial", dir=folder)
    except OSError as error:
        raise OutputFailed(f"{path}: cannot write: {error.strerror or error}") from None
    try:
        with os.fdopen(descriptor, "wb" if binary else "w") as file:
            write(file)
            file.flush()
            os.fsync(file.fileno())
        os.chmod(temporary, 0o666 & ~_umask())
        check_output(path, inputs, is_own)
        os.replace(temporary, path)
        temporary = None
        _sync_folder(folder)
    except OSError as error:
        raise OutputFailed(f"{path}: cannot write: {error.strerror or error}") from None
    finally:
        if temporary is not None:
            try:
                os.unlink(temporary)
            except OSError:
                pass


def write_text(path, text, inputs=(), is_own=lambda path: False):
    write_whole(path, lambda file: file.write(text), inputs, is_own)


def _sync_folder(folder):
    """The rename itself on the disk."""
    try:
        descriptor = os.open(folder, os.O_RDONLY)
    except OSError:
        return
    try:
        os.fsync(descriptor)
    except OSError:
        pass
    finally:
        os.close(descriptor)


@contextlib.contextmanager
def locked(path):
    """Holds an exclusive lock on the file at path (made empty if missing,
    never written) for the duration: calls of one tool on one output take
    turns at reading and rewriting it. Raises OutputRefused."""
    try:
        descriptor = os.open(path, os.O_RDWR | os.O_CREAT | os.O_NOFOLLOW | os.O_CLOEXEC, 0o666)
    except OSError as error:
        raise OutputRefused(f"{path}: cannot be used as a lock: {error.strerror or error}") from None
    try:
        if not stat.S_ISREG(os.fstat(descriptor).st_mode):
            raise OutputRefused(f"{path}: cannot be used as a lock: not a regular file")
        fcntl.flock(descriptor, fcntl.LOCK_EX)
        yield
    finally:
        os.close(descriptor)
