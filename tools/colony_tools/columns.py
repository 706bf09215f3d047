"""What each column of colony's stats file holds: the form colony writes its fields in, the looser
form a reader takes (a file merged or edited by hand), and its type once read.

Without numpy or pandas: the sweep checks its run files with it and needs neither.
"""

from typing import NamedTuple, Optional

RULES = ("faithful", "conserving")  # the rules' names, in the order they are shown
FIRST = ("seed", "carriers", "loads", "tick")  # how colony's header begins


class Kind(NamedTuple):
    written: str  # a field as colony writes it (regular expression)
    read: str  # a field as a reader takes it
    type: Optional[str]  # pandas' type once read; None: as it comes


COUNT = r"(?:0|[1-9][0-9]*)"
WHOLE = r"\d{1,15}"
NUMBER = Kind(COUNT, WHOLE, "int64")
MEAN = Kind(COUNT + r"\.[0-9][0-9]", WHOLE + r"(?:\.\d{1,15})?", "float64")
RULE = Kind(f"(?:{'|'.join(RULES)})", f"(?:{'|'.join(RULES)})", "category")
TICK_OR_NONE = Kind(COUNT + "?", f"(?:{WHOLE})?", "Int64")  # empty until it happens
FLAG = Kind("[01]", "[01]", "int64")
START = Kind(f"(?:random|{COUNT}:{COUNT})", r"(?:random|\d{1,5}:\d{1,5})", "category")  # --start, X:Y
SPACING = Kind(COUNT + "(?:/decade)?", WHOLE + "(?:/decade)?", "category")  # --stats-every as given
NAME = Kind(r"[0-9A-Za-z._+-]{1,64}", r"[0-9A-Za-z._+-]{1,64}", "category")  # version, commit
# A column added later and not named here: colony writes a count or nothing; a reader takes anything.
OTHER = Kind(COUNT + "?", r"[^,\r\n]*", None)

COLUMNS = {
    "seed": NUMBER,
    "carriers": NUMBER,
    "loads": NUMBER,
    "tick": NUMBER,
    "census": NUMBER,
    "ground": NUMBER,
    "carried": NUMBER,
    "heaps": NUMBER,
    "heaps4": NUMBER,
    "big_heaps": NUMBER,
    "largest": NUMBER,
    "mean_heap": MEAN,  # two decimals
    "rules": RULE,
    "held": NUMBER,
    "frozen": TICK_OR_NONE,  # the tick from which the run repeats
    "width": NUMBER,
    "height": NUMBER,
    # How the run was made, the same in every row of a run.
    "loads_placed": NUMBER,  # lying or held at tick 0
    "start": START,
    "stats_every": SPACING,
    "ticks": TICK_OR_NONE,  # the ticks asked for; empty: until a key
    "end_when_frozen": FLAG,
    "version": NAME,
    "commit": NAME,  # "unknown" when built without git; "-dirty" after it from a changed tree
}


def kind(name: str) -> Kind:
    """How column name is written, read and typed; a column not named here as OTHER."""
    return COLUMNS.get(name, OTHER)
