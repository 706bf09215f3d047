"""Every file the tools write, written as colony writes its own: it appears under its name only when
written whole (a temporary beside it, renamed over it), keeping a replaced file's mode, owner and
group; a name that is no regular file (a pipe, a terminal, a device) or one of the tool's own
output streams (/dev/stdout) is written in place, and so is a file that may be written but not
replaced with its owner and group kept, or that has other names. A name the user gave is followed
through its links, except where the kernel's protection of sticky folders would refuse it; a name
of the tool's own in a folder it holds open is not (a link there is replaced). Never a file the
same command reads.

A failure is an OSError whose filename is the name as the user knows it; the temporary is gone.
"""

import errno
import os
import secrets
import stat
import sys
from types import TracebackType
from typing import Iterable, Optional, Type

from .cli import Refusal, shown

_MOST_LINKS = 40  # as the kernel's own limit
_STICKY_SHARED = stat.S_ISVTX | stat.S_IWOTH


class Output:
    """A file being written; commit() puts it in place, abandon() leaves the old one as it was.
    As a context manager it commits when the block ends well and abandons when it raises."""

    def __init__(self, directory: int, name: str, path: str) -> None:
        self._directory = directory  # held open for this file alone
        self._name = name
        self.path = path  # as the user knows it, for messages
        self._temporary: Optional[str] = None
        self._fd = -1
        self._empty_first = False  # written in place: emptied when the first bytes come

    def _failed(self, error: OSError):
        self.abandon()
        raise OSError(error.errno, error.strerror, self.path) from None

    # --- where the bytes go ---

    def _open_existing(self, existing: os.stat_result):
        """Over a regular file there: refused as a plain open would refuse it, else replaced with its
        mode, owner and group, else written in place."""
        folder = os.fstat(self._directory)
        if (folder.st_mode & _STICKY_SHARED) == _STICKY_SHARED and existing.st_uid not in (
                os.geteuid(), folder.st_uid):
            raise OSError(errno.EACCES, os.strerror(errno.EACCES))
        if not os.access(self._name, os.W_OK, dir_fd=self._directory, effective_ids=True):
            raise OSError(errno.EACCES, os.strerror(errno.EACCES))
        if existing.st_nlink == 1 and self._open_replacement(existing):
            return
        self._fd = os.open(self._name, os.O_WRONLY | os.O_NOFOLLOW | os.O_CLOEXEC, dir_fd=self._directory)
        self._empty_first = True

    def _open_replacement(self, existing: os.stat_result) -> bool:
        try:
            self._open_temporary()
        except OSError:
            return False
        try:
            # The owner first, where it may be given: a change of owner clears the set-id bits.
            if (existing.st_uid, existing.st_gid) != (os.geteuid(), os.getegid()):
                os.fchown(self._fd, existing.st_uid, existing.st_gid)
            made = os.fstat(self._fd)
            if (made.st_uid, made.st_gid) == (existing.st_uid, existing.st_gid):
                os.fchmod(self._fd, stat.S_IMODE(existing.st_mode))
                return True
        except OSError:
            pass
        self.abandon()
        return False

    def _open_temporary(self):
        room = max(8, os.fpathconf(self._directory, "PC_NAME_MAX") - 8)
        while True:
            name = f".{self._name[:room]}.{secrets.token_hex(3)}"
            try:
                self._fd = os.open(name, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW | os.O_CLOEXEC,
                                   0o666, dir_fd=self._directory)
            except FileExistsError:
                continue
            self._temporary = name
            return

    # --- the bytes ---

    def write(self, data: bytes) -> None:
        try:
            if self._empty_first:
                self._empty_first = False
                os.ftruncate(self._fd, 0)
            view = memoryview(data)
            while view:
                view = view[os.write(self._fd, view):]
        except OSError as error:
            self._failed(error)

    def copy(self, source: int, offset: int) -> None:
        """The bytes of the open file source from offset to its end, copied in the kernel where
        it can (no pass over them here)."""
        try:
            if self._empty_first:
                self.write(b"")
            size = os.fstat(source).st_size
            while offset < size:
                try:
                    copied = os.copy_file_range(source, self._fd, size - offset, offset)
                except OSError as error:
                    if error.errno not in (errno.EXDEV, errno.EINVAL, errno.ENOSYS, errno.EOPNOTSUPP):
                        raise
                    copied = os.write(self._fd, os.pread(source, min(size - offset, 1 << 20), offset))
                if copied == 0:
                    break
                offset += copied
        except OSError as error:
            self._failed(error)

    def sync(self) -> None:
        """What is written so far, to the disk now, so that the commit has only the rest to wait for."""
        try:
            if self._temporary:
                os.fdatasync(self._fd)
        except OSError as error:
            self._failed(error)

    def commit(self) -> None:
        try:
            if self._temporary:
                os.fsync(self._fd)
            fd, self._fd = self._fd, -1
            os.close(fd)
            if self._temporary:
                os.rename(self._temporary, self._name, src_dir_fd=self._directory, dst_dir_fd=self._directory)
                self._temporary = None
        except OSError as error:
            self._failed(error)
        self._close_directory()

    def abandon(self) -> None:
        if self._fd >= 0:
            os.close(self._fd)
            self._fd = -1
        if self._temporary:
            try:
                os.unlink(self._temporary, dir_fd=self._directory)
            except OSError:
                pass
            self._temporary = None
        self._close_directory()

    def _close_directory(self):
        if self._directory >= 0:
            os.close(self._directory)
            self._directory = -1

    def __enter__(self) -> "Output":
        return self

    def __exit__(self, kind: Optional[Type[BaseException]], value: Optional[BaseException],
                 trace: Optional[TracebackType]) -> None:
        if kind is None:
            self.commit()
        else:
            self.abandon()


