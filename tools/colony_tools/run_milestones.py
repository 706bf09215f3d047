"""One run's row of milestones.csv, read straight from the bytes of its whole stats file with numpy:
the sweep makes each as the run's file comes in, while later runs still run, so that its
milestones.csv costs nothing once the last run ends. The same row as milestones.compute gives for
that run (the tests hold the two to each other); the start, which it names only where the runs'
starts differ, goes in when the rows are merged (with_start)."""

from typing import List

import numpy as np

HEAPS = (50, 20, 10, 5, 1)
KEYS = ("rules", "carriers", "loads", "width", "height")  # as stats.GROUP_KEYS, the start aside
AFTER_KEYS = ("ticks",) + tuple(f"reached_{k}" for k in HEAPS) + (
    "ground_empty", "frozen", "placed", "ground_end", "held_end")


def header(names: List[str], starts: bool = False) -> str:
    """milestones.csv's header for runs whose stats files have the columns names; starts: with the
    start column, after the other keys, as stats.group_keys has it when the runs' starts differ."""
    return ",".join([key for key in KEYS if key in names] + ["start"] * starts + ["seed", *AFTER_KEYS])


def with_start(row_text: str, names: List[str], start: str) -> str:
    """A row made by row for runs whose stats files have the columns names, with its start."""
    keys = sum(key in names for key in KEYS)
    fields = row_text.split(",")  # no field holds a comma: a start is X:Y
    return ",".join(fields[:keys] + [start] + fields[keys:])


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
    # Every row has as many commas as the header (the file is checked whole): one scan finds the
    # ends of the fields the milestones need, all but each row's last.
    commas = np.flatnonzero(buffer == 44)[len(names) - 1 :].reshape(-1, len(names) - 1)

    def numbers(name):
        k = column[name]
        return _numbers(buffer, commas[:, k - 1] + 1, commas[:, k])

    def fields_of(number):
        start = data.rfind(b"\n", 0, int(commas[number, 0])) + 1
        return data[start : data.find(b"\r", int(commas[number, -1]))].decode("ascii").split(",")

    first, last = fields_of(0), fields_of(len(commas) - 1)
    heaps, ground = numbers("heaps"), numbers("ground")

    def first_tick(hits):
        found = np.flatnonzero(hits)
        return fields_of(int(found[0]))[column["tick"]] if len(found) else ""

    fields = [first[column[key]] for key in KEYS if key in column] + [first[column["seed"]]]
    fields.append(last[column["tick"]])
    fields += [first_tick(heaps <= k) for k in HEAPS]
    fields.append(first_tick(ground == 0))
    fields.append(last[column["frozen"]] if "frozen" in column else "")
    fields.append(str(int(first[column["ground"]]) + int(first[column["held"]])))
    fields += [last[column["ground"]], last[column["held"]]]
    return ",".join(fields)
