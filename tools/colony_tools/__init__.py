"""colony's tools as a package: run colony, run a sweep, read colony's heap statistics, milestone,
summarise and plot them.

A notebook runs colony, or reads a sweep (or one run's --stats file), into a typed DataFrame:

    from colony_tools import milestones_of, read_sweep, run_colony, summarise
    runs = read_sweep("results/sweep.csv")            # or a list of files, read as one
    numbers = summarise(runs, at=["end", 100000])     # medians and shares with their intervals
    ends = milestones_of(runs)                        # one row a run
    one = run_colony(seed=5, ticks=100000, start="random")   # one.stats, one.field, one.report
    grid = run_sweep("results", seeds="1-20", carriers="5,20", ticks=100000)

numpy and pandas are imported only when a function is called, so that the tools can say which
Debian package is missing.
"""

from typing import TYPE_CHECKING, Any, Iterable, Optional, Union

if TYPE_CHECKING:
    import pandas as pd

    from .run import Run


def read_sweep(path: Union[str, Iterable[str]], columns: Optional[Iterable[str]] = None) -> "pd.DataFrame":
    """The rows of a stats file, a merged sweep.csv or a list of them (read as one), as a DataFrame
    typed by the header's columns, run by run, with the loads left and lost beside them
    (stats.read_sweep)."""
    from .stats import read_sweep as read

    return read(path, columns)


def milestones_of(frame: "pd.DataFrame") -> "pd.DataFrame":
    """One row a run of a frame read_sweep read: when its heaps first fell to 50, 20, 10, 5 and 1, when
    its ground emptied, when it froze, and its loads at the end (milestones.compute)."""
    from .milestones import compute

    return compute(frame)


def summarise(frame: "pd.DataFrame", **settings: Any) -> "pd.DataFrame":
    """colony-summary's numbers, one row a number, with their 95 % intervals (tables.summary: at,
    columns, resamples, seed)."""
    from .tables import summary as numbers

    return numbers(frame, **settings)


def run_colony(*, ticks: int, **options: Any) -> "Run":
    """One run of the installed colony, options as keyword arguments (seed=5, start="random",
    end_when_frozen=True ...): its stats, its last field as colour indices and its report's count
    (run.run_colony)."""
    from .run import run_colony as run

    return run(ticks=ticks, **options)


def run_sweep(results: str, **options: Any) -> "pd.DataFrame":
    """colony-sweep into the folder results, its options as keyword arguments (seeds="1-20",
    carriers="5,20", ticks=100000 ...); the merged sweep read (run.run_sweep)."""
    from .run import run_sweep as sweep

    return sweep(results, **options)


# Not named as the modules are: importing colony_tools.milestones would put the module in its place.
__all__ = ["read_sweep", "milestones_of", "summarise", "run_colony", "run_sweep"]
