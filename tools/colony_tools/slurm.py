"""The sweep's Slurm engine: the runs still to do as one job array, several runs a task.

A sweep's array is described in RESULTS/slurm/: job.sh (the job script), runs (its runs, one
"FILE COLONY-OPTIONS..." a line; task I runs lines I*PER+1 to I*PER+PER), job ("ID PER"), logs/
(one log a task), failed/ (the status of each run that failed) and done/ (the runs done,
which a task requeued skips). The tasks write their runs/ files themselves: the nodes share this
file system.

Whatever the engine, an array of an earlier sweep into RESULTS is waited for here (await_earlier).
"""

import ctypes
import math
import os
import select
import shlex
import subprocess
import sys
import time
from typing import Dict, List, Optional, Sequence, Set, Tuple

from . import runs as grid_runs
from .cli import Refusal, counted, shown
from .engine import Plan
from .folders import Folder
from .ledger import litter
from .messages import ME, say
from .slurm_faults import Faults

FAILED_STATES = {"F", "TO", "NF", "OOM", "CA", "BF", "DL", "PR"}
ENDED_AS = {
    "CA": "its task was cancelled",
    "TO": "its task ran out of time",
    "OOM": "its task ran out of memory",
    "NF": "its node failed",
}


NODES_EVERY = 2  # seconds between looks at the nodes' states while an array runs
ASK_PATIENCE = 60  # seconds squeue or sinfo may take: a controller may accept and never answer


class NoAnswer(Exception):
    pass


class Array:
    def __init__(self, job: str, per: int, names: List[str]) -> None:
        self.job = job
        self.per = per
        self.names = names  # the run files, in the order of slurm/runs
        self.states = []  # (task, state) when last asked
        self.begins = {}  # task: when Slurm lets it start (pending) or started it, as squeue's %S

    @property
    def tasks(self) -> int:
        return (len(self.names) + self.per - 1) // self.per


def slices(count: int, max_array: int, slots: int) -> Tuple[int, int]:
    """(runs a task, tasks): as few tasks as keep every slot busy, so that a task's start is paid
    once for several runs, and never more than an array takes."""
    per = max(math.ceil(count / max_array), math.ceil(count / max(1, slots)))
    return per, math.ceil(count / per)


class Watch:
    """Wakes when a file appears in one of the folders watched (inotify), or after a time."""

    IN_CLOSE_WRITE, IN_MOVED_TO, IN_CREATE = 0x8, 0x80, 0x100

    def __init__(self, paths: Sequence[str]) -> None:
        self.fd = None
        try:
            libc = ctypes.CDLL(None, use_errno=True)
            fd = libc.inotify_init1(os.O_CLOEXEC | os.O_NONBLOCK)
            if fd < 0:
                return
            for path in paths:
                libc.inotify_add_watch(fd, path.encode(), self.IN_CLOSE_WRITE | self.IN_MOVED_TO | self.IN_CREATE)
            self.fd = fd
        except (OSError, AttributeError):
            self.fd = None

    def wait(self, seconds: float) -> bool:
        """Whether a file appeared within seconds."""
        if self.fd is None:
            time.sleep(seconds)
            return False
        ready, _, _ = select.select([self.fd], [], [], seconds)
        if not ready:
            return False
        while True:
            try:
                if not os.read(self.fd, 65536):
                    break
            except BlockingIOError:
                break
        return True

    def close(self) -> None:
        if self.fd is not None:
            os.close(self.fd)


