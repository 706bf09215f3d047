"""The sweep's local engine: GNU parallel, on this machine or over ssh logins (--sshloginfile).

Here each run's stats file comes into the sweep's scratch folder; over logins it comes back on
standard output, so the same holds whether the machines share a file system or not. What comes is
checked, then moved into runs/ and kept in the ledger.
"""

import concurrent.futures
import ctypes
import os
import shlex
import signal
import subprocess
import sys
import threading
import time
from typing import Iterable, List, Optional, Sequence, Tuple

from . import runs as grid_runs
from .cli import grouped, shown
from .engine import STOPS, Plan
from .folders import Folder
from .ledger import litter
from .messages import ME, say

_PR_SET_PDEATHSIG = 1
_PR_SET_CHILD_SUBREAPER = 36
_LIBC = ctypes.CDLL(None, use_errno=True)  # loaded here: a child between fork and exec loads nothing

# GNU parallel ends its runs on SIGINT from its first moment; SIGTERM it ignores until its runs start.
ENGINE_STOP = signal.SIGINT
ENGINE_GRACE = 10  # seconds GNU parallel gets to end its runs before it is killed
STRAY_GRACE = 2  # seconds a run left over gets between SIGTERM and SIGKILL
STRAY_PATIENCE = 10  # seconds after which what will not die is given up on
# Run files taken at once: numpy's part of one (the milestones, without the GIL) overlaps the
# check of the next, so the runs that end together are not taken one after another.
TAKERS = 4


def _ends_with_parent(parent):
    """In the child: ENGINE_STOP when the sweep dies, however it dies (kill -9 too)."""

    def set_up():
        signal.pthread_sigmask(signal.SIG_UNBLOCK, STOPS)
        _LIBC.prctl(_PR_SET_PDEATHSIG, ENGINE_STOP, 0, 0, 0)
        if os.getppid() != parent:  # died before that took hold
            os._exit(128 + ENGINE_STOP)

    return set_up


def adopt_orphans() -> None:
    """Makes this process the one that the orphans of its descendants are given to, so that no run
    escapes it: GNU parallel puts each run in a process group of its own, and a run it was starting
    as it was stopped is one it does not know of yet."""
    _LIBC.prctl(_PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)


def descendants(root: int) -> List[Tuple[int, int, bool]]:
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


def end_descendants() -> bool:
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


LOGIN_TIMEOUT = 30  # seconds a login may go without answering, unless --login-timeout says


