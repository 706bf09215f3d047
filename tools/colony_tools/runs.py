"""A sweep's grid: its dimensions, its runs, their file names, and whether a run's file is done.

A dimension is one entry of DIMENSIONS; one that has no default is part of the grid, and named in
the run files, only when it is given.
"""

import re
from typing import NamedTuple, Optional

from . import columns
from .cli import Refusal, grouped, shown


class Dimension(NamedTuple):
    option: str  # the sweep's
    colony: str  # colony's
    label: str  # before the value in a run file's name
    default: Optional[str]  # None: not in the grid unless given
    low: int = 0  # numbers' bounds; words have none
    high: int = 0
    words: tuple = ()  # the values a list of words takes
    column: Optional[str] = None  # the stats column that holds the value
    implied: Optional[str] = None  # what that column holds when the option is not given
    told: str = "{}"  # in a message about one run
    help: str = ""  # its lines in --help
    sizes: bool = False  # values W x H, each low to high, held in the width and height columns

    def columns_of(self, value):
        """The stats columns this dimension's value (or, not given, what colony implies) sets."""
        value = value if value is not None else self.implied
        if self.sizes:
            return dict(zip(("width", "height"), value.split("x") if value is not None else (None, None)))
        return {self.column: value} if self.column else {}


DIMENSIONS = (
    Dimension(
        "--seeds",
        "--seed",
        "seed",
        "1-10",
        0,
        4294967295,
        column="seed",
        told="seed {}",
        help="  --seeds LIST        seeds, e.g. 1-100 or 1,7,9 (default 1-10)\n",
    ),
    Dimension(
        "--carriers",
        "--carriers",
        "carriers",
        "10",
        1,
        10000,
        column="carriers",
        told="{} carriers",
        help="  --carriers LIST     numbers of carriers, 1 to 10000 (default 10)\n",
    ),
    Dimension(
        "--loads",
        "--loads",
        "loads",
        "300",
        0,
        50000,
        column="loads",
        told="{} loads",
        help="  --loads LIST        scatter bounds, 0 to 50000 (default 300)\n",
    ),
    Dimension(
        "--rules",
        "--rules",
        "rules",
        None,
        words=columns.RULES,
        column="rules",
        implied="faithful",
        told="{} rules",
        help="  --rules LIST        faithful, conserving, or both (faithful,conserving), as\n"
        "                      one more dimension of the grid, named in the run files\n"
        "                      (default: colony's own, not named)\n",
    ),
    Dimension(
        "--field",
        "--field",
        "field",
        None,
        24,
        8192,
        implied="320x200",
        told="a {} field",
        sizes=True,
        help="  --field LIST        field sizes WxH, each 24 to 8192, e.g. 320x200,640x400,\n"
        "                      as one more dimension of the grid, named in the run\n"
        "                      files (default: colony's own, not named)\n",
    ),
)
MAX_RUNS = 1000000
_ITEM = re.compile(r"([0-9]{1,10})(?:-([0-9]{1,10}))?")


def _items(option, text, what):
    if text == "":
        raise Refusal(f"{option} takes {what}, not ''", 2)
    items = text.split(",")
    if "" in items:
        raise Refusal(f"{option}: an empty item in '{shown(text)}'", 2)
    return items


def number_list(dimension, text):
    """The numbers of LIST text, each once and ascending, as (first, last) ranges."""
    option, low, high = dimension.option, dimension.low, dimension.high
    pairs = []
    for item in _items(option, text, "a list of numbers"):
        match = _ITEM.fullmatch(item)
        if not match:
            raise Refusal(f"{option} takes numbers and ranges such as 1-5,10, not '{shown(item)}'", 2)
        first = int(match[1])
        last = int(match[2] or match[1])
        if first < low or last > high:
            raise Refusal(f"{option} takes numbers from {low} to {high}, not '{shown(item)}'", 2)
        if first > last:
            raise Refusal(f"{option}: the range '{shown(item)}' runs backwards", 2)
        pairs.append((first, last))
    ranges = []
    for first, last in sorted(pairs):
        if ranges and first <= ranges[-1][1] + 1:
            ranges[-1] = (ranges[-1][0], max(last, ranges[-1][1]))
        else:
            ranges.append((first, last))
    return ranges


_SIZE = re.compile(r"([0-9]{1,5})x([0-9]{1,5})")


def size_list(dimension, text):
    """The sizes WxH of text, each once, in the order given, written as colony takes them."""
    option, low, high = dimension.option, dimension.low, dimension.high
    values = []
    for item in _items(option, text, "a list of sizes WxH"):
        match = _SIZE.fullmatch(item)
        if not match:
            raise Refusal(f"{option} takes sizes such as 320x200, not '{shown(item)}'", 2)
        width, height = int(match[1]), int(match[2])
        if not (low <= width <= high and low <= height <= high):
            raise Refusal(f"{option} takes widths and heights from {low} to {high}, not '{shown(item)}'", 2)
        if f"{width}x{height}" not in values:
            values.append(f"{width}x{height}")
    return values


