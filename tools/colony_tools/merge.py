"""The sweep's merged files in RESULTS: every done run's stats file in grid order under one header
(sweep.csv), copied file to file by the kernel, and beside it their milestones (milestones.csv),
one row a run as the ledger made it when the run's file came in. Written again only when what they
hold has changed: .colony-sweep.merged, the user's own, says what they were made of and how they
were left."""

import os
from typing import Optional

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
    from .run_milestones import header

    names = ledger.headers[order[0]].split(",")
    return "".join(f"{line}\r\n" for line in [header(names)] + [ledger.rows[i] for i in order]).encode()


def forget(results: Folder):
    """No record while the files change; one of another user's (a shared sticky RESULTS) is not
    read as ours in any case."""
    try:
        results.remove(RECORD)
    except OSError:
        pass


def write(results: Folder, runs: Folder, ledger: Ledger, done) -> bool:
    """Merges the runs of done; whether the milestones are there too. OSError when a file cannot be
    written (the caller removes what is left)."""
    order = sorted(done)
    made_of = _made_of(ledger, order)
    milestones = ledger.milestone_row is not None and all(i in ledger.rows for i in order)
    was = results.read(RECORD, owner=os.geteuid())
    if was is not None and all(i in ledger.seen for i in order):
        now = f"{_state(results, MERGED)}\n{_state(results, MILESTONES) if milestones else '-'}\n{made_of}"
        if was.decode("utf-8", "replace") == now:
            return milestones
    forget(results)
    with results.output(MERGED) as out:
        for number, index in enumerate(order):
            fd = os.open(ledger.names[index], os.O_RDONLY | os.O_NOFOLLOW | os.O_CLOEXEC, dir_fd=runs.fd)
            try:
                out.copy(fd, 0 if number == 0 else len(ledger.headers[index]) + 2)
            finally:
                os.close(fd)
    data = _milestones(ledger, order)
    if data is None:
        results.remove(MILESTONES)
    else:
        results.write(MILESTONES, data)
    if all(i in ledger.seen for i in order):
        results.write(RECORD, f"{_state(results, MERGED)}\n{_state(results, MILESTONES) if data else '-'}\n"
                              f"{made_of}".encode())
    return data is not None
