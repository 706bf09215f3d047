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
RULE = Kind("|".join(RULES), "|".join(RULES), "category")
TICK_OR_NONE = Kind(COUNT + "?", f"(?:{WHOLE})?", "Int64")  # empty until it happens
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
}


def kind(name):
    return COLUMNS.get(name, OTHER)
