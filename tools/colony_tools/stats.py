"""colony's heap statistics (one run's --stats file, or a sweep's merged sweep.csv) as a typed DataFrame.

The columns are the file's own, read from its header; each known one is read in its form and type
(columns.py: whole numbers, mean_heap, the rules' names, frozen empty until found), and any other
column appended later is read as it comes. A line that does not fit is refused by its number."""

import io
import os
import re
from typing import Iterable, Optional, Union

import numpy as np
import pandas as pd

from .cli import Refusal
from .columns import RULES as RULES_ORDER, kind

# What every reader relies on: files of a colony before --rules (no rules, no held) are not read.
NEEDED = ("seed", "carriers", "loads", "tick", "ground", "heaps", "largest", "rules", "held")
NAME = re.compile(r"[a-z_][a-z0-9_]*")
# A run's identity beside its seed, in the order groups are shown; width and height when the file has
# them, and the start when the runs' differ (a sweep over --start).
GROUP_KEYS = ("rules", "carriers", "loads", "width", "height", "start")


def group_keys(frame: pd.DataFrame) -> list:
    """The columns that tell frame's groups of runs apart."""
    return [key for key in GROUP_KEYS if key in frame.columns and (
        key != "start" or frame[key].nunique(dropna=False) > 1)]


def run_keys(frame: pd.DataFrame) -> list:
    """The columns that tell frame's runs apart: the group's and the seed."""
    return group_keys(frame) + ["seed"]


def _columns(header, path):
    names = header.split(",")
    if not all(NAME.fullmatch(name) for name in names) or len(set(names)) != len(names):
        raise Refusal(f"{path}, line 1: not a colony stats file (the first line is not the header)")
    missing = [name for name in NEEDED if name not in names]
    if missing:
        raise Refusal(f"{path}, line 1: not a colony stats file of today's columns (no {', '.join(missing)})")
    return names


def _why(line, names):
    """Why a line is no stats row, the first field that is wrong named."""
    fields = line.split(",")
    if len(fields) != len(names):
        return f"not a stats row ({len(fields)} fields, not {len(names)})"
    for number, (name, field) in enumerate(zip(names, fields), 1):
        if not re.fullmatch(kind(name).read, field, re.ASCII):
            if name == "mean_heap":
                return "not a stats row (mean_heap is no number)"
            if name == "rules":
                return f"not a stats row (field {number}, rules, is neither faithful nor conserving)"
            return f"not a stats row (field {number}, {name}, is no whole number)"
    return "not a stats row"


def read_stats(path: str, columns: Optional[Iterable[str]] = None) -> pd.DataFrame:
    """The rows of path, one a sample, typed; Refusal naming the first line that is not a stats row.
    Every line is checked whole; columns, when given, are the ones kept (besides those every reader
    needs and the groups' keys): a sweep's two million rows are read in half the time."""
    try:
        with open(path, "rb") as file:
            data = file.read()
    except OSError as error:
        raise Refusal(f"cannot read '{path}': {error.strerror}") from None
    end = data.find(b"\n")
    first = (data if end < 0 else data[:end]).rstrip(b"\r")
    try:
        header = first.decode("ascii")
    except UnicodeDecodeError:
        header = ""
    names = _columns(header, path)
    body_start = len(data) if end < 0 else end + 1
    if data and not data.endswith(b"\n"):
        data += b"\n"  # a last row without its line end is read as whole if it is
    row = ",".join(f"(?:{kind(name).read})" for name in names).encode()
    # The first line that is neither a row nor the header again (a merged file may repeat it).
    wrong = re.compile(b"^(?!(?:" + row + b"|" + re.escape(first) + b")\r?$)", re.ASCII | re.MULTILINE)
    found = wrong.search(data, body_start, len(data) - 1)
    if found:
        start = found.start()
        number = data.count(b"\n", 0, start) + 1
        bad = data[start : data.find(b"\n", start)].rstrip(b"\r").decode("utf-8", "replace")
        raise Refusal(f"{path}, line {number}: {_why(bad, names)}")
    if data.find(b"\n" + first + b"\r", body_start - 1) >= 0 or data.find(b"\n" + first + b"\n", body_start - 1) >= 0:
        # Files merged by hand may repeat the header.
        lines = data[body_start:].splitlines(keepends=True)
        data = data[:body_start] + b"".join(l for l in lines if l.rstrip(b"\r\n") != first)
    if len(data) == body_start:
        raise Refusal(f"{path} holds no rows")
    kept = names
    if columns is not None:
        wanted = set(NEEDED) | set(GROUP_KEYS) | {"frozen", "ticks"} | set(columns)
        kept = [name for name in names if name in wanted]
    types = {name: kind(name).type for name in kept if kind(name).type}
    frame = pd.read_csv(io.BytesIO(data), dtype=types, keep_default_na=False, na_values={"frozen": [""]},
                        usecols=kept, low_memory=False, engine="c")
    frame.attrs["header"] = names
    frame["rules"] = frame["rules"].cat.set_categories(list(RULES_ORDER))
    return frame


