"""What the sweep's cases share: the programs, a folder of each case's own, fake colonies, waits."""

import os
import shutil
import subprocess
import tempfile
import time
import unittest

COLONY = os.path.realpath(os.environ["COLONY"])
SOURCE = os.path.realpath(os.environ["COLONY_SOURCE"])
SWEEP = os.path.join(SOURCE, "tools", "colony-sweep")
PATIENCE = 120  # seconds any wait gives up after; only a hang reaches it
RECORDS = (".colony-sweep.done", ".colony-sweep.merged")


def wait_until(condition, what):
    deadline = time.monotonic() + PATIENCE
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"never happened: {what}")
        time.sleep(0.05)


def text_of(path):
    try:
        with open(path, errors="replace", newline="") as file:
            return file.read()
    except FileNotFoundError:
        return ""


class SweepCase(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="sweep-test.")
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)
        # GNU parallel's files and the runs' scratch folders stay in ours.
        self.home = self.path("home")
        self.tmp = self.path("tmp")
        os.mkdir(self.home)
        os.mkdir(self.tmp)
        self.env = dict(os.environ, HOME=self.home, TMPDIR=self.tmp)
        self.env.pop("CDPATH", None)

    def path(self, *names):
        return os.path.join(self.work, *names)

    def sweep(self, *args, status=0, env=None, cwd=None):
        """Runs the sweep to its end; its stderr in self.err. Fails unless it ends with status."""
        done = subprocess.run(
            [SWEEP, *args],
            stdin=subprocess.DEVNULL,
            capture_output=True,
            env=env or self.env,
            cwd=cwd or self.work,
        )
        self.out = done.stdout.decode(errors="replace")
        self.err = done.stderr.decode(errors="replace")
        self.assertEqual(done.returncode, status, f"{args}: {self.err}")
        return done

    def start(self, *args, **options):
        """The sweep, started; its stderr in a file of its own."""
        err = open(self.path(f"sweep-{time.monotonic_ns()}.err"), "wb")
        self.addCleanup(err.close)
        process = subprocess.Popen(
            [SWEEP, *args], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err, env=self.env, **options
        )
        process.err_path = err.name
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
        return process

    def script(self, name, text):
        """An executable shell script in our folder."""
        path = self.path(name)
        with open(path, "w") as file:
            file.write(text)
        os.chmod(path, 0o755)
        return path

    def waiting_colony(self):
        """A colony that waits for the test: "started" gets one line a run; each run but seed 1
        with 1 carrier then waits until the file "go" exists."""
        return self.script(
            "waiting",
            f"""#!/bin/bash
echo "$*" >>{self.path("started")}
case " $* " in *" --seed 1 --carriers 1 "*) ;; *) while [ ! -e {self.path("go")} ]; do sleep 0.05; done ;; esac
exec {COLONY} "$@"
""",
        )

    def alone(self, *args):
        """The bytes of colony's own stats file for that run."""
        stats = self.path("alone.csv")
        subprocess.run(
            [COLONY, "--display", "none", "--delay", "0", *args, "--stats", stats],
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
            check=True,
        )
        with open(stats, "rb") as file:
            return file.read()

    def read(self, *names):
        with open(self.path(*names), "rb") as file:
            return file.read()

    def litter(self, folder):
        """What is hidden or .part, but the sweep's records of what it checked and merged."""
        return [
            os.path.join(root, name)
            for root, folders, files in os.walk(folder)
            for name in folders + files
            if (name.startswith(".") or name.endswith(".part")) and name not in RECORDS
        ]