def _opened(directory: int, name: str, path: str, existing: Optional[os.stat_result]) -> Output:
    out = Output(directory, name, path)
    try:
        if existing is not None and stat.S_ISREG(existing.st_mode):
            out._open_existing(existing)
        else:
            out._open_temporary()
    except OSError as error:
        out._failed(error)
    return out


def _existing(directory: int, name: str, path: str, follow_symlinks: bool) -> Optional[os.stat_result]:
    """What name is in the folder held open as directory, None for nothing; on any other error
    the folder is closed and the error names path."""
    try:
        return os.stat(name, dir_fd=directory, follow_symlinks=follow_symlinks)
    except FileNotFoundError:
        return None
    except OSError as error:
        os.close(directory)
        raise OSError(error.errno, error.strerror, path) from None


def in_folder(folder_fd: int, name: str, path: str, new_mode: Optional[int] = None) -> Output:
    """name in the folder held open as folder_fd, a name of the tool's own: a link or anything else
    that is no regular file there is replaced, never followed. new_mode: a new file's, not the
    umask's."""
    directory = os.dup(folder_fd)
    existing = _existing(directory, name, path, follow_symlinks=False)
    out = _opened(directory, name, path, existing)
    if new_mode is not None and out._temporary and existing is None:
        os.fchmod(out._fd, new_mode)
    return out


def _stream(named: os.stat_result) -> Optional[int]:
    """A new descriptor of the tool's own standard output or error when named is one of them."""
    for stream in (sys.stdout, sys.stderr):
        try:
            number = stream.fileno()
            mine = os.fstat(number)
        except (OSError, ValueError, AttributeError):
            continue
        if (mine.st_dev, mine.st_ino) == (named.st_dev, named.st_ino):
            stream.flush()  # what it holds goes first, in order
            return os.dup(number)
    return None


def _may_follow(directory: int, name: str) -> bool:
    """Whether the kernel's protected_symlinks lets the link name be followed: not a third user's
    link in a sticky folder anyone may write to."""
    folder = os.fstat(directory)
    if (folder.st_mode & _STICKY_SHARED) != _STICKY_SHARED:
        return True
    return os.lstat(name, dir_fd=directory).st_uid in (os.geteuid(), folder.st_uid)


def _target(path: str):
    """The folder (held open) and name that a plain write of path would write, each link followed
    whether or not what it names exists."""
    folder, name = os.path.split(path)
    directory = os.open(folder or ".", os.O_PATH | os.O_DIRECTORY | os.O_CLOEXEC)
    try:
        for _ in range(_MOST_LINKS + 1):
            if not name:
                raise OSError(errno.EISDIR, os.strerror(errno.EISDIR))
            try:
                target = os.readlink(name, dir_fd=directory)
            except OSError as error:
                if error.errno in (errno.ENOENT, errno.EINVAL):  # no link
                    return directory, name
                raise
            if not _may_follow(directory, name):
                raise OSError(errno.EACCES, os.strerror(errno.EACCES))
            folder, name = os.path.split(target)
            if folder:
                following = os.open(folder, os.O_PATH | os.O_DIRECTORY | os.O_CLOEXEC, dir_fd=directory)
                os.close(directory)
                directory = following
        raise OSError(errno.ELOOP, os.strerror(errno.ELOOP))
    except BaseException:
        os.close(directory)
        raise


def same_file(first: str, second: str) -> bool:
    """Whether a write of first would write the file second names (both followed through links)."""
    try:
        one, other = os.stat(first), os.stat(second)
    except OSError:
        return False
    return (one.st_dev, one.st_ino) == (other.st_dev, other.st_ino)


def at_path(path: str, reading: Iterable[str] = ()) -> Output:
    """The file path, a name the user gave. Refusal (status 2) when it names a file this command
    reads (reading)."""
    for source in reading:
        if same_file(path, source):
            raise Refusal(f"'{shown(path)}' is also the file read; give the output another name", 2)
    try:
        named = os.stat(path)
    except FileNotFoundError:
        named = None
    except OSError as error:
        raise OSError(error.errno, error.strerror, path) from None
    fd = _stream(named) if named is not None else None
    if fd is None and named is not None and not stat.S_ISREG(named.st_mode):
        try:
            fd = os.open(path, os.O_WRONLY | os.O_CLOEXEC)
        except OSError as error:
            raise OSError(error.errno, error.strerror, path) from None
    if fd is not None:  # in place, in order with what else goes there
        out = Output(-1, os.path.basename(path), path)
        out._fd = fd
        return out
    try:
        directory, name = _target(path)
    except OSError as error:
        raise OSError(error.errno, error.strerror, path) from None
    return _opened(directory, name, path, _existing(directory, name, path, follow_symlinks=True))


def write_path(path: str, data: bytes, reading: Iterable[str] = ()) -> None:
    """data as the file path (at_path's rules), whole or not at all."""
    with at_path(path, reading) as out:
        out.write(data)