def read_sweep(path: Union[str, Iterable[str]], columns: Optional[Iterable[str]] = None) -> pd.DataFrame:
    """A sweep (or one run) ready to study: the rows of path in run order, each run's samples by
    tick, with the loads left and lost and the largest heap's shares beside its own columns (all of
    them, or those named in columns and those every reader needs). path may be a list of files
    (several sweeps, or runs' stats files), read as one: columns one file lacks are empty there."""
    if isinstance(path, (str, os.PathLike)):
        return with_loss(in_run_order(read_stats(path, columns)))
    frames = [read_stats(one, columns) for one in path]
    if not frames:
        raise Refusal("no stats file to read")
    header = list(dict.fromkeys(name for frame in frames for name in frame.attrs["header"]))
    categories = {name for frame in frames for name in frame.columns if str(frame[name].dtype) == "category"}
    frame = pd.concat(frames, ignore_index=True)
    for name in categories:
        frame[name] = frame[name].astype("category")
    frame["rules"] = frame["rules"].cat.set_categories(list(RULES_ORDER))
    frame.attrs["header"] = header
    return with_loss(in_run_order(frame))


def run_ids(frame: pd.DataFrame) -> np.ndarray:
    """A number for each row's run (its group and seed), in the order the runs first appear."""
    return frame.groupby(run_keys(frame), sort=False, observed=True).ngroup().to_numpy()


def in_run_order(frame: pd.DataFrame) -> pd.DataFrame:
    """The rows run by run, each run's by tick (a sweep's file is so already, and is left as it is)."""
    ids = run_ids(frame)
    ticks = frame["tick"].to_numpy()
    same_run = ids[1:] == ids[:-1]
    if np.all((ids[1:] > ids[:-1]) | (same_run & (ticks[1:] > ticks[:-1]))):
        frame["run"] = ids
        return frame
    order = np.lexsort((ticks, ids))
    frame = frame.iloc[order].reset_index(drop=True)
    frame["run"] = ids[order]
    # A run sampled twice at a tick (two files of one run merged) counts once.
    return frame.drop_duplicates(["run", "tick"], ignore_index=True)


DERIVED = ("left", "placed", "lost", "left_of_placed", "largest_of_placed", "largest_of_left")


def with_loss(frame: pd.DataFrame) -> pd.DataFrame:
    """Beside the columns: left, the loads lying or held (ground + held: census misses the loaded
    carriers hidden under others); placed, left at the run's first sample; lost; left as a share of
    placed; and the largest heap as a share of the loads placed and of those left (0 when none are)."""
    left = frame["ground"].to_numpy() + frame["held"].to_numpy()
    ids = frame["run"].to_numpy()
    starts = np.flatnonzero(np.r_[True, ids[1:] != ids[:-1]])
    placed = np.repeat(left[starts], np.diff(np.r_[starts, len(ids)]))
    largest = frame["largest"].to_numpy().astype(float)
    with np.errstate(divide="ignore", invalid="ignore"):
        left_of_placed = np.where(placed > 0, left / placed, 0.0)
        of_placed = np.where(placed > 0, largest / placed, 0.0)
        of_left = np.where(left > 0, largest / left, 0.0)
    # Added in place: a copy of a sweep's two million rows costs more than the sums.
    for name, column in (("left", left), ("placed", placed), ("lost", placed - left),
                         ("left_of_placed", left_of_placed),
                         ("largest_of_placed", of_placed), ("largest_of_left", of_left)):
        frame[name] = column
    return frame


def run_ends(frame: pd.DataFrame) -> pd.DataFrame:
    """Each run's last row (its last sample), in run order."""
    ids = frame["run"].to_numpy()
    last = np.flatnonzero(np.r_[ids[1:] != ids[:-1], True])
    # Column by column: taking rows of the whole frame would first copy it into one block.
    return pd.DataFrame({name: frame[name].iloc[last].to_numpy() if name != "rules" else
                         frame[name].iloc[last].reset_index(drop=True) for name in frame.columns})
