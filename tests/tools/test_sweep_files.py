"""colony-sweep's own files: a full disk, a RESULTS it may not write, another user's leftovers in a
shared sticky RESULTS, and a lock that only those who may write RESULTS can hold."""

import os
import shutil
import subprocess
import sys
import unittest

from sweep_case import COLONY, PATIENCE, SWEEP, SweepCase, text_of, wait_until

SMALL = ("--carriers", "2", "--ticks", "1000", "--colony", COLONY)
# Users that own nothing on this machine: the sweep runs as one, the other left its leftovers.
SWEEPER, OTHER = 60123, 60124
AS_ROOT = os.geteuid() == 0


class FilesCase(SweepCase):
    def setUp(self):
        super().setUp()
        os.chmod(self.work, 0o755)  # the other users go through it

    def as_user(self, uid, *command):
        return ["setpriv", f"--reuid={uid}", f"--regid={uid}", "--clear-groups", "--", *command]

    def users_env(self, uid):
        """HOME and TMPDIR of uid's own, for GNU parallel and the runs."""
        home = self.path(f"home-{uid}")
        os.makedirs(os.path.join(home, "tmp"), exist_ok=True)
        for folder in (home, os.path.join(home, "tmp")):
            os.chown(folder, uid, uid)
        return dict(self.env, HOME=home, TMPDIR=os.path.join(home, "tmp"))

    def sweep_as(self, uid, *args, status=0, tool="colony-sweep"):
        # The checkout may lie in a home only its owner enters (/root, a 0700 home): the user runs
        # copies of the tools and of colony in the test's folder.
        tools = self.path("tools")
        if not os.path.isdir(tools):
            shutil.copytree(os.path.dirname(SWEEP), tools, ignore=shutil.ignore_patterns("__pycache__"))
            shutil.copy2(COLONY, self.path("colony"))
        args = [self.path("colony") if arg == COLONY else arg for arg in args]
        sweep = os.path.join(tools, tool)
        done = subprocess.run(self.as_user(uid, sweep, *args), stdin=subprocess.DEVNULL, capture_output=True,
                              env=self.users_env(uid), cwd=self.work, timeout=PATIENCE)
        self.err = done.stderr.decode(errors="replace")
        self.assertEqual(done.returncode, status, f"{args}: {self.err}")

    def assertOneLine(self, words):
        lines = self.err.splitlines()
        self.assertEqual(len(lines), 1, self.err)
        self.assertIn(words, lines[0])
        self.assertNotIn("Traceback", self.err)


@unittest.skipUnless(AS_ROOT and shutil.which("unshare") and shutil.which("setpriv"),
                     "a mount namespace and other users need root")
class FullDiskTest(FilesCase):
    def test_a_merge_on_a_full_disk_is_one_line_and_leaves_no_merged_file_of_another_grid(self):
        # A small tmpfs of the test's own, in a mount namespace of its own: seeds 1-3 run and
        # merge, then seeds 1-2 merge; on the full disk the merge of 1-3 fails.
        disk = self.path("disk")
        os.mkdir(disk)
        results = os.path.join(disk, "r")
        grid = " ".join(SMALL + ("--stats-every", "10"))  # a merge of several pages
        steps = f"""set -u
mount -t tmpfs -o size=1m tmpfs {disk} || exit 99
{SWEEP} --seeds 1-3 {grid} {results} 2>/dev/null || exit 98
{SWEEP} --seeds 1-2 {grid} {results} 2>/dev/null || exit 97
head -c 2m /dev/zero >{disk}/filler 2>/dev/null
{SWEEP} --seeds 1-3 {grid} {results}
echo "status $?" >&2
ls -A {results} >&2
"""
        done = subprocess.run(["unshare", "--mount", "--propagation", "private", "bash", "-c", steps],
                              stdin=subprocess.DEVNULL, capture_output=True, env=self.env, timeout=PATIENCE)
        told = done.stderr.decode(errors="replace").splitlines()
        self.assertEqual(done.returncode, 0, told)
        self.assertIn("status 73", told, told)
        said = [line for line in told if line.startswith("colony-sweep:")]
        self.assertEqual(said[0], "colony-sweep: 3 runs, 3 already done")
        self.assertEqual(len(said), 2, told)
        self.assertIn(f"cannot write {results}/sweep.csv: No space left on device", said[1])
        self.assertNotIn("Traceback", "\n".join(told))
        listing = told[told.index("status 73") + 1:]
        self.assertEqual(listing, ["joblog", "runs"], "a merged file of the grid before is left")


