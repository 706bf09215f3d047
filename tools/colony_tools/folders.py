"""Files the tools write, each created new in a folder held open, so that no link someone else
placed is followed and no name is looked up twice."""

import errno
import os
import secrets
import shutil
import stat


class Folder:
    """A folder held open; names are taken relative to it."""

    def __init__(self, fd, path):
        self.fd = fd
        self.path = path  # as the user gave it, for messages

    @classmethod
    def make(cls, path):
        """The folder path (made, with its parents, when missing): the user's own name, so a link
        there is the user's."""
        os.makedirs(path, exist_ok=True)
        return cls(os.open(path, os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC), path)

    def sub(self, name, mode=0o777):
        """The folder name inside this one, made when missing. A link there is followed only when it
        is this user's own (two RESULTS may share one runs/ that way)."""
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
        return Folder(fd, os.path.join(self.path, name))

    def names(self):
        return os.listdir(self.fd)

    def exists(self, name):
        try:
            os.lstat(name, dir_fd=self.fd)
            return True
        except FileNotFoundError:
            return False

    def read(self, name):
        """The bytes of the regular file name (not through a link), or None."""
        try:
            fd = os.open(name, os.O_RDONLY | os.O_NOFOLLOW | os.O_CLOEXEC | os.O_NONBLOCK, dir_fd=self.fd)
        except OSError:
            return None
        try:
            if not stat.S_ISREG(os.fstat(fd).st_mode):
                return None
            with os.fdopen(fd, "rb", closefd=False) as file:
                return file.read()
        finally:
            os.close(fd)

    def remove(self, name):
        """Removes name, a folder with all it holds; a link itself, never what it names."""
        try:
            if stat.S_ISDIR(os.lstat(name, dir_fd=self.fd).st_mode):
                shutil.rmtree(name, dir_fd=self.fd)
            else:
                os.unlink(name, dir_fd=self.fd)
        except FileNotFoundError:
            pass

    def create(self, name, mode=0o666):
        """A new file name open for writing: whatever had that name is removed first, and the file is
        made with O_EXCL, so it is never an older file nor a link's target."""
        self.remove(name)
        fd = os.open(name, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW | os.O_CLOEXEC, mode, dir_fd=self.fd)
        return os.fdopen(fd, "wb")

    def write(self, name, data, mode=0o666):
        with self.create(name, mode) as file:
            file.write(data)

    def put(self, name, data, into=None, into_name=None):
        """Writes data as a hidden part beside name, then renames it to name in this folder (or to
        into_name in folder into), so that a reader finds the whole file or the one before."""
        part = f".{name}.part"
        self.write(part, data)
        target = into or self
        os.rename(part, into_name or name, src_dir_fd=self.fd, dst_dir_fd=target.fd)

    def move(self, name, into, into_name=None):
        os.rename(name, into_name or name, src_dir_fd=self.fd, dst_dir_fd=into.fd)

    def scratch(self, prefix):
        """A new private folder prefix.XXXXXX inside this one."""
        while True:
            name = prefix + secrets.token_hex(3)
            try:
                os.mkdir(name, 0o700, dir_fd=self.fd)
                return name, self.sub(name)
            except FileExistsError:
                continue

    def close(self):
        os.close(self.fd)
