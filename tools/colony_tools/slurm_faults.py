"""What a sweep says of its Slurm array's troubles while it waits: a node that Slurm reports lost
(and back), a task requeued, Slurm not answering. Each is said once, when it begins, as a line of
its own, so that a log keeps it as a terminal shows it (a progress line is overwritten)."""

from typing import Dict, Iterable, List, Optional, Tuple

from .cli import shown

RUNNING = {"R", "CG"}
BACK_IN_QUEUE = {"PD", "RQ", "RH", "RF", "RS"}


def lost(state: str) -> bool:
    """Whether a node's state, as sinfo's %t gives it, is one where it runs nothing of ours: down,
    failed, or not responding (the trailing *)."""
    return state.endswith("*") or state.rstrip("*~#!%$@^-") in ("down", "fail", "failg")


class Faults:
    def __init__(self, job: str):
        self.job = job
        self.running = set()  # tasks seen running
        self.nodes = None  # {node: lost}, once Slurm has said
        self.silent = False

    def tasks(self, states: Iterable[Tuple[int, str]], begins: Optional[Dict[int, str]] = None) -> List[str]:
        """Lines for the tasks that went back into the queue since last asked, with the time Slurm
        holds them until (after a lost node, two minutes), as squeue's %S says it."""
        lines = []
        for task, state in states:
            if state in RUNNING:
                self.running.add(task)
            elif state in BACK_IN_QUEUE and task in self.running:
                self.running.discard(task)
                begin = (begins or {}).get(task, "")
                when = f" from {shown(begin.replace('T', ' '))}" if begin[:1].isdigit() else ""
                lines.append(
                    f"Slurm requeued task {task} of job {self.job}; it runs again{when}, skipping the runs it finished"
                )
        return lines

    def node_states(self, listing: str) -> List[str]:
        """Lines for the nodes lost or back since last asked, from sinfo -h -N -o '%N %t %E'. Those
        lost before the sweep began waiting are none of its business."""
        now = {}
        reasons = {}
        for line in listing.splitlines():
            fields = line.split(" ", 2)
            if len(fields) >= 2:
                now[fields[0]] = now.get(fields[0], False) or lost(fields[1])
                reasons[fields[0]] = fields[2].strip() if len(fields) == 3 else ""
        lines = []
        if self.nodes is not None:
            for node, is_lost in sorted(now.items()):
                was = self.nodes.get(node, False)
                if is_lost and not was:
                    reason = reasons[node]
                    because = f" ({shown(reason)})" if reason and reason != "none" else ""
                    lines.append(f"Slurm reports node {shown(node)} lost{because}")
                elif was and not is_lost:
                    lines.append(f"Slurm reports node {shown(node)} back")
        self.nodes = now
        return lines

    def answer(self, answered: bool) -> List[str]:
        """A line when Slurm stops answering, and when it answers again."""
        if answered == (not self.silent):
            return []
        self.silent = not answered
        return ["Slurm does not answer; asking again"] if self.silent else ["Slurm answers again"]