@unittest.skipUnless(AS_ROOT and shutil.which("setpriv"), "other users need root")
class OtherUsersTest(FilesCase):
    def test_a_results_the_user_may_not_write_is_one_line(self):
        os.makedirs(self.path("theirs", "with-runs", "runs"))
        os.mkdir(self.path("theirs", "bare"))
        cases = [
            (self.path("theirs", "missing"), "missing: Permission denied"),
            (self.path("theirs", "bare"), "bare/runs: Permission denied"),
            (self.path("theirs", "with-runs"), "with-runs/.colony-sweep.lock: Permission denied"),
        ]
        for results, words in cases:
            with self.subTest(results=results):
                self.sweep_as(SWEEPER, "--seeds", "1", *SMALL, results, status=73)
                self.assertOneLine(words)
                self.assertTrue(self.err.startswith("colony-sweep: cannot use "), self.err)

    def test_the_summary_and_the_plot_into_a_folder_they_may_not_write_say_one_line(self):
        self.sweep("--seeds", "1-2", *SMALL, self.path("r"))
        sweep = self.path("r", "sweep.csv")
        os.mkdir(self.path("theirs"))
        cases = [
            ("colony-summary", ["-m", self.path("theirs", "m.csv"), sweep],
             f"cannot write '{self.path('theirs', 'm.csv')}': Permission denied"),
            ("colony-plot", ["--pictures", "time", "-o", self.path("theirs", "p"), sweep],
             f"cannot write '{self.path('theirs', 'p-time.png')}': Permission denied"),
        ]
        for tool, args, words in cases:
            with self.subTest(tool=tool):
                self.sweep_as(SWEEPER, *args, status=73, tool=tool)
                self.assertOneLine(words)
                self.assertEqual(os.listdir(self.path("theirs")), [])

    def test_another_users_leftovers_in_a_shared_sticky_results_are_passed_over(self):
        results = self.path("shared")
        os.makedirs(os.path.join(results, "runs"))
        for folder in (results, os.path.join(results, "runs")):
            os.chmod(folder, 0o1777)
        elsewhere = self.path("elsewhere")
        os.mkdir(elsewhere)
        with open(os.path.join(elsewhere, "keep"), "w") as file:
            file.write("kept")
        theirs = ["runs/.seed1-carriers2-loads300.csv.part", "runs/seed1-carriers2-loads300.csv.part",
                  ".sweep.ab12cd/", ".sweep.ab12cd/joblog"]
        mine = ["runs/.seed2-carriers2-loads300.csv.Xy12Zw", ".sweep.cd34ef/", ".sweep.cd34ef/todo"]
        for name, owner in [(n, OTHER) for n in theirs] + [(n, SWEEPER) for n in mine]:
            path = os.path.join(results, name)
            if name.endswith("/"):
                os.mkdir(path)
            else:
                open(path, "w").close()
            os.chown(path, owner, owner)
        # A link of the sweeper's own to a folder elsewhere: it goes, what it names stays.
        os.symlink(elsewhere, os.path.join(results, ".sweep.link01"))
        os.lchown(os.path.join(results, ".sweep.link01"), SWEEPER, SWEEPER)
        self.sweep_as(SWEEPER, "--seeds", "1-2", *SMALL, results)
        self.assertIn("left as they are, another user's:", self.err)
        self.assertIn("2 runs done; merged", self.err)
        for name in theirs:
            with self.subTest(theirs=name):
                self.assertTrue(os.path.lexists(os.path.join(results, name.rstrip("/"))))
        for name in mine + [".sweep.link01"]:
            with self.subTest(mine=name):
                self.assertFalse(os.path.lexists(os.path.join(results, name.rstrip("/"))))
        self.assertEqual(text_of(os.path.join(elsewhere, "keep")), "kept")
        self.assertEqual(os.stat(os.path.join(results, "sweep.csv")).st_uid, SWEEPER)

    def test_one_who_may_only_read_results_holds_up_no_sweep(self):
        results = self.path("r")
        os.makedirs(os.path.join(results, "runs"))
        # The reader locks what it can: the folders, and any file it may open.
        reader = subprocess.Popen(self.as_user(OTHER, sys.executable, "-c", f"""
import fcntl, os, sys, time
held = []
for folder in ({results!r}, {os.path.join(results, "runs")!r}):
    fd = os.open(folder, os.O_RDONLY)
    fcntl.flock(fd, fcntl.LOCK_EX)
    held.append(fd)
    for name in os.listdir(folder):
        try:
            held.append(os.open(os.path.join(folder, name), os.O_RDONLY))
            fcntl.lockf(held[-1], fcntl.LOCK_SH)
        except OSError:
            pass
print("holding", flush=True)
time.sleep(600)
"""), stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
        self.addCleanup(lambda: (reader.kill(), reader.wait(), reader.stdout.close()))
        self.assertEqual(reader.stdout.readline(), b"holding\n")
        done = subprocess.run([SWEEP, "--seeds", "1", *SMALL, results], stdin=subprocess.DEVNULL,
                              capture_output=True, env=self.env, timeout=PATIENCE)
        self.err = done.stderr.decode(errors="replace")
        self.assertEqual(done.returncode, 0, self.err)
        self.assertNotIn("waiting", self.err)
        self.assertIn("1 runs done; merged", self.err)


class LockTest(SweepCase):
    def test_the_waiting_sweep_says_whose_sweep_it_waits_for(self):
        waiting = self.waiting_colony()
        grid = ("--seeds", "2", "--carriers", "2", "--ticks", "1000", "--colony", waiting)
        first = self.start(*grid, self.path("r"))
        wait_until(lambda: "--seed" in text_of(self.path("started")), "the first sweep's run starts")
        second = self.start(*grid, self.path("r"))
        wait_until(lambda: "waiting for the other sweep" in text_of(second.err_path), "the second sweep waits")
        line = [line for line in text_of(second.err_path).splitlines() if "waiting" in line][0]
        self.assertRegex(line, rf"waiting for the other sweep into {self.path('r')} to end \([^ ]+'s, pid "
                               rf"{first.pid} on {os.uname().nodename}, since [0-9-]+ [0-9:]+ UTC\)$")
        open(self.path("go"), "w").close()
        self.assertEqual(first.wait(), 0, text_of(first.err_path))
        self.assertEqual(second.wait(), 0, text_of(second.err_path))
        self.assertEqual(self.litter(self.path("r")), [], "the lock's file is left")

    def test_a_lock_file_planted_as_a_link_is_not_followed(self):
        victim = self.path("victim")
        with open(victim, "w") as file:
            file.write("secret")
        os.makedirs(self.path("r"))
        os.symlink(victim, self.path("r", ".colony-sweep.lock"))
        self.sweep("--seeds", "1", *SMALL, self.path("r"), status=73)
        self.assertIn(".colony-sweep.lock:", self.err)
        self.assertEqual(text_of(victim), "secret")


if __name__ == "__main__":
    unittest.main()
