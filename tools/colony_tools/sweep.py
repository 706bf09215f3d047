"""colony-sweep: runs colony over a grid of seeds x carriers x loads (x rules), one stats file a run,
and merges them into one CSV. Started again, it runs only what is not done.

The grid and the run files are runs.py's, what is done ledger.py's; the engines that run the
missing runs, behind engine.py's interface, are GNU parallel (here or over ssh logins, parallel.py)
and Slurm job arrays (slurm.py).
"""

import os
import shutil
import signal
import sys
from typing import Any, Dict, List, Optional, Sequence, Set

from . import cli, lock as turns, merge as merged_files, parallel, slurm
from . import runs as grid_runs
from .cli import Refusal, grouped, shown
from .engine import STOPS, Plan
from .folders import Folder
from .ledger import Ledger, litter
from .messages import say

USAGE = """\
Usage: colony-sweep [OPTION]... [--] RESULTS
Run colony once for every seed x carriers x loads (x rules), each run's heap
statistics in RESULTS/runs/, then merge them into RESULTS/sweep.csv (one
header). A run that fails is reported and the others go on; started again,
the sweep runs only what is not done (a run's file is done when it is whole,
every field as colony writes it, and holds the ticks asked for).

{dimensions}  --ticks N           ticks a run, 1 up (default 100000)
  --stats-every K     ticks between stats rows, 1 up (default 1000); N/decade:
                      N rows a decade of ticks, evenly in log time (1 to 1000),
                      named in the run files
  --end-when-frozen   end each run once it is found frozen, named in the run
                      files
  -j, --jobs N        runs at once, 1 up (default: one per core)
  --sshloginfile FILE run on the machines listed there (GNU parallel's format);
                      colony must be installed on each; ssh's own options come
                      from PARALLEL_SSH (e.g. "ssh -F FILE")
  --login-timeout S   over ssh: a login that does not answer for S seconds,
                      connecting or while its run goes on, is given up and its
                      run given to another machine (default 30)
  --slurm             run on a Slurm cluster, as one job array (-j limits the
                      tasks running at once), and wait for it; the nodes need
                      colony and the file system that holds RESULTS
  --slurm-option OPT  pass OPT to sbatch as it is (--partition=short,
                      --time=00:15:00...); may be given again
  --no-wait           with --slurm: submit, print the job id and return; the
                      same command run again waits for the array and merges
  --colony PATH       the program to run (default: the colony beside this
                      script, or the one on PATH)
  -h, --help          show this help

A long option may be shortened to any beginning that no other option shares.
A LIST is numbers and ranges joined by commas: 1-5,10,20; a number listed
twice runs once. A grid is at most 1,000,000 runs. Two sweeps into one
RESULTS (or one runs/ folder) take turns: the second waits for the first.
Exit status: 0 when every run is done, 1 when some failed, 2 for a bad
command line, 69 when GNU parallel (or with --slurm, sbatch) is not
installed, 73 when a file of the sweep's own could not be made or written
(the runs done are kept, no merged file is left), 128 + N when ended by
signal N (the runs done are kept, nothing half-written is left; with
--slurm, the array is cancelled).
""".format(dimensions="".join(dimension.help for dimension in grid_runs.DIMENSIONS))

def login_file(path: str) -> str:
    if not (os.path.isfile(path) and os.access(path, os.R_OK)):
        raise Refusal(f"--sshloginfile: cannot read '{path}'", 2)
    return os.path.realpath(path)


def some_text(text: str) -> str:
    if text == "":
        raise ValueError
    return text


SPAN = "a whole number from 1 to 9999999999"


def rows_apart(text: str) -> str:
    """--stats-every K or N/decade, as colony takes it."""
    if text.endswith("/decade"):
        return f"{cli.whole(1, 1000)(text[: -len('/decade')])}/decade"
    return str(cli.whole(1, 9999999999)(text))
OPTIONS = [
    *(cli.Option(dimension.option[2:], None, str, "a LIST") for dimension in grid_runs.DIMENSIONS),
    cli.Option("ticks", None, cli.whole(1, 9999999999), SPAN),
    cli.Option("stats-every", None, rows_apart, SPAN + ", or N/decade (N 1 to 1000)"),
    cli.Option("end-when-frozen"),
    cli.Option("jobs", "j", cli.whole(1, 100000), "a whole number from 1 to 100000"),
    cli.Option("sshloginfile", None, login_file, "a file"),
    cli.Option("login-timeout", None, cli.whole(1, 86400), "a whole number of seconds from 1 to 86400"),
    cli.Option("slurm"),
    cli.Option("slurm-option", None, some_text, "an option of sbatch", repeated=True),
    cli.Option("no-wait"),
    cli.Option("colony", None, some_text, "a program"),
    cli.Option("help", "h", final=True),
]


class Interrupted(Exception):
    def __init__(self, number: int) -> None:
        super().__init__(number)
        self.number = number


