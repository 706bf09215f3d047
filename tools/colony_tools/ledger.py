"""Which of a sweep's runs are done: a run's file in runs/ is done when it is whole and holds the
ticks asked for (runs.done_header). The sweep and its engines keep this one record of it."""

from . import lock, runs as grid_runs


class Ledger:
    def __init__(self, runs_list, names, whole):
        self.runs_list = runs_list
        self.names = names
        self.whole = whole  # what every run is given (runs.Whole)
        self.folder = None  # runs/, once the sweep has it open
        self.headers = {}  # run index: header of its done file
        self.bad_content = []  # runs that ended well but whose stats were not colony's

    def header(self, index, data):
        """The header of data when it is run index's done file, else None."""
        return data and grid_runs.done_header(data, self.runs_list[index], self.whole)

    def keep(self, index, header):
        self.headers[index] = header

    def check_file(self, index):
        header = self.header(index, self.folder.read(self.names[index]))
        if header:
            self.headers[index] = header
        else:
            self.headers.pop(index, None)

    def check_done(self, indices=None):
        """Those of the grid's runs that have a file, then those of them done."""
        present = set(self.folder.names())
        for index in range(len(self.names)) if indices is None else indices:
            if self.names[index] in present:
                self.check_file(index)
            else:
                self.headers.pop(index, None)

    def done(self):
        """The runs done and merged: a file of an older colony (fewer columns) is not merged with
        newer ones, but run again."""
        if not self.headers:
            return set()
        newest = max(self.headers.values(), key=lambda header: header.count(","))
        return {index for index, header in self.headers.items() if header == newest}


def litter(runs):
    """What a run broken off leaves: its unfinished file and the program's own temporaries, all
    hidden or .part. Nobody else writes there while we hold the lock and no array runs; what
    another user left is passed over, and its names returned."""
    return runs.tidy(name for name in runs.names()
                     if (name.startswith(".") or name.endswith(".part")) and name != lock.NAME)
