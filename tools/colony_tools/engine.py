"""What the sweep asks of an engine (GNU parallel here or over ssh logins, parallel.py; a Slurm job
array, slurm.py), and what it gives one.

An engine is given the runs still to do, as indices of the grid; it leaves each done run's file in
runs/, records it in the ledger, and tells the runs that failed. On a signal it is stopped, and
then nothing it started writes into RESULTS any more."""

import signal
from typing import List, NamedTuple, Protocol, Sequence

from .folders import Folder
from .ledger import Ledger

STOPS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT)  # the signals that end a sweep


class Plan(NamedTuple):
    settings: object  # sweep.Settings: the ticks, the program, the engine's own options
    grid: object  # runs.Grid
    results: Folder
    runs: Folder
    results_shown: str  # RESULTS as a message names it
    ledger: Ledger

    @property
    def runs_list(self) -> list:
        return self.ledger.runs_list

    @property
    def names(self) -> List[str]:
        return self.ledger.names


class Engine(Protocol):
    def run(self, todo: Sequence[int]) -> List[str]:
        """Runs the runs of todo; a line for each that failed (as "failed (WHY): RUN...")."""

    def stop(self) -> None:
        """Ends what still runs, on a signal, leaving nothing half-written."""
