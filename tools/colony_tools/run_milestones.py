"""One run's row of milestones.csv, read straight from the bytes of its whole stats file with numpy:
the sweep makes each as the run's file comes in, while later runs still run, so that its
milestones.csv costs nothing once the last run ends. The same row as milestones.compute gives for
that run (the tests hold the two to each other)."""

from typing import List

import numpy as np

HEAPS = (50, 20, 10, 5, 1)
KEYS = ("rules", "carriers", "loads", "width", "height")  # as stats.GROUP_KEYS, then the seed
AFTER_KEYS = ("ticks",) + tuple(f"reached_{k}" for k in HEAPS) + (
    "ground_empty", "frozen", "placed", "ground_end", "held_end")


def header(names: List[str]) -> str:
    """milestones.csv's header for runs whose stats files have the columns names."""
    return ",".join([key for key in KEYS if key in names] + ["seed", *AFTER_KEYS])


def _numbers(buffer, starts, stops):
    """The whole numbers written between starts and stops (each under 16 digits)."""
    lengths = stops - starts
    values = np.zeros(len(starts), dtype=np.int64)
    for place in range(int(lengths.max(initial=0))):
        more = lengths > place
        digits = buffer[np.minimum(starts + place, len(buffer) - 1)].astype(np.int64) - 48
        values = np.where(more, values * 10 + digits, values)
    return values


def row(data: bytes) -> str:
    """The milestones row of the run whose whole stats file (as colony writes it) is data."""
    end = data.find(b"\r\n")
    names = data[:end].decode("ascii").split(",")
    column = {name: number for number, name in enumerate(names)}
    buffer = np.frombuffer(data, dtype=np.uint8)
    per_row = len(names) - 1
    commas = np.flatnonzero(buffer == 44)[per_row:].reshape(-1, per_row)
    line_ends = np.flatnonzero(buffer == 10)[1:]  # each row's LF, after its CR

    def numbers(name):
        k = column[name]
        starts = commas[:, k - 1] + 1 if k else np.r_[end + 2, line_ends[:-1] + 1]
        stops = commas[:, k] if k < per_row else line_ends - 1
        return _numbers(buffer, starts, stops)

    first = data[end + 2 : data.find(b"\r\n", end + 2)].decode("ascii").split(",")
    last = data[data.rfind(b"\n", 0, len(data) - 2) + 1 : -2].decode("ascii").split(",")
    ticks, heaps, ground = numbers("tick"), numbers("heaps"), numbers("ground")

    def first_tick(hits):
        found = np.flatnonzero(hits)
        return str(ticks[found[0]]) if len(found) else ""

    fields = [first[column[key]] for key in KEYS if key in column] + [first[column["seed"]]]
    fields.append(last[column["tick"]])
    fields += [first_tick(heaps <= k) for k in HEAPS]
    fields.append(first_tick(ground == 0))
    fields.append(last[column["frozen"]] if "frozen" in column else "")
    fields.append(str(int(first[column["ground"]]) + int(first[column["held"]])))
    fields += [last[column["ground"]], last[column["held"]]]
    return ",".join(fields)
