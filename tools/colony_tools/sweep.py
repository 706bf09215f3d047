"""colony-sweep: runs colony over a grid of seeds x carriers x loads (x rules), one stats file a run,
and merges them into one CSV. Started again, it runs only what is not done.

The grid and the run files are runs.py's; the engines that run the missing runs are GNU parallel
(here or over ssh logins, in this module) and Slurm job arrays (slurm.py).
"""

import ctypes
import functools
import os
import shlex
import shutil
import signal
import subprocess
import sys
import threading
import time

from . import cli, lock as turns
from . import runs as grid_runs
from .cli import Refusal, grouped, shown
from .folders import Folder

ME = "colony-sweep"
MILESTONES = "milestones.csv"  # beside sweep.csv, when numpy and pandas are there
FILE_FAILED = cli.FILE_FAILED
say = functools.partial(cli.say, ME)

USAGE = """\
Usage: colony-sweep [OPTION]... [--] RESULTS
Run colony once for every seed x carriers x loads (x rules), each run's heap
statistics in RESULTS/runs/, then merge them into RESULTS/sweep.csv (one
header). A run that fails is reported and the others go on; started again,
the sweep runs only what is not done (a run's file is done when it is whole,
every field as colony writes it, and holds the ticks asked for).

{dimensions}  --ticks N           ticks a run, 1 up (default 100000)
  --stats-every K     ticks between stats rows, 1 up (default 1000)
  -j, --jobs N        runs at once, 1 up (default: one per core)
  --sshloginfile FILE run on the machines listed there (GNU parallel's format);
                      colony must be installed on each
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

def login_file(path):
    if not (os.path.isfile(path) and os.access(path, os.R_OK)):
        raise Refusal(f"--sshloginfile: cannot read '{path}'", 2)
    return os.path.realpath(path)


def some_text(text):
    if text == "":
        raise ValueError
    return text


SPAN = "a whole number from 1 to 9999999999"
OPTIONS = [
    *(cli.Option(dimension.option[2:], None, str, "a LIST") for dimension in grid_runs.DIMENSIONS),
    cli.Option("ticks", None, cli.whole(1, 9999999999), SPAN),
    cli.Option("stats-every", None, cli.whole(1, 9999999999), SPAN),
    cli.Option("jobs", "j", cli.whole(1, 100000), "a whole number from 1 to 100000"),
    cli.Option("sshloginfile", None, login_file, "a file"),
    cli.Option("slurm"),
    cli.Option("slurm-option", None, some_text, "an option of sbatch", repeated=True),
    cli.Option("no-wait"),
    cli.Option("colony", None, some_text, "a program"),
    cli.Option("help", "h", final=True),
]


class Interrupted(Exception):
    def __init__(self, number):
        super().__init__(number)
        self.number = number


class Settings:
    def __init__(self, values, results):
        self.lists = {d.option: values[d.option[2:]] for d in grid_runs.DIMENSIONS if d.option[2:] in values}
        self.ticks = values.get("ticks", 100000)
        self.every = values.get("stats-every", 1000)
        self.jobs = values.get("jobs")
        self.sshloginfile = values.get("sshloginfile")
        self.slurm = values.get("slurm", False)
        self.slurm_options = values.get("slurm-option", [])
        self.no_wait = values.get("no-wait", False)
        self.colony = values.get("colony")
        self.results = results


def parse(argv):
    values, operands = cli.parse(argv, OPTIONS, ambiguous=cli.could_be)
    return Settings(values, cli.only_operand(operands, "RESULTS folder"))


def checked(settings, here):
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


def lock(folder, shown_as):
    """Holds folder's lock until this process ends, first waiting for the sweep that holds it."""

    def waiting(whose):
        say(f"waiting for the other sweep into {shown_as} to end" + (f" ({shown(whose)})" if whose else ""))

    turns.hold(folder.fd, folder.path, waiting)


def litter(runs):
    """What a run broken off leaves: its unfinished file and the program's own temporaries, all
    hidden or .part. Nobody else writes there while we hold the lock and no array runs; what
    another user left is passed over, and its names returned."""
    return runs.tidy(name for name in runs.names()
                     if (name.startswith(".") or name.endswith(".part")) and name != turns.NAME)


_PR_SET_PDEATHSIG = 1
_PR_SET_CHILD_SUBREAPER = 36
_LIBC = ctypes.CDLL(None, use_errno=True)  # loaded here: a child between fork and exec loads nothing

