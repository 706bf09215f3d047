"""A run's milestones, one row a run: when the heaps first fall to k or fewer, when the ground empties,
when the run froze, and what lies and is held at its end."""

import os

import numpy as np
import pandas as pd

from . import outputs, stats

HEAPS = (50, 20, 10, 5, 1)
# The milestones that are ticks, empty for a run that never got there (within its ticks).
TICKS = tuple(f"reached_{k}" for k in HEAPS) + ("ground_empty", "frozen")


def first_rows(ids: np.ndarray, hits: np.ndarray, runs: int) -> np.ndarray:
    """Per run, the index of its first row where hits holds (rows in run order, each run's by tick),
    or -1 where none does."""
    rows = np.flatnonzero(hits)
    found, first = np.unique(ids[rows], return_index=True)
    out = np.full(runs, -1, dtype=np.int64)
    out[found] = rows[first]
    return out


def hits(frame: pd.DataFrame, milestone: str) -> np.ndarray:
    """The rows at or past a milestone that is read from the rows (reached_K, ground_empty)."""
    if milestone == "ground_empty":
        return frame["ground"].to_numpy() == 0
    return frame["heaps"].to_numpy() <= int(milestone.split("_")[1])


def _first_tick(ids, ticks, found, runs):
    out = pd.array(np.zeros(runs, dtype="int64"), dtype="Int64")
    rows = first_rows(ids, found, runs)
    out[:] = pd.NA
    out[rows >= 0] = ticks[rows[rows >= 0]]
    return out


def compute(frame: pd.DataFrame) -> pd.DataFrame:
    """The milestones of every run of frame (as stats.read_sweep gives it), one row a run in run order:
    its group and seed, ticks (those asked for, from the file's ticks column; else its last sample's), reached_K (the first tick at or below K heaps, for
    K in 50, 20, 10, 5, 1), ground_empty (the first tick with no load lying), frozen (the tick from
    which it repeats, when the file tells), placed, and ground_end and held_end at its last sample."""
    ends = stats.run_ends(frame)
    ids = frame["run"].to_numpy()
    ticks = frame["tick"].to_numpy()
    runs = len(ends)
    table = ends[stats.run_keys(frame)].copy()
    # The ticks asked for, where the file says them: a run ended once frozen belongs with the others.
    asked = ends["ticks"].astype("Int64") if "ticks" in ends.columns else None
    table["ticks"] = ends["tick"].to_numpy() if asked is None or asked.isna().any() else asked.to_numpy("int64")
    for name in TICKS[:-1]:
        table[name] = _first_tick(ids, ticks, hits(frame, name), runs)
    if "frozen" in frame.columns:
        table["frozen"] = ends["frozen"].astype("Int64").array
    else:
        table["frozen"] = pd.array([pd.NA] * runs, dtype="Int64")
    table["placed"] = ends["placed"].to_numpy()
    table["ground_end"] = ends["ground"].to_numpy()
    table["held_end"] = ends["held"].to_numpy()
    return table


def as_csv(table: pd.DataFrame) -> bytes:
    """table as CSV, CR LF line ends as colony writes its files."""
    return table.to_csv(index=False, lineterminator="\r\n").encode()


def write_beside(sweep_csv_path: str) -> str:
    """Writes milestones.csv beside sweep_csv_path, from its rows; returns its path."""
    path = os.path.join(os.path.dirname(sweep_csv_path), "milestones.csv")
    outputs.write_path(path, as_csv(compute(stats.read_sweep(sweep_csv_path))), reading=[sweep_csv_path])
    return path
