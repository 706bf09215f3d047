"""colony's tools as a package: run a sweep, read colony's heap statistics, milestone, summarise and plot them.

A notebook reads a sweep (or one run's --stats file) into a typed DataFrame:

    from colony_tools import read_sweep
    runs = read_sweep("results/sweep.csv")
"""


def read_sweep(path):
    """The rows of a stats file or a merged sweep.csv as a DataFrame, typed by the header's columns."""
    from .stats import read_sweep as read

    return read(path)


__all__ = ["read_sweep"]
