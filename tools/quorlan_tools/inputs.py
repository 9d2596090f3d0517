"""Reading an input file whole, the one way every tool reads its inputs:
a log, a trace and its companion, a references file, a grid file, an
instance. Only a regular file is read: a FIFO, a device or a socket would
block the tool or feed it without end, and is refused with one line, as a
folder is (InputRefused, status 2)."""

import errno
import os
import stat

from quorlan_tools.failures import Refused


class InputRefused(Refused):
    """An input that cannot be read: "PATH: cannot read: REASON"."""

    def __init__(self, path, reason):
        super().__init__(f"{path}: cannot read: {reason}")
        self.path = path
        self.reason = reason


def read_whole(path):
    """Every byte of the regular file at path; InputRefused otherwise."""
    try:
        descriptor = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC | os.O_NOCTTY)
    except OSError as error:
        raise InputRefused(path, error.strerror or error) from None
    try:
        mode = os.fstat(descriptor).st_mode
        if stat.S_ISDIR(mode):
            raise InputRefused(path, os.strerror(errno.EISDIR))
        if not stat.S_ISREG(mode):
            raise InputRefused(path, "not a regular file (a device, a FIFO or a socket)")
        chunks = []
        while True:
            chunk = os.read(descriptor, 1 << 20)
            if not chunk:
                return b"".join(chunks)
            chunks.append(chunk)
    except OSError as error:
        raise InputRefused(path, error.strerror or error) from None
    finally:
        os.close(descriptor)


def read_program_text(path, encoding, what):
    """A file the program wrote, as text: refused (one line) where it is not
    text in that encoding or has CRLF line ends, which quorlan never writes
    (the file has been through another program). what names the file: "log"."""
    data = read_whole(path)
    try:
        text = data.decode(encoding)
    except UnicodeDecodeError as error:
        raise Refused(f"{path}: not a text {what} (byte {error.start} is not "
                      f"{'ASCII' if encoding == 'ascii' else 'UTF-8'})") from None
    if "\r" in text:
        line = text[:text.index("\r")].count("\n") + 1
        raise Refused(f"{path}:{line}: CRLF line ends (quorlan writes line feeds alone; the "
                      f"{what} has been through another program)")
    return text


def head(path, size):
    """The first bytes of the regular file at path (fewer if it is shorter),
    or b"" for anything else: for telling what a file is without blocking."""
    try:
        descriptor = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC | os.O_NOCTTY)
    except OSError:
        return b""
    try:
        if not stat.S_ISREG(os.fstat(descriptor).st_mode):
            return b""
        return os.read(descriptor, size)
    except OSError:
        return b""
    finally:
        os.close(descriptor)
