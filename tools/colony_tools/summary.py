"""colony-summary: per group of runs, medians with bootstrap intervals and shares with Wilson intervals."""

import io
import sys
from typing import Callable, List, Optional

from . import cli, requires

TOOL = "colony-summary"
DEFAULT_COLUMNS = "heaps,largest,ground,held,lost"

USAGE = f"""\
Usage: {TOOL} [OPTION]... [--] STATS.csv
Sum up colony's heap statistics (one --stats file, or the sweep.csv that
colony-sweep merges) for each group of runs (rules x carriers x loads x
ticks), over its seeds:
  - the median of each column at each point asked for, with its 95 %
    bootstrap interval over the seeds;
  - the median tick of each milestone (the first tick at or below 50, 20,
    10, 5 and 1 heaps, the tick the ground empties, the tick the run froze),
    a run that never got there counted as later than any;
  - the share of the runs that froze, whose ground emptied and that reached
    each heap count, with its 95 % Wilson interval.
As a table to read, or as CSV (--csv) with one row a number, each naming
its statistic and its interval.

  --at LIST           where the columns are taken: ticks, end (each run's
                      last sample) or milestones (reached_50, reached_20,
                      reached_10, reached_5, reached_1, ground_empty,
                      frozen), comma-separated (default end)
  --columns LIST      the columns, any of the file's or left (ground +
                      held), placed, lost, left_of_placed,
                      largest_of_placed, largest_of_left (default
                      {DEFAULT_COLUMNS})
  --csv               CSV on standard output, not the table
  -m, --milestones FILE
                      also write the milestones, one row a run, to FILE
  --resamples N       bootstrap resamples (default 2000)
  --seed N            the bootstrap's seed (default 1): the same file gives
                      the same numbers
  -h, --help          show this help

A tick takes each run's last sample at or before it; a run that ended
before it, or that never reached a milestone, is left out of that number
(each number says over how many runs).
An option may be shortened to a beginning that is no other option's.
Exit status: 0 when summed up, 1 when the file is not whole colony
statistics (the first line that is not a stats row is named) or cannot be
read, 2 for a bad command line (or a FILE that is the file read), 69 when a Python module it
needs is not installed (the Debian package is named), 73 when FILE could not
be written (it is left as it was).
"""


def names(what: str) -> Callable[[str], List[str]]:
    def convert(text: str) -> List[str]:
        items = text.split(",")
        if not all(items):
            raise ValueError
        return items

    return convert


OPTIONS = [
    cli.Option("at", None, names("at"), "ticks, end or milestones, comma-separated"),
    cli.Option("columns", None, names("columns"), "column names, comma-separated"),
    cli.Option("csv"),
    cli.Option("milestones", "m", str, "a file name"),
    cli.Option("resamples", None, cli.whole(1, 1_000_000), "a whole number from 1 to 1,000,000"),
    cli.Option("seed", None, cli.whole(0, 2**63 - 1), "a whole number from 0 up"),
    cli.Option("help", "h"),
]


def parse(argv: list) -> dict:
    values, operands = cli.parse(argv, OPTIONS)
    source = cli.only_operand(operands, "STATS file")
    points = []
    for point in values.get("at", ["end"]):
        if point.isascii() and point.isdigit() and len(point) <= 15:
            points.append(int(point))
        else:
            points.append(point)  # end or a milestone's name, checked against milestones.TICKS
    return {
        "source": source,
        "at": list(dict.fromkeys(points)),
        "columns": list(dict.fromkeys(values.get("columns", DEFAULT_COLUMNS.split(",")))),
        "csv": values.get("csv", False),
        "milestones": values.get("milestones"),
        "resamples": values.get("resamples", 2000),
        "seed": values.get("seed", 1),
    }


def main(argv: Optional[list] = None) -> int:
    """colony-summary with the arguments argv (the command line's when None); its exit status."""
    return cli.run(TOOL, USAGE, _main, argv)


def _main(argv):
    settings = parse(argv)
    requires.require_all(requires.SCIENCE, TOOL)
    from . import milestones, outputs, stats, tables

    for point in settings["at"]:
        if isinstance(point, str) and point != "end" and point not in milestones.TICKS:
            raise cli.Refusal(f"--at takes ticks, end or milestones, not '{point}'", 2)
    frame = stats.read_sweep(settings["source"], settings["columns"])
    for column in settings["columns"]:
        if column not in frame.columns or column in ("run", "seed", *stats.GROUP_KEYS) or (
                frame[column].dtype.kind not in "iuf" and str(frame[column].dtype) != "Int64"):
            known = [c for c in frame.attrs["header"] + list(stats.DERIVED) if c not in ("seed", *stats.GROUP_KEYS)]
            raise cli.Refusal(f"--columns: no number column '{column}' in {settings['source']} "
                              f"(there are {', '.join(known)})", 2)
    if "frozen" in settings["at"] and "frozen" not in frame.columns:
        raise cli.Refusal(f"--at frozen: {settings['source']} has no frozen column", 2)
    table = milestones.compute(frame)
    if settings["milestones"]:
        try:
            outputs.write_path(settings["milestones"], milestones.as_csv(table), reading=[settings["source"]])
        except OSError as error:
            raise cli.Refusal(f"cannot write '{settings['milestones']}': {error.strerror}", cli.FILE_FAILED) from None
    rows = tables.summarise(frame, table, settings)
    out = io.StringIO(newline="")
    if settings["csv"]:
        tables.write_csv(rows, out)
    else:
        tables.write_table(rows, out)
    sys.stdout.write(out.getvalue())
    sys.stdout.flush()
    return 0