class Engine:
    def __init__(self, plan: Plan) -> None:
        self.plan = plan
        self.settings = plan.settings
        self.awaited = None  # the array last waited for
        self.array = None  # the array running into RESULTS, while one does and a signal cancels it
        self.here = os.getcwd()  # RESULTS, as Slurm reports a job's working folder

    def run(self, todo: Sequence[int]) -> List[str]:
        self.awaited = None
        self.submit(todo)
        litter(self.plan.runs)
        self.plan.ledger.check_done(todo)
        return self.failures(self.awaited, self.plan.ledger.done()) if self.awaited else []

    def stop(self) -> None:
        if self.array:
            self.cancel()

    # --- asking Slurm ---

    def states(self, array: Array) -> List[Tuple[int, str]]:
        """(task, state) of array's tasks, and in array.begins when each pending one may start. A
        job that Slurm has forgotten has none, and neither has another's job of that number
        (working elsewhere): both are over for this sweep."""
        try:
            done = subprocess.run(
                ["squeue", "-h", "-j", array.job, "-r", "-t", "all", "-o", "%K %t %S %Z"],
                stdin=subprocess.DEVNULL,
                capture_output=True,
                timeout=ASK_PATIENCE,
            )
        except subprocess.TimeoutExpired:
            raise NoAnswer(f"squeue did not answer within {ASK_PATIENCE} s") from None
        out = (done.stdout + done.stderr).decode("utf-8", "replace")
        if done.returncode != 0:
            if "Invalid job id" in out:
                return []
            raise NoAnswer(out.strip())
        found = []
        array.begins = {}
        for line in done.stdout.decode("utf-8", "replace").splitlines():
            fields = line.split(" ", 3)
            if len(fields) == 4 and fields[0].isdigit() and fields[1].isalpha() and fields[3] == self.here:
                found.append((int(fields[0]), fields[1]))
                array.begins[int(fields[0])] = fields[2]
        return found

    @staticmethod
    def counts(states: Sequence[Tuple[int, str]]) -> Tuple[int, int, int]:
        """(pending, running, failed); running is every task on its way."""
        pending = sum(1 for _, state in states if state == "PD")
        failed = sum(1 for _, state in states if state in FAILED_STATES)
        running = sum(1 for _, state in states if state not in FAILED_STATES and state not in ("PD", "CD"))
        return pending, running, failed

    def running(self, array: Array) -> bool:
        pending, running, _ = self.counts(self.states(array))
        return pending + running > 0

    def outcomes_missing(self, array: Array) -> int:
        """How many of array's runs have neither their file nor a failed status yet."""
        present = set(self.plan.runs.names())
        try:
            failed = set(self.slurm_folder().sub("failed").names())
        except OSError:
            failed = set()
        return sum(1 for name in array.names if name not in present and name not in failed)

    def wait(self, array: Array) -> None:
        """Until no task of array is left to run, with a line of progress on a terminal and a line
        of its own for each trouble (slurm_faults.py). Slurm is asked when a run's file or failure
        appears, and otherwise every few seconds (a task may end without either: cancelled, out
        of time)."""
        terminal = sys.stderr.isatty()
        faults = Faults(array.job)
        nodes_asked = None
        watch = Watch([os.path.join(self.here, "runs"), os.path.join(self.here, "slurm", "failed")])

        def tell(lines):
            for line in lines:
                if terminal:
                    sys.stderr.write("\r\033[K")
                say(line)

        try:
            while True:
                try:
                    array.states = self.states(array)
                    tell(faults.answer(True))
                    tell(faults.tasks(array.states, array.begins))
                    pending, running, failed = self.counts(array.states)
                    if pending + running == 0:
                        break
                    done = array.tasks - pending - running - failed
                    line = f"Slurm job {array.job}: {done} done, {running} running, {pending} pending, {failed} failed"
                except NoAnswer:
                    tell(faults.answer(False))
                    line = f"Slurm job {array.job}: Slurm does not answer; asking again"
                if nodes_asked is None or time.monotonic() - nodes_asked >= NODES_EVERY:
                    nodes_asked = time.monotonic()
                    tell(faults.node_states(self.node_listing()))
                if terminal:
                    sys.stderr.write(f"\r{ME}: {line}\033[K")
                    sys.stderr.flush()
                if self.outcomes_missing(array) == 0:
                    time.sleep(0.05)  # the last tasks are ending
                else:
                    watch.wait(5 if watch.fd is not None else 1)
        finally:
            watch.close()
            if terminal:
                sys.stderr.write("\r\033[K")
                sys.stderr.flush()

    @staticmethod
    def node_listing() -> str:
        """The nodes and their states, as sinfo lists them; empty when it does not answer."""
        try:
            done = subprocess.run(
                ["sinfo", "-h", "-N", "-o", "%N %t %E"],
                stdin=subprocess.DEVNULL,
                capture_output=True,
                timeout=ASK_PATIENCE,
            )
        except subprocess.TimeoutExpired:
            return ""
        return done.stdout.decode("utf-8", "replace") if done.returncode == 0 else ""

    def cancel(self) -> None:
        """Ends the array's tasks and waits until they have (a minute at most), so that nothing goes
        on writing into RESULTS."""
        array = self.array
        subprocess.run(["scancel", array.job], stdin=subprocess.DEVNULL)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            try:
                if not self.running(array):
                    break
            except NoAnswer:
                pass
            time.sleep(0.2)
        say(f"cancelled Slurm job {array.job}")
        self.array = None

    # --- RESULTS/slurm ---

    def slurm_folder(self) -> Folder:
        return self.plan.results.sub("slurm")

    def read_array(self) -> Optional[Array]:
        """The array recorded in RESULTS, if one is."""
        if not self.plan.results.exists("slurm"):
            return None
        try:
            folder = self.slurm_folder()
        except OSError:
            return None
        job_text = folder.read("job")
        runs_text = folder.read("runs")
        if job_text is None or runs_text is None:
            return None
        fields = job_text.decode("ascii", "replace").split()
        if len(fields) != 2 or not fields[0].isdigit() or not fields[1].isdigit() or int(fields[1]) < 1:
            return None
        names = [line.split(" ", 1)[0] for line in runs_text.decode("utf-8", "replace").splitlines()]
        return Array(fields[0], int(fields[1]), names)

    def await_earlier(self) -> bool:
        """An array of an earlier sweep into RESULTS may still be running: nothing is cleaned up or
        run here before it has ended. Whether there was one to wait for."""
        import shutil

        if not shutil.which("squeue"):
            return False
        array = self.read_array()
        if array is None:
            return False
        try:
            running = self.running(array)
        except NoAnswer as silence:
            print(shown(str(silence)), file=sys.stderr)
            # Its tasks may still be writing here, or the array may be long gone.
            if not self.settings.slurm:
                say(f"Slurm does not say whether job {array.job} still runs into {self.plan.results_shown}; going on")
                return False
            raise Refusal("Slurm does not answer, so nothing is submitted", 1)
        if not running:
            self.awaited = array
            return False
        if self.settings.no_wait:
            print(array.job, flush=True)
            say(f"Slurm job {array.job} is still running into {self.plan.results_shown}; nothing submitted")
            raise SystemExit(0)
        say(f"waiting for Slurm job {array.job}, still running into {self.plan.results_shown}")
        if self.settings.slurm:
            self.array = array  # a signal now cancels it
        self.wait(array)
        self.array = None
        self.awaited = array
        return True

    def failures(self, array: Array, done: Set[int]) -> List[str]:
        """A line for each run of array not done, as for a failed run here: its status (or how its
        task ended), which run, and its task's log. Tasks that failed with no log here ran on
        nodes that do not see RESULTS (slurmstepd opens the log before the script starts): their
        runs are one line that says so."""
        lines = []
        index_of = {name: i for i, name in enumerate(self.plan.names)}
        task_state = dict(array.states)
        try:
            slurm_folder = self.slurm_folder()
            failed = slurm_folder.sub("failed")
            logs = set(slurm_folder.sub("logs").names())
        except OSError:
            failed, logs = None, set()
        unseen = {}  # task: its runs, of the tasks that failed with no log
        for i, name in enumerate(array.names):
            index = index_of.get(name)
            if index is None or index in done:
                continue
            task = i // array.per
            status = failed.read(name) if failed else None
            if status is not None:
                text = status.decode("ascii", "replace").strip()
                status = f"status {text if text.isdigit() else '?'}, signal 0"
            else:
                state = task_state.get(task, "")
                if state == "F" and f"{array.job}_{task}.log" not in logs:
                    unseen.setdefault(task, []).append(index)
                    continue
                status = ENDED_AS.get(state) or (
                    "its task ended before the run did" if state in ("", "CD") else f"its task ended as {shown(state)}"
                )
            run = self.plan.runs_list[index]
            lines.append(
                f"failed ({status}): {grid_runs.told(run)};"
                f" log: {self.plan.results_shown}/slurm/logs/{array.job}_{task}.log"
            )
        if unseen:
            nodes = self.nodes_of(array, unseen)
            where = f"node{'s' if len(nodes) > 1 else ''} {', '.join(shown(n) for n in nodes)}" if nodes else "the nodes"
            runs = sum(len(indices) for indices in unseen.values())
            lines.append(
                f"failed ({counted(runs, 'run')}): {where} cannot see {self.plan.results_shown} (no log of"
                f" {counted(len(unseen), 'task')} reached it); the nodes must share the file system that holds it"
            )
        return lines

    def nodes_of(self, array: Array, tasks: Dict[int, List[int]]) -> List[str]:
        """The nodes that ran those of array's tasks, as far as Slurm still says."""
        done = subprocess.run(
            ["squeue", "-h", "-j", array.job, "-r", "-t", "all", "-o", "%K %N"],
            stdin=subprocess.DEVNULL,
            capture_output=True,
        )
        nodes = set()
        for line in done.stdout.decode("utf-8", "replace").splitlines():
            fields = line.split()
            if len(fields) == 2 and fields[0].isdigit() and int(fields[0]) in tasks:
                nodes.add(fields[1])
        return sorted(nodes)

    def report(self, done: Set[int]) -> int:
        """Tells the failures of the array waited for; their number."""
        if not self.awaited:
            return 0
        lines = self.failures(self.awaited, done)
        for line in lines:
            say(line)
        return len(lines)

    # --- submitting ---

    def max_array_size(self) -> Optional[int]:
        out = subprocess.run(["scontrol", "show", "config"], stdin=subprocess.DEVNULL, capture_output=True).stdout
        for line in out.decode("utf-8", "replace").splitlines():
            fields = line.split()
            if len(fields) >= 3 and fields[0] == "MaxArraySize" and fields[2].isdigit() and int(fields[2]) > 0:
                return int(fields[2])
        return None

    def slots(self) -> int:
        """How many tasks may run at once: -j, else the cores of the largest partition."""
        if self.settings.jobs:
            return self.settings.jobs
        done = subprocess.run(["sinfo", "-h", "-o", "%C"], stdin=subprocess.DEVNULL, capture_output=True)
        cores = [0]
        for line in done.stdout.decode("ascii", "replace").split():
            parts = line.split("/")
            if len(parts) == 4 and parts[3].isdigit():
                cores.append(int(parts[3]))
        return max(cores) or 1

    def job_script(self, per: int, tasks: int) -> str:
        settings = self.settings
        array = f"0-{tasks - 1}" + (f"%{settings.jobs}" if settings.jobs else "")
        lines = "line I+1" if per == 1 else f"lines I*{per}+1 to I*{per}+{per}"
        return f"""#!/bin/bash
# colony-sweep's runs as a Slurm job array: task I runs {lines} of slurm/runs
# (a run file's name, then colony's options for that run) into runs/; a run
# that fails leaves its status in slurm/failed/, one done leaves its name in
# slurm/done/.
#SBATCH --job-name=colony-sweep
#SBATCH --array={array}
#SBATCH --output=slurm/logs/%A_%a.log
unset CDPATH
cd -- {shlex.quote(self.here)} || exit 1
# Files are made new, never written through what someone else left there.
set -o noclobber
first=$((SLURM_ARRAY_TASK_ID * {per} + 1))
failed=0
while read -r -a run; do
  name=${{run[0]}}
  # A task requeued after its node was lost starts again: what it finished
  # is kept.
  [[ -e slurm/done/$name ]] && continue
  # Each copy of a run writes a file of its own (a node cut off may still run
  # the first while the requeued task runs the second), and the file gets its
  # name, whole, only when colony ends with status 0.
  part=runs/.$name.${{SLURMD_NODENAME:-node}}.$$.part
  {shlex.quote(settings.colony)} --display none --delay 0 "${{run[@]:1}}" \\
    {' '.join(settings.whole.colony_options())} --stats "$part" </dev/null >/dev/null
  status=$?
  if ((status == 0)) && mv -f -- "$part" "runs/$name"; then
    touch -- "slurm/done/$name"
  else
    rm -f -- "$part" "slurm/failed/$name"
    echo "$status" >"slurm/failed/$name"
    failed=1
  fi
done < <(sed -n "$first,$((first + {per} - 1))p" slurm/runs)
exit $failed
"""

    def submit(self, todo: Sequence[int]) -> None:
        """Submits the runs of todo as one array, then waits for it, unless --no-wait. Arrays are at
        most MaxArraySize tasks: a larger grid has more runs a task."""
        max_array = self.max_array_size()
        if max_array is None:
            say("Slurm did not say its MaxArraySize")
            return
        per, tasks = slices(len(todo), max_array, self.slots())
        folder = self.slurm_folder()
        folder.remove("failed")
        folder.remove("done")
        folder.sub("failed", 0o700)
        folder.sub("done", 0o700)
        folder.sub("logs", 0o700)
        names = [self.plan.names[i] for i in todo]
        folder.write(
            "runs",
            "".join(
                " ".join([self.plan.names[i]] + grid_runs.colony_options(self.plan.runs_list[i])) + "\n" for i in todo
            ).encode(),
        )
        folder.write("job.sh", self.job_script(per, tasks).encode(), 0o755)
        done = subprocess.run(
            ["sbatch", "--parsable"] + self.settings.slurm_options + ["slurm/job.sh"],
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE,
        )
        out = done.stdout.decode("utf-8", "replace").strip()
        job = out.split(";")[0]
        if done.returncode != 0:
            return
        if not job.isdigit():
            say(f"sbatch gave no job id: {shown(out)}")
            return
        folder.write("job", f"{job} {per}\n".encode())
        array = Array(job, per, names)
        say(
            f"Slurm job {job}: {counted(len(todo), 'run')} in {counted(tasks, 'task')};"
            f" its script is {self.plan.results_shown}/slurm/job.sh"
        )
        if self.settings.no_wait:
            print(job, flush=True)
            say("the same command run again waits for it and merges")
            raise SystemExit(0)
        self.array = array
        self.wait(array)
        self.array = None
        self.awaited = array

