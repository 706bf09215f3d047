"""A sweep's grid: its dimensions, its runs, their file names, and whether a run's file is done.

A dimension is one entry of DIMENSIONS; one that has no default is part of the grid, and named in
the run files, only when it is given. What every run of the grid is given alike (its ticks, its
rows, ending when frozen) is a Whole; what it has beyond colony's defaults is named in the run files.
"""

import bisect
import functools
import math
import re
from typing import Dict, List, NamedTuple, Optional, Sequence, Tuple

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
    points: bool = False  # values X,Y as colony takes them (X:Y in a LIST and in the column) or words

    def columns_of(self, value: Optional[str]) -> dict:
        """The stats columns this dimension's value (or, not given, what colony implies) sets."""
        value = value if value is not None else self.implied
        if self.sizes:
            return dict(zip(("width", "height"), value.split("x") if value is not None else (None, None)))
        if self.points and value is not None:
            value = value.replace(",", ":")
        return {self.column: value} if self.column else {}

    def named(self, value: str) -> str:
        """The value as a run file's name holds it."""
        return self.label + (value.replace(",", "_") if self.points else value)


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
    Dimension(
        "--start",
        "--start",
        "start",
        None,
        10,
        8181,
        words=("random",),
        column="start",
        implied="100,100",
        told="start {}",
        points=True,
        help="  --start LIST        where the carriers start: points X:Y and random, e.g.\n"
        "                      100:100,random, as one more dimension of the grid, named\n"
        "                      in the run files (default: colony's own, not named)\n",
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


def number_list(dimension: Dimension, text: str) -> List[Tuple[int, int]]:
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


def size_list(dimension: Dimension, text: str) -> List[str]:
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


_POINT = re.compile(r"([0-9]{1,4}):([0-9]{1,4})")


def point_list(dimension: Dimension, text: str) -> List[str]:
    """The points X:Y and words of text, each once, in the order given, written as colony takes
    them (X,Y)."""
    option, low, high = dimension.option, dimension.low, dimension.high
    values = []
    for item in _items(option, text, "a list of points X:Y or random"):
        match = _POINT.fullmatch(item)
        if item in dimension.words:
            value = item
        elif not match:
            raise Refusal(f"{option} takes points such as 100:100 and random, not '{shown(item)}'", 2)
        elif not (low <= int(match[1]) <= high and low <= int(match[2]) <= high):
            raise Refusal(f"{option} takes points from {low} to {high} each way, not '{shown(item)}'", 2)
        else:
            value = f"{int(match[1])},{int(match[2])}"
        if value not in values:
            values.append(value)
    return values


def word_list(dimension: Dimension, text: str) -> List[str]:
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

    def __init__(self, given: Dict[str, str]) -> None:
        self.values = []
        total = 1
        for dimension in DIMENSIONS:
            text = given.get(dimension.option, dimension.default)
            if text is None:
                self.values.append(None)
                continue
            if dimension.words or dimension.sizes:
                parse = size_list if dimension.sizes else point_list if dimension.points else word_list
                values = parse(dimension, text)
                total *= len(values)
            else:
                values = number_list(dimension, text)
                total *= sum(last - first + 1 for first, last in values)
            self.values.append(values)
        if total > MAX_RUNS:
            raise Refusal(f"a grid of {grouped(total)} runs is more than the {grouped(MAX_RUNS)} a sweep takes", 2)
        self.total = total
        self._starts_fit()

    def _starts_fit(self):
        """Every start point lies within every field's margin, as colony asks."""
        field, start = (self.values[i] for i, d in enumerate(DIMENSIONS) if d.option in ("--field", "--start"))
        for point in start or ():
            if point in ("random",):
                continue
            x, y = map(int, point.split(","))
            for size in field or ["320x200"]:
                width, height = map(int, size.split("x"))
                if x > width - 11 or y > height - 11:
                    raise Refusal(f"--start: {x}:{y} is not within the margin of a {size} field "
                                  f"(10 to {width - 11}, 10 to {height - 11})", 2)

    def runs(self) -> List[tuple]:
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


class Whole(NamedTuple):
    """What every run of a grid is given alike."""

    ticks: int = 100000
    every: str = "1000"  # --stats-every as colony takes it: K, or N/decade
    end_when_frozen: bool = False

    def colony_options(self) -> list:
        return ["--ticks", str(self.ticks), "--stats-every", self.every] + (
            ["--end-when-frozen"] if self.end_when_frozen else [])

    def named(self) -> str:
        """What a run file's name says of it beyond colony's own: rows N a decade, ending frozen."""
        words = [f"-rows{self.every.split('/')[0]}adecade"] if self.every.endswith("/decade") else []
        return "".join(words + ["-endwhenfrozen"] * self.end_when_frozen)

    def columns(self) -> dict:
        """What the columns of how the run was made hold (a file of an older colony has none)."""
        return {"ticks": str(self.ticks), "stats_every": self.every,
                "end_when_frozen": "1" if self.end_when_frozen else "0"}

    def row_ticks(self) -> list:
        """The ticks of a whole run's rows: 0, then every K or those nearest 10^(i/N) (as colony
        works them out), and the last tick."""
        if not self.every.endswith("/decade"):
            every = int(self.every)
            return list(range(0, self.ticks, every)) + [self.ticks]
        per_decade = int(self.every.split("/")[0])
        ticks, step = [0], 0
        while True:
            at = math.floor(10.0 ** (step / per_decade) + 0.5)
            if at <= ticks[-1]:
                step += 1
            elif at >= self.ticks:
                return ticks + [self.ticks]
            else:
                ticks.append(at)


def file_name(run: tuple, whole: Whole = Whole()) -> str:
    """seed1-carriers10-loads300.csv; a dimension not given is not named, nor what colony does
    without being asked."""
    return "-".join(d.named(value) for d, value in zip(DIMENSIONS, run) if value is not None) + whole.named() + ".csv"


def colony_options(run: tuple) -> List[str]:
    options = []
    for dimension, value in zip(DIMENSIONS, run):
        if value is not None:
            options += [dimension.colony, value]
    return options


def told(run: tuple) -> str:
    """seed 1, 10 carriers, 300 loads, conserving rules."""
    return ", ".join(d.told.format(value) for d, value in zip(DIMENSIONS, run) if value is not None)


def as_fields(run: tuple) -> str:
    """The run as words, "-" for a dimension not given, and back."""
    return " ".join("-" if value is None else value for value in run)


def from_fields(words: Sequence[str]) -> tuple:
    return tuple(None if word == "-" else word for word in words)


_DIGITS = b"0123456789."
# The columns that change from row to row; those after the last of them are the same in every row.
_CHANGING = {"tick", "census", "ground", "carried", "heaps", "heaps4", "big_heaps", "largest", "mean_heap",
             "held", "frozen"}


def done_header(data: bytes, run: tuple, whole: Whole, known_whole: bool = False) -> Optional[str]:
    """The header of the stats file data (bytes) when it is the whole file colony writes for run
    given whole: CR LF line ends, one row a sample (whole.row_ticks(); ending frozen, those before
    the tick it ended at, found frozen, and that tick), every field as colony writes it. None when
    it is not.

    known_whole: data is what colony wrote whole for a run that ended well (the sweep ran it), so
    no row needs parsing: the first and last rows are checked field by field, and the others in a
    few passes over the bytes, each as long as the first's tail (the columns the same in every row),
    its commas and line end, the rest of its fields holding only what they hold."""
    if not data.endswith(b"\r\n"):
        return None
    end = data.find(b"\r\n")
    header = data[:end]
    names = [c.decode("ascii", "replace") for c in header.split(b",")]
    if tuple(names[: len(columns.FIRST)]) != columns.FIRST or "rules" not in names or len(set(names)) != len(names):
        return None
    by_column = whole.columns()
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
    row = re.compile(b",".join(fields) + rb"\r\n")
    if known_whole:
        return header.decode("ascii") if _counted_whole(data, end, names, row, _row_ticks(whole), whole) else None
    body = memoryview(data)[end + 2 :]
    wanted = [str(t).encode() for t in _row_ticks(whole)]
    rows = len(wanted)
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
    if whole.end_when_frozen and found and found[-1] != wanted[-1] and "frozen" in names:
        # Ended once found frozen: the rows due before that tick, then that tick's.
        last = data[data.rfind(b"\r\n", 0, len(data) - 2) + 2 : -2].split(b",")
        ended = int(found[-1])
        if not last[names.index("frozen")] or ended > whole.ticks:
            return None
        wanted = [t for t in wanted if int(t) < ended] + [found[-1]]
    return header.decode("ascii") if found == wanted else None


@functools.lru_cache(maxsize=8)
def _row_ticks(whole: Whole) -> tuple:
    """whole.row_ticks(), made once for the runs of a sweep rather than for each file."""
    return tuple(whole.row_ticks())


def _counted_whole(data, end, names, row, wanted, whole) -> bool:
    """wanted: the ticks of the rows (whole numbers)."""
    first = row.fullmatch(data, end + 2, data.find(b"\n", end + 2) + 1)
    last = row.fullmatch(data, data.rfind(b"\n", 0, len(data) - 1) + 1)
    if not (first and last and int(first[1]) == wanted[0]):
        return False
    rows = len(wanted)
    if int(last[1]) != wanted[-1]:
        ended = int(last[1])
        if not (whole.end_when_frozen and "frozen" in names and ended <= whole.ticks
                and last[0].split(b",")[names.index("frozen")]):
            return False
        rows = bisect.bisect_left(wanted, ended) + 1
    changing = max(number for number, name in enumerate(names) if name in _CHANGING or columns.kind(name) is
                   columns.OTHER) + 1
    fields = first[0][:-2].split(b",")
    start = end + 2  # the rows, each pass over them from there
    # The columns after the last that changes end each line, and those before the tick begin the
    # next, the same in every row: one pass finds each line's end and the next line's start
    # together (the first line's start and the last line's end are in the rows matched above).
    line_end = b"".join(b"," + field for field in fields[changing:]) + b"\r\n"
    lead = b",".join(fields[: names.index("tick")]) + b","
    if not data.endswith(line_end) or data.count(line_end + lead, start) != rows - 1:
        return False
    # No field is empty but the last that changes (frozen, until found) ...
    frozen_empty = b"," + line_end if names[changing - 1] == "frozen" and changing < len(names) else None
    if data.count(b",,", start) != (data.count(frozen_empty, start) if frozen_empty else 0):
        return False
    # ... and without their digits and points, the fields leave each row its commas, its rules
    # and what of the line's end is no digit, no more.
    shape = b",".join(fields[number] if columns.kind(name) is columns.RULE else b""
                      for number, name in enumerate(names[:changing])) + line_end.translate(None, _DIGITS)
    stripped = data.translate(None, _DIGITS)
    head = data[:start].translate(None, _DIGITS)
    return len(stripped) == len(head) + len(shape) * rows and stripped.startswith(head) and \
        stripped.endswith(shape * rows)