STOPS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT)  # the signals that end a sweep
# GNU parallel ends its runs on SIGINT from its first moment; SIGTERM it ignores until its runs start.
ENGINE_STOP = signal.SIGINT
ENGINE_GRACE = 10  # seconds GNU parallel gets to end its runs before it is killed
STRAY_GRACE = 2  # seconds a run left over gets between SIGTERM and SIGKILL
STRAY_PATIENCE = 10  # seconds after which what will not die is given up on


def _ends_with_parent(parent):
    """In the child: ENGINE_STOP when the sweep dies, however it dies (kill -9 too)."""

    def set_up():
        signal.pthread_sigmask(signal.SIG_UNBLOCK, STOPS)
        _LIBC.prctl(_PR_SET_PDEATHSIG, ENGINE_STOP, 0, 0, 0)
        if os.getppid() != parent:  # died before that took hold
            os._exit(128 + ENGINE_STOP)

    return set_up


def adopt_orphans():
    """Makes this process the one that the orphans of its descendants are given to, so that no run
    escapes it: GNU parallel puts each run in a process group of its own, and a run it was starting
    as it was stopped is one it does not know of yet."""
    _LIBC.prctl(_PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)


def descendants(root):
    """(pid, parent, zombie) of every process under root, from /proc."""
    children = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat", "rb") as file:
                fields = file.read().rsplit(b")", 1)[1].split()
        except (OSError, IndexError):
            continue
        children.setdefault(int(fields[1]), []).append((int(name), fields[0] == b"Z"))
    found = []
    parents = [root]
    while parents:
        parent = parents.pop()
        for pid, zombie in children.get(parent, ()):
            found.append((pid, parent, zombie))
            parents.append(pid)
    return found


def end_descendants():
    """Ends every process under this one (SIGTERM, then SIGKILL after a grace) and reaps those that
    came to it; whether none is left."""
    me = os.getpid()
    start = time.monotonic()
    sent = set()
    while True:
        live = []
        for pid, parent, zombie in descendants(me):
            if not zombie:
                live.append(pid)
            elif parent == me:
                try:
                    os.waitpid(pid, os.WNOHANG)
                except ChildProcessError:
                    pass
        if not live:
            return True
        waited = time.monotonic() - start
        if waited > STRAY_PATIENCE:
            return False
        number = signal.SIGTERM if waited < STRAY_GRACE else signal.SIGKILL
        for pid in live:
            if (pid, number) not in sent:
                sent.add((pid, number))
                try:
                    os.kill(pid, number)
                except ProcessLookupError:
                    pass
        time.sleep(0.02)


