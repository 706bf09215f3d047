"""A folder held open, so that no link someone else placed is followed and no name is looked up
twice; the files written there go through outputs.py."""

import errno
import os
import secrets
import shutil
import stat
from typing import List, Optional, Tuple

from . import outputs


class Folder:
    """A folder held open; names are taken relative to it."""

    def __init__(self, fd: int, path: str) -> None:
        self.fd = fd
        self.path = path  # as the user gave it, for messages

    @classmethod
    def make(cls, path: str) -> "Folder":
        """The folder path (made, with its parents, when missing): the user's own name, so a link
        there is the user's."""
        os.makedirs(path, exist_ok=True)
        return cls(os.open(path, os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC), path)

    def sub(self, name: str, mode: int = 0o777) -> "Folder":
        """The folder name inside this one, made when missing. A link there is followed only when it
        is this user's own (two RESULTS may share one runs/ that way)."""
        path = os.path.join(self.path, name)
        try:
            try:
                os.mkdir(name, mode, dir_fd=self.fd)
            except FileExistsError:
                pass
            flags = os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC
            info = os.lstat(name, dir_fd=self.fd)
            if stat.S_ISLNK(info.st_mode):
                if info.st_uid != os.geteuid():
                    raise OSError(errno.ELOOP, "a link of another user's, not followed")
            else:
                flags |= os.O_NOFOLLOW
            fd = os.open(name, flags, dir_fd=self.fd)
        except OSError as error:
            raise OSError(error.errno, error.strerror, path) from None
        return Folder(fd, path)

    def names(self) -> List[str]:
        try:
            return os.listdir(self.fd)
        except OSError as error:
            raise OSError(error.errno, error.strerror, self.path) from None

    def exists(self, name: str) -> bool:
        try:
            os.lstat(name, dir_fd=self.fd)
            return True
        except FileNotFoundError:
            return False

    def read(self, name: str, owner: Optional[int] = None) -> Optional[bytes]:
        """The bytes of the regular file name (not through a link), or None; with owner, only
        when it is that user's."""
        try:
            fd = os.open(name, os.O_RDONLY | os.O_NOFOLLOW | os.O_CLOEXEC | os.O_NONBLOCK, dir_fd=self.fd)
        except OSError:
            return None
        try:
            info = os.fstat(fd)
            if not stat.S_ISREG(info.st_mode) or owner is not None and info.st_uid != owner:
                return None
            with os.fdopen(fd, "rb", closefd=False) as file:
                return file.read()
        finally:
            os.close(fd)

    def remove(self, name: str) -> None:
        """Removes name, a folder with all it holds; a link itself, never what it names."""
        try:
            if stat.S_ISDIR(os.lstat(name, dir_fd=self.fd).st_mode):
                shutil.rmtree(name, dir_fd=self.fd)
            else:
                os.unlink(name, dir_fd=self.fd)
        except FileNotFoundError:
            pass
        except OSError as error:
            raise OSError(error.errno, error.strerror, os.path.join(self.path, name)) from None

    def tidy(self, names: List[str]) -> List[str]:
        """Removes those of names that are this user's (folders with all they hold, links never
        followed); the names of another user's, passed over."""
        others = []
        for name in names:
            try:
                owner = os.lstat(name, dir_fd=self.fd).st_uid
            except FileNotFoundError:
                continue
            if owner == os.geteuid():
                self.remove(name)
            else:
                others.append(name)
        return others

    def output(self, name: str, mode: Optional[int] = None) -> outputs.Output:
        """The file name in this folder being written, whole or not at all; a link there is replaced,
        never followed. mode: a new file's, instead of the umask's."""
        return outputs.in_folder(self.fd, name, os.path.join(self.path, name), mode)

    def write(self, name: str, data: bytes, mode: Optional[int] = None) -> None:
        with self.output(name, mode) as out:
            out.write(data)

    def move(self, name: str, into: "Folder", into_name: Optional[str] = None) -> None:
        try:
            os.rename(name, into_name or name, src_dir_fd=self.fd, dst_dir_fd=into.fd)
        except OSError as error:
            raise OSError(error.errno, error.strerror, os.path.join(into.path, into_name or name)) from None

    def scratch(self, prefix: str) -> Tuple[str, "Folder"]:
        """A new private folder prefix.XXXXXX inside this one."""
        while True:
            name = prefix + secrets.token_hex(3)
            try:
                os.mkdir(name, 0o700, dir_fd=self.fd)
                return name, self.sub(name)
            except FileExistsError:
                continue
            except OSError as error:
                raise OSError(error.errno, error.strerror, os.path.join(self.path, name)) from None

    def close(self) -> None:
        os.close(self.fd)