def word_list(dimension, text):
    """The words of text, each once, in the order given; "both" is all of them."""
    said = f"{', '.join(dimension.words)} or both"
    values = []
    for item in _items(dimension.option, text, said):
        for word in dimension.words if item == "both" else (item,):
            if word not in dimension.words:
                raise Refusal(f"{dimension.option} takes {said}, not '{shown(item)}'", 2)
            if word not in values:
                values.append(word)
    return values


class Grid:
    """The runs of the lists given (option: text), in grid order; a run is a tuple of values as
    text, one a dimension, None for a dimension not given."""

    def __init__(self, given):
        self.values = []
        total = 1
        for dimension in DIMENSIONS:
            text = given.get(dimension.option, dimension.default)
            if text is None:
                self.values.append(None)
                continue
            if dimension.words or dimension.sizes:
                values = (size_list if dimension.sizes else word_list)(dimension, text)
                total *= len(values)
            else:
                values = number_list(dimension, text)
                total *= sum(last - first + 1 for first, last in values)
            self.values.append(values)
        if total > MAX_RUNS:
            raise Refusal(f"a grid of {grouped(total)} runs is more than the {grouped(MAX_RUNS)} a sweep takes", 2)
        self.total = total

    def runs(self):
        runs = [()]
        for values in self.values:
            if values is None:
                texts = [None]
            elif values and isinstance(values[0], tuple):
                texts = [str(n) for first, last in values for n in range(first, last + 1)]
            else:
                texts = values
            runs = [run + (text,) for run in runs for text in texts]
        return runs


def file_name(run):
    """seed1-carriers10-loads300.csv; a dimension not given is not named."""
    return "-".join(d.label + value for d, value in zip(DIMENSIONS, run) if value is not None) + ".csv"


def colony_options(run):
    options = []
    for dimension, value in zip(DIMENSIONS, run):
        if value is not None:
            options += [dimension.colony, value]
    return options


def told(run):
    """seed 1, 10 carriers, 300 loads, conserving rules."""
    return ", ".join(d.told.format(value) for d, value in zip(DIMENSIONS, run) if value is not None)


def as_fields(run):
    """The run as words, "-" for a dimension not given, and back."""
    return " ".join("-" if value is None else value for value in run)


def from_fields(words):
    return tuple(None if word == "-" else word for word in words)


# What a row's fields may hold: digits, the rules' names, the mean's point.
_FIELD_BYTES = b"0123456789." + "".join(columns.RULES).encode()


def done_header(data, run, ticks, every, whole=False):
    """The header of the stats file data (bytes) when it is the whole file colony writes for run
    with those ticks and every: CR LF line ends, one row a sample (ticks 0, every, 2 every... and
    the last tick), every field as colony writes it. None when it is not.

    whole: data is known to be what colony wrote whole for a run that ended well (the sweep ran
    it), so no row needs parsing: each row's commas and line end, and that its fields hold only
    what fields hold, are checked in one pass over the bytes, the first and last rows field by
    field."""
    if not data.endswith(b"\r\n"):
        return None
    end = data.find(b"\r\n")
    header = data[:end]
    names = [c.decode("ascii", "replace") for c in header.split(b",")]
    if tuple(names[: len(columns.FIRST)]) != columns.FIRST or "rules" not in names or len(set(names)) != len(names):
        return None
    by_column = {}
    for dimension, value in zip(DIMENSIONS, run):
        by_column.update(dimension.columns_of(value))
    fields = []
    for name in names:
        if name == "tick":
            fields.append(f"({columns.kind(name).written})".encode())  # checked against the run below
        elif name in by_column:
            if by_column[name] is None:
                return None
            fields.append(re.escape(by_column[name].encode()))
        else:
            fields.append(columns.kind(name).written.encode())
    rows = ticks // every + 1 + (ticks % every != 0)
    row = re.compile(b",".join(fields) + rb"\r\n")
    if whole:
        return header.decode("ascii") if _counted_whole(data, end, row, rows, len(names), ticks) else None
    body = memoryview(data)[end + 2 :]
    found = []
    at = 0
    size = len(body)
    match = row.match
    while at < size:
        m = match(body, at)
        if not m or len(found) == rows:
            return None
        found.append(m[1])
        at = m.end()
    if len(found) != rows:
        return None
    wanted = [str(t).encode() for t in range(0, ticks, every)] + [str(ticks).encode()]
    return header.decode("ascii") if found == wanted else None


def _counted_whole(data, end, row, rows, width, ticks):
    # With what fields hold taken out, each row is its commas and its line end, no more.
    shape = data[:end].translate(None, _FIELD_BYTES) + b"\r\n" + (b"," * (width - 1) + b"\r\n") * rows
    if data.translate(None, _FIELD_BYTES) != shape:
        return False
    first = row.fullmatch(data, end + 2, data.find(b"\n", end + 2) + 1)
    last = row.fullmatch(data, data.rfind(b"\n", 0, len(data) - 1) + 1)
    return bool(first and last and first[1] == b"0" and last[1] == str(ticks).encode())