class Sweep:
    def __init__(self, settings, grid):
        self.settings = settings
        self.grid = grid
        self.runs_list = grid.runs()
        self.names = [grid_runs.file_name(run) for run in self.runs_list]
        self.results_shown = shown(settings.results if not settings.results.startswith("-") else "./" + settings.results)
        self.headers = {}  # run index: header of its done file
        self.engine = None  # GNU parallel, while it runs
        self.splitter = None
        self.progress = None
        self.array = None  # the Slurm array running into RESULTS, while one does
        self.bad_content = []  # runs that ended well but whose stats were not colony's
        self.milestones_failed = False

    # --- what is done ---

    def check_file(self, index):
        data = self.runs.read(self.names[index])
        header = data and grid_runs.done_header(data, self.runs_list[index], self.settings.ticks, self.settings.every)
        if header:
            self.headers[index] = header
        else:
            self.headers.pop(index, None)

    def check_done(self, indices=None):
        """Those of the grid's runs that have a file, then those of them done."""
        present = set(self.runs.names())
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

    # --- the local engine ---

    def job(self):
        """The shell command of one run, with GNU parallel's {1}, {2}... for its fields and {#} for
        its number in the list of runs to do.

        Here, colony writes its stats file into this sweep's scratch folder, and the job then says
        "#done NUMBER". Over logins, each job runs in a folder of its own (named before it is made,
        so that a signal at any point leaves none) on the machine that runs it and sends its stats
        file back on standard output, framed by "#run FIELDS" and "#end"; so the same holds whether
        the machines share a file system or not. Either way the word comes only when colony ended
        with status 0."""
        options = []
        for number, (dimension, values) in enumerate(zip(grid_runs.DIMENSIONS, self.grid.values), 1):
            if values is not None:
                options.append(f"{dimension.colony} {{{number}}}")
        given = (
            f"--display none --delay 0 {' '.join(options)}"
            f" --ticks {self.settings.ticks} --stats-every {self.settings.every}"
        )
        if not self.settings.sshloginfile:
            # Paths come through the environment: GNU parallel would read braces in them as its own.
            return (
                f'"$COLONY_SWEEP_PROGRAM" {given} --stats "$COLONY_SWEEP_SCRATCH/{{#}}.csv" </dev/null >/dev/null'
                " && echo '#done' {#}"
            )
        run = f"{shlex.quote(self.settings.colony)} {given}"
        # A signal's trap first ignores the others: GNU parallel may send two at once, and the
        # second must not cut the folder's removal short.
        fields = " ".join(f"{{{number}}}" for number in range(1, len(grid_runs.DIMENSIONS) + 1))
        return (
            "d=; end='trap \"\" HUP INT PIPE TERM; rm -rf \"$d\"'; trap \"$end\" EXIT;"
            ' trap "$end; exit 129" HUP; trap "$end; exit 130" INT; trap "$end; exit 141" PIPE;'
            ' trap "$end; exit 143" TERM;'
            ' d=${TMPDIR:-/tmp}/colony-run.$$.${RANDOM-0}; mkdir -m 700 "$d" || { d=; exit 70; };'
            f' {run} --stats "$d/stats.csv" </dev/null >/dev/null'
            f" && echo '#run' {fields} && cat \"$d/stats.csv\" && echo '#end'"
        )

    def split(self, stream, todo):
        """Turns what the engine says into run files. Only runs of todo are taken, by their number
        or their fields as this sweep wrote them; their names are this sweep's own, and nothing read
        reaches a shell."""
        wanted = {grid_runs.as_fields(self.runs_list[i]).encode(): i for i in todo}
        index = None
        lines = []
        for line in stream:
            if line.startswith(b"#done "):
                number = line[6:].rstrip(b"\n")
                if number.isdigit() and 1 <= int(number) <= len(todo):
                    self.take_file(todo[int(number) - 1], number.decode() + ".csv")
            elif line.startswith(b"#run "):
                index = wanted.get(line[5:].rstrip(b"\n"))
                lines = []
            elif line == b"#end\n":
                if index is not None:
                    self.take(index, b"".join(lines))
                index = None
                lines = []
            elif index is not None:
                lines.append(line)

    def take_file(self, index, name):
        """The run's stats file that colony wrote into the scratch folder, moved into runs/ when it
        is what colony writes."""
        data = self.scratch.read(name)
        header = data and grid_runs.done_header(data, self.runs_list[index], self.settings.ticks, self.settings.every)
        if not header:
            self.bad_content.append(index)
            return
        try:
            try:
                self.scratch.move(name, self.runs, self.names[index])
            except OSError:  # runs/ on another file system
                self.runs.write(self.names[index], data)
        except OSError as error:
            say(f"cannot write {self.results_shown}/runs/{self.names[index]}: {shown(error.strerror)}")
            return
        self.headers[index] = header

    def take(self, index, data):
        run = self.runs_list[index]
        header = grid_runs.done_header(data, run, self.settings.ticks, self.settings.every)
        if not header:
            self.bad_content.append(index)
            return
        try:
            self.runs.write(self.names[index], data)
        except OSError as error:
            say(f"cannot write {self.results_shown}/runs/{self.names[index]}: {shown(error.strerror)}")
            return
        self.headers[index] = header

    def run_parallel(self, todo):
        settings = self.settings
        with self.scratch.output("todo") as file:
            file.write("".join(grid_runs.as_fields(self.runs_list[i]) + "\n" for i in todo).encode())
        command = ["parallel", "--will-cite", "--colsep", " ", "--joblog", self.scratch_path("joblog")]
        if settings.jobs:
            command += ["-j", str(settings.jobs)]
        if settings.sshloginfile:
            command += ["--sshloginfile", settings.sshloginfile]
        else:
            # Each job says one short line, written whole, so nothing needs holding back.
            command += ["--ungroup"]
        command += ["-a", self.scratch_path("todo"), self.job()]
        env = dict(os.environ, COLONY_SWEEP_PROGRAM=settings.colony, COLONY_SWEEP_SCRATCH=self.scratch_path(".")[:-2])
        adopt_orphans()
        # Held back while it starts, so that a signal finds it either not started or known.
        signal.pthread_sigmask(signal.SIG_BLOCK, STOPS)
        try:
            self.engine = subprocess.Popen(
                command,
                stdin=subprocess.DEVNULL,
                stdout=subprocess.PIPE,
                env=env,
                preexec_fn=_ends_with_parent(os.getpid()),
            )
        finally:
            signal.pthread_sigmask(signal.SIG_UNBLOCK, STOPS)
        self.start_progress(len(todo))
        splitter = threading.Thread(target=self.split, args=(self.engine.stdout, todo), daemon=True)
        self.splitter = splitter
        splitter.start()
        status = self.engine.wait()
        self.end_engine()
        return status

    def end_engine(self):
        """Stops GNU parallel if it still runs, then ends whatever it left (a run holding the pipe
        would keep the splitter reading for ever), then lets the splitter take what was said."""
        if self.engine and self.engine.poll() is None:
            self.engine.send_signal(ENGINE_STOP)
            try:
                self.engine.wait(timeout=ENGINE_GRACE)
            except subprocess.TimeoutExpired:
                self.engine.kill()
                self.engine.wait()
        if not end_descendants():
            say("some runs would not end, not even on SIGKILL")
        if self.splitter:
            self.splitter.join(timeout=STRAY_PATIENCE)
            if self.splitter.is_alive():
                say("the runs' output is still held open; going on without the rest of it")
        if not (self.splitter and self.splitter.is_alive()):
            self.engine.stdout.close()
        self.engine = None
        self.splitter = None

    def scratch_path(self, name):
        return os.path.join(os.getcwd(), self.scratch_name, name)

    def joblog_failures(self, joblog, todo):
        """A line for each run of the job log that failed, as "failed (status S, signal G): RUN",
        and for each that ended well but whose stats never came back (GNU parallel reports a job
        its remote wrapper could not start, say for want of SHELL there, as ended well)."""
        lines = []
        done = None
        for row in joblog.decode("utf-8", "replace").splitlines()[1:]:
            fields = row.split("\t")
            if len(fields) < 9 or not fields[0].isdigit() or not 1 <= int(fields[0]) <= len(todo):
                continue
            index = todo[int(fields[0]) - 1]
            run = self.runs_list[index]
            status, number = fields[6], fields[7]
            if status != "0" or number != "0":
                lines.append(f"failed (status {shown(status)}, signal {shown(number)}): {grid_runs.told(run)}")
                continue
            done = self.done() if done is None else done
            if index not in done and index not in self.bad_content:
                lines.append(f"failed (ended well, but no stats came back): {grid_runs.told(run)}")
        return lines

    # --- progress ---

    def start_progress(self, total):
        if not sys.stderr.isatty():
            return
        stop = threading.Event()

        def report():
            start = time.monotonic()
            while not stop.wait(1):
                joblog = self.scratch.read("joblog") or b""
                rows = joblog.decode("utf-8", "replace").splitlines()[1:]
                finished = len(rows)
                failed = sum(1 for row in rows if row.split("\t")[6:8] not in (["0", "0"], []))
                elapsed = time.monotonic() - start
                if finished == 0:
                    left = "time left not known yet"
                else:
                    seconds = int(elapsed * (total - finished) / finished)
                    if seconds < 90:
                        left = f"about {seconds} s left"
                    elif seconds < 5400:
                        left = f"about {(seconds + 30) // 60} min left"
                    else:
                        left = f"about {grouped((seconds + 1800) // 3600)} h left"
                sys.stderr.write(
                    f"\r\033[K{ME}: {grouped(finished)} of {grouped(total)} runs done, {grouped(failed)} failed, {left}"
                )
                sys.stderr.flush()

        thread = threading.Thread(target=report, daemon=True)
        thread.start()
        self.progress = (stop, thread)

    def stop_progress(self):
        if self.progress:
            stop, thread = self.progress
            stop.set()
            thread.join()
            self.progress = None
            sys.stderr.write("\r\033[K")
            sys.stderr.flush()

    # --- the whole sweep ---

    def run(self):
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

    def run_in_turn(self):
        from . import slurm

        self.slurm = slurm.Engine(self)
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
            try:
                return self.sweep(awaited)
            except Interrupted as interruption:
                return self.interrupted(interruption.number)
            finally:
                self.results.remove(self.scratch_name)
        except Interrupted as interruption:
            return self.interrupted(interruption.number, quietly=True)

    def sweep(self, awaited):
        settings = self.settings
        total = len(self.runs_list)
        self.check_done()
        done = self.done()
        todo = [i for i in range(total) if i not in done]
        say(f"{grouped(total)} runs, {grouped(total - len(todo))} already done")
        failures = []
        # The failures of the array waited for are told; with --slurm they are submitted again
        # only by the next sweep, not at once.
        array_failed = self.slurm.report(done) if awaited else 0
        if todo and not (settings.slurm and array_failed):
            self.results.remove("joblog")
            joblog = b""
            for _round in (1, 2):
                failures += self.run_todo(todo)
                if not settings.slurm and self.scratch.exists("joblog"):
                    log = self.scratch.read("joblog") or b""
                    joblog += log if not joblog else log.split(b"\n", 1)[-1]
                    self.scratch.remove("joblog")
                    self.scratch.write("joblog.all", joblog)
                    self.scratch.move("joblog.all", self.results, "joblog")
                # The files of an older colony that the new runs have outdated, once more.
                done = self.done()
                todo = [i for i in self.headers if i not in done]
                if not todo:
                    break
        done = self.done()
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

    def run_todo(self, todo):
        """Runs the runs of todo; lines for those that failed."""
        failures = []
        self.bad_content = []
        if not self.settings.slurm:
            self.run_parallel(todo)
            self.stop_progress()
            litter(self.runs)
            failures += self.joblog_failures(self.scratch.read("joblog") or b"", todo)
        else:
            self.slurm.awaited = None
            self.slurm.run(todo)
            litter(self.runs)
            self.check_done(todo)
            if self.slurm.awaited:
                failures += self.slurm.failures(self.slurm.awaited, self.done())
        for index in self.bad_content:
            failures.append(f"failed (its stats are not what colony writes): {grid_runs.told(self.runs_list[index])}")
        return failures

    def merge(self, done):
        """Every done run's stats file in grid order, one header, into sweep.csv, and the milestones
        beside it; no run done, no merged file. The number of runs merged. A merge that fails leaves
        no merged file (an older grid's would look like this one's)."""
        try:
            if not done:
                self.drop_merged()
                return 0
            with self.results.output("sweep.csv") as out:
                first = True
                for index in sorted(done):
                    data = self.runs.read(self.names[index]) or b""
                    out.write(data if first else data[data.find(b"\n") + 1 :])
                    first = False
            self.write_milestones()
        except OSError as error:
            try:
                self.drop_merged()
            except OSError:
                pass
            raise Refusal(f"cannot write {shown(error.filename)}: {shown(error.strerror)};"
                          f" the runs done are kept in {self.results_shown}/runs, no merged file is left",
                          FILE_FAILED)
        return len(done)

    def drop_merged(self):
        self.results.remove("sweep.csv")
        self.results.remove(MILESTONES)

    def write_milestones(self):
        try:
            from . import milestones, stats
        except ImportError:  # no numpy or pandas: no milestones, and none of an older grid
            self.results.remove(MILESTONES)
            return
        try:
            data = milestones.as_csv(milestones.compute(stats.read_sweep("sweep.csv")))
        except (Refusal, ValueError) as error:
            self.results.remove(MILESTONES)
            say(f"no {self.results_shown}/{MILESTONES}: {shown(error)}")
            self.milestones_failed = True
            return
        self.results.write(MILESTONES, data)

    def interrupted(self, number, quietly=False):
        """A signal ends the engine first, then this sweep, leaving no litter."""
        for each in STOPS:
            signal.signal(each, signal.SIG_IGN)
        self.stop_progress()
        if self.array:
            self.slurm.cancel()
        if self.engine:
            self.end_engine()
        if not quietly:
            litter(self.runs)
            if self.settings.slurm:
                self.check_done()
            say(
                f"interrupted; {grouped(len(self.done()))} of {grouped(len(self.runs_list))} runs done,"
                " started again the sweep goes on"
            )
        return 128 + number


def main(argv=None, here=None):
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
        say(str(refusal))
        return refusal.status
    except OSError as error:
        # A file of the sweep's own (RESULTS, runs/, the scratch folder): the runs done are kept.
        say(f"cannot use {shown(error.filename or argv[-1])}: {shown(error.strerror)}")
        return FILE_FAILED
