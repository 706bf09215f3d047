"""The sweep's merged files in RESULTS: every done run's stats file in grid order under one header
(sweep.csv), copied file to file by the kernel, and beside it their milestones (milestones.csv),
one row a run as the ledger made it when the run's file came in. Written again only when what they
hold has changed: .colony-sweep.merged, the user's own, says what they were made of and how they
were left."""

import os
import threading
from typing import Iterable, Optional, Sequence

from . import runs as grid_runs
from .folders import Folder
from .ledger import Ledger, identity

MERGED = "sweep.csv"
MILESTONES = "milestones.csv"
RECORD = ".colony-sweep.merged"


def _state(results: Folder, name: str) -> str:
    try:
        return " ".join(map(str, identity(os.stat(name, dir_fd=results.fd, follow_symlinks=False))))
    except OSError:
        return "-"


def _made_of(ledger: Ledger, order) -> str:
    return "".join(f"{ledger.names[i]} {' '.join(map(str, ledger.seen.get(i, ())))}\n" for i in order)


def _milestones(ledger: Ledger, order) -> Optional[bytes]:
    """milestones.csv's bytes, or None when some run has no row (no numpy)."""
    if not ledger.milestone_row or any(i not in ledger.rows for i in order):
        return None
    from .run_milestones import header, with_start

    names = ledger.headers[order[0]].split(",")
    rows = [ledger.rows[i] for i in order]
    starts = _starts(ledger, order) if "start" in names else []
    if len(set(starts)) > 1:
        rows = [with_start(row, names, start) for row, start in zip(rows, starts)]
    return "".join(f"{line}\r\n" for line in [header(names, len(set(starts)) > 1)] + rows).encode()


def _starts(ledger: Ledger, order) -> list:
    """The start column of each run of order, as its stats file holds it."""
    at, start = next((at, d) for at, d in enumerate(grid_runs.DIMENSIONS) if d.column == "start")
    return [start.columns_of(ledger.runs_list[i][at])["start"] for i in order]


def forget(results: Folder) -> None:
    """No record while the files change; one of another user's (a shared sticky RESULTS) is not
    read as ours in any case."""
    try:
        results.remove(RECORD)
    except OSError:
        pass


def _append(out, runs: Folder, ledger: Ledger, index: int, first: bool):
    fd = os.open(ledger.names[index], os.O_RDONLY | os.O_NOFOLLOW | os.O_CLOEXEC, dir_fd=runs.fd)
    try:
        out.copy(fd, 0 if first else len(ledger.headers[index]) + 2)
    finally:
        os.close(fd)


class Ahead:
    """sweep.csv merged while the runs run: each run's file is put in once it and every run before
    it in the grid are done, so that what is left to merge when the last run ends is its tail."""

    def __init__(self, results: Folder, runs: Folder, ledger: Ledger) -> None:
        self.results, self.runs, self.ledger = results, runs, ledger
        self.out = None
        self.merged = []  # (index, its file as it was merged), in grid order
        self.spoiled = False  # runs of two colonies' headers, or a failed write: merged at the end
        self.lock = threading.Lock()
        self.again = False  # a run was kept while another taker put runs in

    def advance(self) -> None:
        """Puts in the runs done from where it stopped, as far as the first that is not. Called by
        a taker of files while another puts runs in, it leaves its run to that one (which looks
        again before it stops) and goes on taking files."""
        self.again = True
        while self.again and self.lock.acquire(blocking=False):
            try:
                self.again = False
                self._put_in()
            finally:
                self.lock.release()

    def _put_in(self) -> None:
        ledger = self.ledger
        try:
            while not self.spoiled and len(self.merged) < len(ledger.names):
                index = len(self.merged)
                if index not in ledger.headers or index not in ledger.seen:
                    return
                if self.merged and ledger.headers[index] != ledger.headers[0]:
                    self.spoiled = True
                    return
                if self.out is None:
                    self.out = self.results.output(MERGED)
                _append(self.out, self.runs, ledger, index, first=not self.merged)
                self.merged.append((index, ledger.seen[index]))
                # On the disk as it comes, while the runs run: the merged file is written
                # whole before it is put in place, and the last runs' part is all left then.
                self.out.sync()
        except OSError:
            self.spoiled = True

    def taken(self, order: Sequence[int]) -> int:
        """How many of the runs of order (grid order) are merged as they are now; 0 when what was
        merged is not a beginning of order."""
        with self.lock:
            merged = self.merged
            if self.spoiled or not merged or [i for i, _ in merged] != list(order[: len(merged)]):
                return 0
            if any(self.ledger.seen.get(i) != seen for i, seen in merged):
                return 0
            return len(merged)

    def abandon(self) -> None:
        with self.lock:
            if self.out is not None:
                self.out.abandon()
            self.out = None
            self.merged = []
            self.spoiled = True


def write(results: Folder, runs: Folder, ledger: Ledger, done: Iterable[int], ahead: Optional[Ahead] = None) -> bool:
    """Merges the runs of done, going on from what ahead merged while they ran; whether the
    milestones are there too. OSError when a file cannot be written (the caller removes what is
    left)."""
    order = sorted(done)
    made_of = _made_of(ledger, order)
    milestones = ledger.milestone_row is not None and all(i in ledger.rows for i in order)
    was = results.read(RECORD, owner=os.geteuid())
    if was is not None and all(i in ledger.seen for i in order):
        now = f"{_state(results, MERGED)}\n{_state(results, MILESTONES) if milestones else '-'}\n{made_of}"
        if was.decode("utf-8", "replace") == now:
            if ahead:
                ahead.abandon()
            return milestones
    forget(results)
    taken = ahead.taken(order) if ahead else 0
    if taken:
        out = ahead.out
    else:
        if ahead:
            ahead.abandon()
        out = results.output(MERGED)
    with out:
        for number, index in enumerate(order[taken:], taken):
            _append(out, runs, ledger, index, first=number == 0)
    data = _milestones(ledger, order)
    if data is None:
        results.remove(MILESTONES)
    else:
        results.write(MILESTONES, data)
    if all(i in ledger.seen for i in order):
        results.write(RECORD, f"{_state(results, MERGED)}\n{_state(results, MILESTONES) if data else '-'}\n"
                              f"{made_of}".encode())
    return data is not None