class Settings:
    def __init__(self, values: Dict[str, Any], results: str) -> None:
        self.lists = {d.option: values[d.option[2:]] for d in grid_runs.DIMENSIONS if d.option[2:] in values}
        self.whole = grid_runs.Whole(values.get("ticks", 100000), values.get("stats-every", "1000"),
                                     values.get("end-when-frozen", False))
        self.jobs = values.get("jobs")
        self.sshloginfile = values.get("sshloginfile")
        self.login_timeout = values.get("login-timeout")
        self.slurm = values.get("slurm", False)
        self.slurm_options = values.get("slurm-option", [])
        self.no_wait = values.get("no-wait", False)
        self.colony = values.get("colony")
        self.results = results


def parse(argv: Sequence[str]) -> Settings:
    values, operands = cli.parse(argv, OPTIONS, ambiguous=cli.could_be)
    return Settings(values, cli.only_operand(operands, "RESULTS folder"))


def checked(settings: Settings, here: str) -> grid_runs.Grid:
    """The grid of settings, once the rest of the command line holds together and the engine is
    installed; settings.colony made absolute when it names a file."""
    grid = grid_runs.Grid(settings.lists)
    if not settings.slurm:
        if settings.no_wait:
            raise Refusal("--no-wait goes with --slurm", 2)
        if settings.slurm_options:
            raise Refusal("--slurm-option goes with --slurm", 2)
    elif settings.sshloginfile:
        raise Refusal("--slurm or --sshloginfile, not both", 2)
    if settings.login_timeout is not None and not settings.sshloginfile:
        raise Refusal("--login-timeout goes with --sshloginfile", 2)
    if settings.slurm:
        for command in ("sbatch", "squeue", "scancel", "scontrol"):
            if not shutil.which(command):
                raise Refusal(f"Slurm's {command} is needed: install the Debian package 'slurm-client'", 69)
    elif not shutil.which("parallel"):
        raise Refusal("GNU parallel is needed: install the Debian package 'parallel'", 69)
    colony = settings.colony
    if colony is None:
        colony = "colony"
        if not settings.sshloginfile:
            for candidate in (os.path.join(here, "colony"), os.path.join(here, "..", "build", "colony")):
                if os.access(candidate, os.X_OK) and os.path.isfile(candidate):
                    colony = candidate
                    break
    # The runs go from inside RESULTS, so a local program is named absolutely.
    if "/" in colony:
        if not (os.path.isfile(colony) and os.access(colony, os.X_OK)):
            raise Refusal(f"--colony: no program '{shown(colony)}'", 2)
        colony = os.path.realpath(colony)
    settings.colony = colony
    return grid


def lock(folder: Folder, shown_as: str) -> None:
    """Holds folder's lock until this process ends, first waiting for the sweep that holds it."""

    def waiting(whose):
        say(f"waiting for the other sweep into {shown_as} to end" + (f" ({shown(whose)})" if whose else ""))

    turns.hold(folder.fd, folder.path, waiting)


