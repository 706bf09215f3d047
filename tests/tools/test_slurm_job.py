"""The Slurm array's job script run as Slurm runs a task, twice at once (a node cut off still runs a
task that Slurm has requeued elsewhere), and once more after its runs are done (requeued again)."""

import os
import subprocess
import sys
import types

from sweep_case import PATIENCE, SOURCE, SweepCase, text_of, wait_until

sys.path.insert(0, os.path.join(SOURCE, "tools"))
from colony_tools import slurm, sweep  # noqa: E402 (the package is on the path only now)

NAMES = ("seed1-carriers2-loads300.csv", "seed2-carriers2-loads300.csv")


class JobScriptTest(SweepCase):
    def setUp(self):
        super().setUp()
        self.results = self.path("results")
        for folder in ("runs", "slurm", "slurm/done", "slurm/failed", "slurm/logs"):
            os.makedirs(os.path.join(self.results, folder))
        with open(os.path.join(self.results, "slurm", "runs"), "w") as file:
            file.write("".join(f"{name} --seed {i + 1} --carriers 2\n" for i, name in enumerate(NAMES)))
        # A colony that says where it writes, writes half its file, waits for the word, then the rest.
        self.colony = self.script(
            "colony",
            f"""#!/bin/bash
while [[ $1 != --stats ]]; do shift; done
echo "$SLURMD_NODENAME $2" >>{self.path("starts")}
echo "first half of $SLURMD_NODENAME" >"$2"
until [[ -e {self.path("go")} ]]; do sleep 0.02; done
echo "second half of $SLURMD_NODENAME" >>"$2"
""",
        )
        settings = sweep.parse(["--colony", self.colony, "--ticks", "1000", self.results])
        here = os.getcwd()
        os.chdir(self.results)
        try:
            script = slurm.Engine(types.SimpleNamespace(settings=settings)).job_script(per=2, tasks=1)
        finally:
            os.chdir(here)
        self.job = self.script("job.sh", script)

    def task(self, node):
        env = dict(self.env, SLURM_ARRAY_TASK_ID="0", SLURMD_NODENAME=node)
        return subprocess.Popen(["bash", self.job], env=env, stdin=subprocess.DEVNULL)

    def starts(self):
        return text_of(self.path("starts")).splitlines()

    def test_two_copies_of_a_task_write_no_file_together_and_a_requeued_one_skips_what_is_done(self):
        copies = [self.task("cut-off"), self.task("elsewhere")]
        wait_until(lambda: len(self.starts()) == 2, "both copies start the first run")
        parts = [line.split(" ", 1)[1] for line in self.starts()]
        self.assertNotEqual(parts[0], parts[1])
        self.assertTrue(all(os.path.basename(part).startswith(f".{NAMES[0]}.") for part in parts), parts)
        open(self.path("go"), "w").close()
        for copy in copies:
            self.assertEqual(copy.wait(timeout=PATIENCE), 0)
        for name in NAMES:
            text = text_of(os.path.join(self.results, "runs", name))
            self.assertIn(text, [f"first half of {node}\nsecond half of {node}\n" for node in ("cut-off", "elsewhere")])
        self.assertEqual(sorted(os.listdir(os.path.join(self.results, "slurm", "done"))), sorted(NAMES))
        self.assertEqual(os.listdir(os.path.join(self.results, "slurm", "failed")), [])
        self.assertEqual(sorted(os.listdir(os.path.join(self.results, "runs"))), sorted(NAMES))
        # Requeued once more, the task finds its runs done and starts none.
        started = len(self.starts())
        self.assertEqual(self.task("third").wait(timeout=PATIENCE), 0)
        self.assertEqual(len(self.starts()), started)