def bounded_ssh(ssh: str, timeout: Optional[int]) -> str:
    """The ssh command GNU parallel runs, given up on when the other end has said nothing for
    timeout seconds, connecting (ConnectTimeout) or during a run (three keepalives unanswered).
    What ssh is given first wins, so options the user gives in PARALLEL_SSH stand."""
    seconds = timeout or LOGIN_TIMEOUT
    alive = max(1, seconds // 3)
    return f"{ssh} -o ConnectTimeout={seconds} -o ServerAliveInterval={alive} -o ServerAliveCountMax=3"


# ssh as GNU parallel runs it ("SSH... LOGIN -- exec COMMAND"), noting the login when ssh gives
# up on it, for the sweep to tell.
NOTING_SSH = """\
"$@"
status=$?
if [ "$status" = 255 ]; then
  login= before=
  for word; do
    if [ "$word" = -- ]; then login=$before; break; fi
    before=$word
  done
  printf '%s\\n' "$login" >>"$COLONY_SWEEP_LOST"
fi
exit "$status"
"""


def login_count(path: str) -> int:
    """The logins of a login file, as GNU parallel reads it (no blank lines, no # comments)."""
    try:
        with open(path, encoding="utf-8", errors="replace") as file:
            return sum(1 for line in file if line.strip() and not line.lstrip().startswith("#"))
    except OSError:
        return 1


class Engine:
    def __init__(self, plan: Plan, scratch_name: str, scratch: Folder) -> None:
        self.plan = plan
        self.settings = plan.settings
        self.ledger = plan.ledger
        self.scratch_name = scratch_name
        self.scratch = scratch  # the sweep's scratch folder, held open
        self.process = None  # GNU parallel, while it runs
        self.splitter = None
        self.progress = None
        self.joblog = b""  # the job logs of this sweep's rounds, one header
        self.failed_there = {}  # run index: colony's status, of the runs that failed on a login
        self.lost = set()  # the logins told lost

    def run(self, todo: Sequence[int]) -> List[str]:
        self.run_parallel(todo)
        self.stop_progress()
        litter(self.plan.runs)
        failures = self.joblog_failures(self.scratch.read("joblog") or b"", todo)
        if self.scratch.exists("joblog"):
            log = self.scratch.read("joblog") or b""
            self.joblog += log if not self.joblog else log.split(b"\n", 1)[-1]
            self.scratch.remove("joblog")
            self.plan.results.write("joblog", self.joblog)
        return failures

    def stop(self) -> None:
        self.stop_progress(interrupted=True)
        if self.process:
            self.end_process()

    def job(self) -> str:
        """The shell command of one run, with GNU parallel's {1}, {2}... for its fields and {#} for
        its number in the list of runs to do.

        Here, colony writes its stats file into this sweep's scratch folder, and the job then says
        "#done NUMBER". Over logins, each job runs in a folder of its own (named before it is made,
        so that a signal at any point leaves none) on the machine that runs it and sends its stats
        file back on standard output, framed by "#run FIELDS" and "#end"; so the same holds whether
        the machines share a file system or not. Either way the word comes only when colony ended
        with status 0. Over logins a run that colony failed says "#failed STATUS FIELDS" and its
        job ends well: only a job whose login failed (ssh's 255) or broke off fails, and GNU
        parallel gives that to another machine."""
        options = []
        for number, (dimension, values) in enumerate(zip(grid_runs.DIMENSIONS, self.plan.grid.values), 1):
            if values is not None:
                options.append(f"{dimension.colony} {{{number}}}")
        given = (
            f"--display none --delay 0 {' '.join(options)}"
            f" {' '.join(self.settings.whole.colony_options())}"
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
            f' {run} --stats "$d/stats.csv" </dev/null >/dev/null;'
            f" s=$?; if [ $s = 0 ]; then echo '#run' {fields} && cat \"$d/stats.csv\" && echo '#end';"
            f" else echo '#failed' $s {fields}; fi"
        )

    def split(self, stream: Iterable[bytes], todo: Sequence[int]) -> None:
        """Turns what the engine says into run files. Only runs of todo are taken, by their number
        or their fields as this sweep wrote them; their names are this sweep's own, and nothing read
        reaches a shell."""
        wanted = {grid_runs.as_fields(self.plan.runs_list[i]).encode(): i for i in todo}
        index = None
        lines = []
        taken = []
        with concurrent.futures.ThreadPoolExecutor(TAKERS) as takers:
            for line in stream:
                if line.startswith(b"#done "):
                    number = line[6:].rstrip(b"\n")
                    if number.isdigit() and 1 <= int(number) <= len(todo):
                        taken.append(takers.submit(self.take_file, todo[int(number) - 1], number.decode() + ".csv"))
                elif line.startswith(b"#run "):
                    index = wanted.get(line[5:].rstrip(b"\n"))
                    lines = []
                elif line.startswith(b"#failed "):
                    status, _, fields = line[8:].rstrip(b"\n").partition(b" ")
                    failed = wanted.get(fields)
                    if failed is not None and status.isdigit():
                        self.failed_there[failed] = status.decode()
                elif line == b"#end\n":
                    if index is not None:
                        self.take(index, b"".join(lines))
                    index = None
                    lines = []
                elif index is not None:
                    lines.append(line)
        for each in taken:
            each.result()  # what went wrong taking a file is raised here, as it was before

    def take_file(self, index: int, name: str) -> None:
        """The run's stats file that colony wrote into the scratch folder, moved into runs/ when it
        is what colony writes."""
        data = self.scratch.read(name)
        # colony ended well, and writes its files whole: only counted, not parsed row by row.
        header = self.ledger.header(index, data, known_whole=True)
        if not header:
            with self.ledger.lock:
                self.ledger.bad_content.append(index)
            return
        try:
            try:
                self.scratch.move(name, self.plan.runs, self.plan.names[index])
            except OSError:  # runs/ on another file system
                self.plan.runs.write(self.plan.names[index], data)
        except OSError as error:
            say(f"cannot write {self.plan.results_shown}/runs/{self.plan.names[index]}: {shown(error.strerror)}")
            return
        self.ledger.keep(index, header, data)

    def take(self, index: int, data: bytes) -> None:
        header = self.ledger.header(index, data)
        if not header:
            with self.ledger.lock:
                self.ledger.bad_content.append(index)
            return
        try:
            self.plan.runs.write(self.plan.names[index], data)
        except OSError as error:
            say(f"cannot write {self.plan.results_shown}/runs/{self.plan.names[index]}: {shown(error.strerror)}")
            return
        self.ledger.keep(index, header, data)

    def run_parallel(self, todo: Sequence[int]) -> int:
        settings = self.settings
        with self.scratch.output("todo") as file:
            file.write("".join(grid_runs.as_fields(self.plan.runs_list[i]) + "\n" for i in todo).encode())
        command = ["parallel", "--will-cite", "--colsep", " ", "--joblog", self.scratch_path("joblog")]
        if settings.jobs:
            command += ["-j", str(settings.jobs)]
        if settings.sshloginfile:
            # A login that fails gives its run to another, each login at most once a run.
            # (--filter-hosts would drop a login whose shell prints anything, or any that is slow
            # to answer on a loaded machine.)
            logins = max(1, login_count(settings.sshloginfile))
            command += ["--sshloginfile", settings.sshloginfile, "--retries", str(logins)]
        else:
            # Each job says one short line, written whole, so nothing needs holding back.
            command += ["--ungroup"]
        command += ["-a", self.scratch_path("todo"), self.job()]
        env = dict(os.environ, COLONY_SWEEP_PROGRAM=settings.colony, COLONY_SWEEP_SCRATCH=self.scratch_path(".")[:-2])
        if settings.sshloginfile:
            # Run by sh, not executed itself: RESULTS may be on a noexec file system.
            self.scratch.write("ssh", NOTING_SSH.encode())
            ssh = bounded_ssh(os.environ.get("PARALLEL_SSH") or "ssh", settings.login_timeout)
            env["PARALLEL_SSH"] = f"sh {shlex.quote(self.scratch_path('ssh'))} {ssh}"
            env["COLONY_SWEEP_LOST"] = self.scratch_path("lost")
        adopt_orphans()
        # Held back while it starts, so that a signal finds it either not started or known.
        signal.pthread_sigmask(signal.SIG_BLOCK, STOPS)
        try:
            self.process = subprocess.Popen(
                command,
                stdin=subprocess.DEVNULL,
                stdout=subprocess.PIPE,
                env=env,
                preexec_fn=_ends_with_parent(os.getpid()),
            )
        finally:
            signal.pthread_sigmask(signal.SIG_UNBLOCK, STOPS)
        self.start_progress(len(todo))
        splitter = threading.Thread(target=self.split, args=(self.process.stdout, todo), daemon=True)
        self.splitter = splitter
        splitter.start()
        status = self.process.wait()
        self.end_process()
        return status

    def end_process(self) -> None:
        """Stops GNU parallel if it still runs, then ends whatever it left (a run holding the pipe
        would keep the splitter reading for ever), then lets the splitter take what was said."""
        if self.process and self.process.poll() is None:
            self.process.send_signal(ENGINE_STOP)
            try:
                self.process.wait(timeout=ENGINE_GRACE)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if not end_descendants():
            say("some runs would not end, not even on SIGKILL")
        if self.splitter:
            self.splitter.join(timeout=STRAY_PATIENCE)
            if self.splitter.is_alive():
                say("the runs' output is still held open; going on without the rest of it")
        if not (self.splitter and self.splitter.is_alive()):
            self.process.stdout.close()
        self.process = None
        self.splitter = None

    def scratch_path(self, name: str) -> str:
        return os.path.join(os.getcwd(), self.scratch_name, name)

    def joblog_failures(self, joblog: bytes, todo: Sequence[int]) -> List[str]:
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
            run = self.plan.runs_list[index]
            status, number = fields[6], fields[7]
            done = self.ledger.done() if done is None else done
            if index in self.failed_there and index not in done:
                lines.append(f"failed (status {shown(self.failed_there[index])}, signal 0): {grid_runs.told(run)}")
                continue
            if status != "0" or number != "0":
                lines.append(f"failed (status {shown(status)}, signal {shown(number)}): {grid_runs.told(run)}")
                continue
            if index not in done and index not in self.ledger.bad_content:
                lines.append(f"failed (ended well, but no stats came back): {grid_runs.told(run)}")
        return lines

    # --- progress ---

    def start_progress(self, total: int) -> None:
        """A thread that tells each login lost, as a line of its own, and on a terminal the progress
        line, once a second."""
        terminal = sys.stderr.isatty()
        if not (terminal or self.settings.sshloginfile):
            return
        stop = threading.Event()

        def report():
            start = time.monotonic()
            while not stop.wait(1):
                lost = self.tell_lost()
                if lost and terminal:
                    sys.stderr.write("\r\033[K")
                for line in lost:
                    say(line)
                if not terminal:
                    continue
                joblog = self.scratch.read("joblog") or b""
                rows = joblog.decode("utf-8", "replace").splitlines()[1:]
                finished = len(rows)
                failed = sum(1 for row in rows if row.split("\t")[6:8] not in (["0", "0"], [])) + len(self.failed_there)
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

    def tell_lost(self) -> List[str]:
        """Lines for the logins that ssh gave up on (its status 255: it could not log in, or the
        other end stopped answering) since last asked, each login once."""
        lines = []
        noted = (self.scratch.read("lost") or b"").decode("utf-8", "replace").splitlines()
        for login in noted:
            if login and login not in self.lost:
                self.lost.add(login)
                lines.append(
                    f"the login {shown(login)} failed or stopped answering; its runs go to the other logins"
                )
        return lines

    def stop_progress(self, interrupted: bool = False) -> None:
        if self.progress:
            stop, thread = self.progress
            stop.set()
            thread.join()
            self.progress = None
            if sys.stderr.isatty():
                sys.stderr.write("\r\033[K")
                sys.stderr.flush()
            # ssh ends with 255 on a signal too.
            for line in [] if interrupted else self.tell_lost():
                say(line)