class Sweep:
    def __init__(self, settings: Settings, grid: grid_runs.Grid) -> None:
        self.settings = settings
        self.grid = grid
        runs_list = grid.runs()
        whole = settings.whole
        self.ledger = Ledger(runs_list, [grid_runs.file_name(run, whole) for run in runs_list], whole)
        self.results_shown = shown(settings.results if not settings.results.startswith("-") else "./" + settings.results)
        self.slurm = None  # answers for an array into RESULTS, whichever engine runs
        self.engine = None
        self.milestones_failed = False
        self.ahead = None  # the merge while the runs run

    # --- the whole sweep ---

    def run(self) -> int:
        settings = self.settings
        self.results = Folder.make(settings.results)
        self.runs = self.results.sub("runs")
        os.fchdir(self.results.fd)
        try:
            # One sweep at a time in RESULTS, and in its runs/ (which another RESULTS may share).
            lock(self.results, self.results_shown)
            lock(self.runs, self.results_shown + "/runs")
            return self.run_in_turn()
        finally:
            turns.release()

    def run_in_turn(self) -> int:
        settings = self.settings
        self.ledger.folder = self.runs
        plan = Plan(settings, self.grid, self.results, self.runs, self.results_shown, self.ledger)
        self.slurm = slurm.Engine(plan)
        if settings.slurm:
            self.engine = self.slurm
        try:
            awaited = self.slurm.await_earlier()
            others = [f"{self.results_shown}/runs/{shown(name)}" for name in litter(self.runs)]
            others += [f"{self.results_shown}/{shown(name)}" for name in self.results.tidy(
                name for name in self.results.names() if name.startswith(".sweep."))]
            if others:
                say(f"left as they are, another user's: {', '.join(others[:3])}"
                    + (f" and {grouped(len(others) - 3)} more" if len(others) > 3 else ""))
            # The engine's own scratch files, gone with the sweep (or with the next one).
            self.scratch_name, self.scratch = self.results.scratch(".sweep.")
            if not settings.slurm:
                self.engine = parallel.Engine(plan, self.scratch_name, self.scratch)
            try:
                return self.sweep(awaited)
            except Interrupted as interruption:
                return self.interrupted(interruption.number)
            finally:
                if self.ahead:
                    self.ahead.abandon()  # what was merged ahead and not put in place
                self.results.remove(self.scratch_name)
        except Interrupted as interruption:
            return self.interrupted(interruption.number, quietly=True)

    def sweep(self, awaited: bool) -> int:
        settings = self.settings
        total = len(self.ledger.names)
        self.ledger.load()
        self.ledger.check_done()
        done = self.ledger.done()
        todo = [i for i in range(total) if i not in done]
        say(f"{grouped(total)} runs, {grouped(total - len(todo))} already done")
        failures = []
        # The failures of the array waited for are told; with --slurm they are submitted again
        # only by the next sweep, not at once.
        array_failed = self.slurm.report(done) if awaited else 0
        if todo and not (settings.slurm and array_failed):
            self.results.remove("joblog")
            # The merge goes on while the runs run, the runs done before first.
            self.ahead = merged_files.Ahead(self.results, self.runs, self.ledger)
            self.ledger.on_keep = self.ahead.advance
            self.ahead.advance()
            for _round in (1, 2):
                failures += self.run_todo(todo)
                # The files of an older colony that the new runs have outdated, once more.
                done = self.ledger.done()
                todo = [i for i in self.ledger.headers if i not in done]
                if not todo:
                    break
        done = self.ledger.done()
        merged = self.merge(done)
        missing = total - len(done)
        if missing:
            for line in failures:
                say(line)
            if merged:
                say(f"{grouped(missing)} of {grouped(total)} runs not done; {self.results_shown}/sweep.csv holds the others")
            else:
                say(f"{grouped(missing)} of {grouped(total)} runs not done; no {self.results_shown}/sweep.csv")
            return 1
        say(f"{grouped(total)} runs done; merged into {self.results_shown}/sweep.csv")
        return 1 if self.milestones_failed else 0

    def run_todo(self, todo: List[int]) -> List[str]:
        """Runs the runs of todo; lines for those that failed."""
        self.ledger.bad_content = []
        failures = self.engine.run(todo)
        for index in self.ledger.bad_content:
            failures.append(f"failed (its stats are not what colony writes): {grid_runs.told(self.ledger.runs_list[index])}")
        return failures

    def merge(self, done: Set[int]) -> int:
        """Every done run's stats file in grid order, one header, into sweep.csv, and the milestones
        beside it; no run done, no merged file. The number of runs merged. A merge that fails leaves
        no merged file (an older grid's would look like this one's)."""
        try:
            self.ledger.save()
            if not done:
                self.drop_merged()
                return 0
            if not merged_files.write(self.results, self.runs, self.ledger, done, self.ahead) and \
                    self.ledger.milestone_row:
                say(f"no {self.results_shown}/{merged_files.MILESTONES}: a run's milestones could not be read")
                self.milestones_failed = True
        except OSError as error:
            try:
                self.drop_merged()
            except OSError:
                pass
            raise Refusal(f"cannot write {shown(error.filename)}: {shown(error.strerror)};"
                          f" the runs done are kept in {self.results_shown}/runs, no merged file is left",
                          cli.FILE_FAILED) from None
        return len(done)

    def drop_merged(self) -> None:
        merged_files.forget(self.results)
        for name in (merged_files.MERGED, merged_files.MILESTONES):
            self.results.remove(name)

    def interrupted(self, number: int, quietly: bool = False) -> int:
        """A signal ends the engine first, then this sweep, leaving no litter."""
        for each in STOPS:
            signal.signal(each, signal.SIG_IGN)
        # The engine first: nothing it started may go on writing once the sweep is gone.
        if self.engine:
            self.engine.stop()
        if self.slurm and self.slurm is not self.engine:
            self.slurm.stop()
        if not quietly:
            litter(self.runs)
            if self.settings.slurm:
                self.ledger.check_done()
            say(
                f"interrupted; {grouped(len(self.ledger.done()))} of {grouped(len(self.ledger.names))} runs done,"
                " started again the sweep goes on"
            )
        return 128 + number


def main(argv: Optional[Sequence[str]] = None, here: Optional[str] = None) -> int:
    argv = sys.argv[1:] if argv is None else argv
    here = here or os.path.dirname(os.path.realpath(sys.argv[0]))

    def ended_by(number, frame):
        raise Interrupted(number)

    for number in STOPS:
        signal.signal(number, ended_by)
    sweep = None
    try:
        try:
            settings = parse(argv)
            grid = checked(settings, here)
            sweep = Sweep(settings, grid)
            return sweep.run()
        except Interrupted as interruption:
            return 128 + interruption.number
    except cli.Help:
        sys.stdout.write(USAGE)
        return 0
    except Refusal as refusal:
        say(cli.refused(refusal))
        return refusal.status
    except OSError as error:
        # A file of the sweep's own (RESULTS, runs/, the scratch folder): the runs done are kept.
        say(f"cannot use {shown(error.filename or argv[-1])}: {shown(error.strerror)}")
        return cli.FILE_FAILED
