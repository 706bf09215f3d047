"""Sweeps into one folder take turns: a write lock on a file there that only those who may write
the folder may open, so that one who may only read it can hold nothing that stops a sweep.

The lock is the kernel's (an open file description's fcntl lock): it goes with the sweep however
the sweep ends, also while something it started lives on, since the file is never inherited. Its
holder writes who it is into the file, for the sweep that waits.
"""

import datetime
import errno
import fcntl
import os
import pwd
import stat
import struct
from typing import Callable

NAME = ".colony-sweep.lock"
_held = []  # (folder, file) of each lock this process holds, open until it ends


def _flock(kind: int) -> bytes:
    # struct flock: type, whence, start, length 0 (the whole file), pid 0 (as an OFD lock wants)
    return struct.pack("hhqqi4x", kind, os.SEEK_SET, 0, 0, 0)


def _mode_for(folder: os.stat_result) -> int:
    """Read and write for each class of user that may write the folder, and only for them."""
    mode = 0o600
    if folder.st_mode & stat.S_IWGRP:
        mode |= 0o060
    if folder.st_mode & stat.S_IWOTH:
        mode |= 0o006
    return mode


def _open(folder_fd: int) -> int:
    flags = os.O_RDWR | os.O_NOFOLLOW | os.O_CLOEXEC | os.O_NONBLOCK
    while True:
        try:
            fd = os.open(NAME, flags, dir_fd=folder_fd)
        except FileNotFoundError:
            try:
                fd = os.open(NAME, flags | os.O_CREAT | os.O_EXCL, 0o600, dir_fd=folder_fd)
            except FileExistsError:
                continue
            folder = os.fstat(folder_fd)
            mode = _mode_for(folder)
            try:
                # Made by root for its owner: the folder's owner and group may then take it too.
                owner = folder.st_uid if os.geteuid() == 0 else -1
                if (owner, folder.st_gid) != (os.geteuid(), os.getegid()):
                    os.fchown(fd, owner, folder.st_gid)
            except OSError:
                mode &= ~0o060
            os.fchmod(fd, mode)
        if not stat.S_ISREG(os.fstat(fd).st_mode):
            os.close(fd)
            raise OSError(errno.EINVAL, "not a regular file")
        return fd


def whose(fd: int) -> str:
    """Who holds the lock of the file fd, as its holder wrote it ('' when not written yet)."""
    try:
        said = os.pread(fd, 200, 0).decode("utf-8", "replace")
    except OSError:
        return ""
    return said.splitlines()[0] if said.strip() else ""


def me() -> str:
    try:
        user = pwd.getpwuid(os.geteuid()).pw_name
    except KeyError:
        user = f"user {os.geteuid()}"
    since = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M:%S UTC")
    return f"{user}'s, pid {os.getpid()} on {os.uname().nodename}, since {since}"


def hold(folder_fd: int, path: str, waiting: Callable[[str], None]) -> None:
    """Holds the lock of the folder folder_fd until this process ends, first waiting for the sweep
    that holds it, when one does (waiting(whose) is told of it). OSError (naming the lock's file)
    when it cannot be opened."""
    lock_path = os.path.join(path, NAME)
    told = False
    while True:
        try:
            fd = _open(folder_fd)
            try:
                fcntl.fcntl(fd, fcntl.F_OFD_SETLK, _flock(fcntl.F_WRLCK))
            except OSError as error:
                if error.errno not in (errno.EAGAIN, errno.EACCES):
                    raise
                if not told:
                    waiting(whose(fd))
                    told = True
                fcntl.fcntl(fd, fcntl.F_OFD_SETLKW, _flock(fcntl.F_WRLCK))
        except OSError as error:
            raise OSError(error.errno, error.strerror, lock_path) from None
        if _still_named(folder_fd, fd):
            break
        os.close(fd)  # the sweep before removed it as it ended: the next one is made anew
    said = (me() + "\n").encode()
    try:
        os.ftruncate(fd, 0)
        os.pwrite(fd, said, 0)
    except OSError:
        pass  # who holds it is only told
    _held.append((folder_fd, fd))


def _still_named(folder_fd: int, fd: int) -> bool:
    try:
        named = os.stat(NAME, dir_fd=folder_fd, follow_symlinks=False)
    except FileNotFoundError:
        return False
    mine = os.fstat(fd)
    return (named.st_dev, named.st_ino) == (mine.st_dev, mine.st_ino)


def release() -> None:
    """Removes the files of the locks held (while they are held, so that a sweep waiting on one
    sees it gone and makes the next), then lets the locks go."""
    while _held:
        folder_fd, fd = _held.pop()
        if _still_named(folder_fd, fd):
            try:
                os.unlink(NAME, dir_fd=folder_fd)
            except OSError:
                pass  # another user's, in a sticky folder: left for the next
        os.close(fd)
