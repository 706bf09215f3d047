"""Which of a sweep's runs are done: a run's file in runs/ is done when it is whole and holds the
ticks asked for (runs.done_header). The sweep and its engines keep this one record of it.

Each done file is checked once: runs/.colony-sweep.done, the user's own, names each file checked
by what no write leaves as it was (inode, size, modification and change times), with its header
and its milestones row; a file still so named is done without being read again.
"""

import functools
import os
import threading
from typing import Callable, Dict, Iterable, List, Optional, Set, Tuple, Union

from . import lock, runs as grid_runs
from .folders import Folder

RECORD = ".colony-sweep.done"
Identity = Tuple[int, int, int, int]


def identity(info: os.stat_result) -> Identity:
    return (info.st_ino, info.st_size, info.st_mtime_ns, info.st_ctime_ns)


def _milestones_row():
    """run_milestones.row, or None without numpy: then there are no milestones to make."""
    try:
        from .run_milestones import row
    except ImportError:
        return None
    return row


class Ledger:
    def __init__(self, runs_list: List[tuple], names: List[str], whole: grid_runs.Whole) -> None:
        self.runs_list = runs_list
        self.names = names
        self.whole = whole  # what every run is given (runs.Whole)
        self.folder = None  # runs/, once the sweep has it open
        self.headers = {}  # run index: header of its done file
        self.rows: Dict[int, str] = {}  # run index: its milestones row, when numpy is there
        self.seen: Dict[int, Identity] = {}  # run index: its file as it was when checked
        self.bad_content = []  # runs that ended well but whose stats were not colony's
        self.known: Dict[str, Tuple[Identity, str, str]] = {}  # from the record: name: (identity, header, row)
        self.recorded = None  # the record's bytes as read
        self.on_keep = None  # told each time a run is found done
        self.lock = threading.Lock()  # the engine takes several runs' files at once

    @functools.cached_property
    def milestone_row(self) -> Optional[Callable[[bytes], str]]:
        # numpy's import, at the first run file, is paid while the later runs run.
        return _milestones_row()

    def header(self, index: int, data: Optional[bytes], known_whole: bool = False) -> Union[str, bytes, None]:
        """The header of data when it is run index's done file, else None; known_whole: data is
        what colony wrote whole for a run the sweep ran (runs.done_header)."""
        return data and grid_runs.done_header(data, self.runs_list[index], self.whole, known_whole)

    def keep(self, index: int, header: str, data: bytes, seen: Optional[Identity] = None) -> None:
        """Run index is done, its file (data, in runs/ now or seen so before it was read) checked."""
        row = None
        if self.milestone_row:
            try:
                row = self.milestone_row(data)
            except (ValueError, IndexError):
                pass  # told when the milestones are written
        try:
            seen = seen or identity(os.stat(self.names[index], dir_fd=self.folder.fd, follow_symlinks=False))
        except OSError:
            seen = None
        with self.lock:
            # Each entry replaced at once: a taker merging ahead never finds one gone.
            self.headers[index] = header
            if row is None:
                self.rows.pop(index, None)
            else:
                self.rows[index] = row
            if seen:
                self.seen[index] = seen
            else:
                self.seen.pop(index, None)
        if self.on_keep:
            self.on_keep()

    def check_file(self, index: int, present: Dict[str, Identity]) -> None:
        name = self.names[index]
        known = self.known.get(name)
        if known and known[0] == present[name] and (known[2] or not self.milestone_row):
            self.headers[index], self.seen[index] = known[1], known[0]
            if known[2]:
                self.rows[index] = known[2]
            return
        data = self.folder.read(name)
        header = self.header(index, data)
        if header:
            self.keep(index, header, data, present[name])
        else:
            self.headers.pop(index, None)
            self.rows.pop(index, None)

    def check_done(self, indices: Optional[Iterable[int]] = None) -> None:
        """Those of the grid's runs that have a file, then those of them done."""
        present = self.identities()
        for index in range(len(self.names)) if indices is None else indices:
            if self.names[index] in present:
                self.check_file(index, present)
            else:
                self.headers.pop(index, None)
                self.rows.pop(index, None)

    def identities(self) -> Dict[str, Identity]:
        """Of each regular file in runs/, what tells it apart from the same name written again."""
        found = {}
        for entry in os.scandir(self.folder.fd):
            if entry.is_file(follow_symlinks=False):
                try:
                    found[entry.name] = identity(entry.stat(follow_symlinks=False))
                except OSError:
                    continue
        return found

    def done(self) -> Set[int]:
        """The runs done and merged: a file of an older colony (fewer columns) is not merged with
        newer ones, but run again."""
        with self.lock:
            headers = dict(self.headers)
        if not headers:
            return set()
        newest = max(headers.values(), key=lambda header: header.count(","))
        return {index for index, header in headers.items() if header == newest}

    # --- the record ---

    def load(self) -> None:
        """The record of the files checked before, when it is this user's own."""
        data = self.folder.read(RECORD, owner=os.geteuid())
        self.recorded = data
        if not data:
            return
        given = self.given()
        for line in data.decode("utf-8", "replace").splitlines():
            fields = line.split("\t")
            if len(fields) != 8 or fields[5] != given or not all(f.isdigit() for f in fields[1:5]):
                continue
            self.known[fields[0]] = (tuple(int(f) for f in fields[1:5]), fields[6], fields[7])

    def given(self) -> str:
        """What every run was given, as the record says it."""
        return f"{self.whole.ticks} {self.whole.every} {int(self.whole.end_when_frozen)}"

    def save(self) -> None:
        """Records the done files that are as they were checked (and what is still true of the files
        of another grid that shares runs/). A record that cannot be written is only not there."""
        present = self.identities()
        lines = {}
        for name, (known, header, row) in self.known.items():
            if present.get(name) == known:
                lines[name] = (known, header, row)
        for index in self.done():
            name = self.names[index]
            if name in present and present[name] == self.seen.get(index):
                lines[name] = (present[name], self.headers[index], self.rows.get(index, ""))
        given = self.given()
        text = "".join(f"{name}\t{chr(9).join(map(str, known))}\t{given}\t{header}\t{row}\n"
                       for name, (known, header, row) in sorted(lines.items()))
        if text.encode() == self.recorded:
            return
        try:
            self.folder.write(RECORD, text.encode())
        except OSError:
            pass


def litter(runs: Folder) -> List[str]:
    """What a run broken off leaves: its unfinished file and the program's own temporaries, all
    hidden or .part. Nobody else writes there while we hold the lock and no array runs; what
    another user left is passed over, and its names returned."""
    return runs.tidy(name for name in runs.names()
                     if (name.startswith(".") or name.endswith(".part")) and name not in (lock.NAME, RECORD))
